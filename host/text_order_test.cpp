// The width of a text in character cells, as fitting a column counts it.
#include "host/text_order.h"

#include <gtest/gtest.h>

#include <string_view>

namespace lumbrel::host {
namespace {

TEST(DisplayWidth, CountsWideAndFullWidthCharactersTwiceAndEveryOtherOnce) {
  const struct {
    std::string_view text;
    int width;
  } kCases[] = {
      {"", 0},
      {"-text j MC 0,0 2.5 K1+230", 25},  // plain ASCII, spaces and signs included
      {"中文", 4},                         // wide
      {"ＡＢ", 4},                         // full-width Latin
      {"ｱｲ", 2},                           // half-width katakana
      {"é½", 2},                           // two-byte characters that are not wide
      {"K1+中", 5},                        // ASCII and wide mixed
      {"a\xFF" "b", 3},                    // a stray byte stands for one character
      {"\xE4\xB8", 1},                     // a cut-off character too
  };
  for (const auto& c : kCases) EXPECT_EQ(DisplayWidth(c.text), c.width) << c.text;
}

}  // namespace
}  // namespace lumbrel::host
