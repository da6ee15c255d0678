#include "host/ascii.h"

#include <gtest/gtest.h>

namespace lumbrel::host {
namespace {

TEST(AsciiCase, APrefixMatchesWhateverTheCaseOfItsLettersAndNothingBeyondAsciiIsFolded) {
  struct Case {
    std::string_view text, prefix;
    bool starts;
  };
  constexpr Case kCases[] = {
      {"https://x", "HTTPS://", true}, {"General", "general", true}, {"am/pm", "AM/PM", true},
      {"", "", true},                  {"abc", "", true},             {"ab", "abc", false},
      {"xabc", "abc", false},          {"Ä1", "ä", false},            {"Äb", "Ä", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.text) + " / " + std::string(c.prefix));
    EXPECT_EQ(StartsWithIgnoringAsciiCase(c.text, c.prefix), c.starts);
  }
}

TEST(AsciiCase, WideNamesAreEqualWithoutTheCaseOfTheirAsciiLettersOnly) {
  EXPECT_TRUE(EqualsIgnoringAsciiCase(std::wstring_view(L"GetPoint"), std::wstring_view(L"GETPOINT")));
  EXPECT_TRUE(EqualsIgnoringAsciiCase(std::wstring_view(L"value2"), std::wstring_view(L"Value2")));
  EXPECT_FALSE(EqualsIgnoringAsciiCase(std::wstring_view(L"Value"), std::wstring_view(L"Value2")));
  // An "İ" or a "ä" is no ASCII letter: it matches only itself.
  EXPECT_FALSE(EqualsIgnoringAsciiCase(std::wstring_view(L"\u00e4"), std::wstring_view(L"\u00c4")));
  EXPECT_FALSE(EqualsIgnoringAsciiCase(std::wstring_view(L"\u0130d"), std::wstring_view(L"id")));
}

}  // namespace
}  // namespace lumbrel::host
