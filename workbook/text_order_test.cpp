// The order of texts as the sort compares them, and their width as fitting a column counts it.
#include "workbook/text_order.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace lumbrel::workbook {
namespace {

// Each case: texts that must compare in the order given, and why.
struct OrderCase {
  std::vector<std::string_view> order;
  std::string_view reason;
};

void ExpectOrders(host::SortMethod method, const std::vector<OrderCase>& cases) {
  const TextCollator collator(method, host::SortCase::Ignore);
  for (const auto& c : cases) {
    for (size_t k = 1; k < c.order.size(); ++k) {
      SCOPED_TRACE(std::string(c.reason) + ": " + std::string(c.order[k - 1]) + " before " + std::string(c.order[k]));
      EXPECT_LT(collator.Compare(c.order[k - 1], c.order[k]), 0);
      EXPECT_GT(collator.Compare(c.order[k], c.order[k - 1]), 0);
    }
  }
}

TEST(TextCollator, PutsPolyphonesUnderTheReadingOfTheirPlaceInGb2312) {
  // The character between two of unambiguous readings around its GB 2312 one; ICU's own reading
  // would put it elsewhere.
  ExpectOrders(host::SortMethod::PinYin, {
      {{"低", "地", "点"}, "地 di4 (ICU: de5, before di1)"},
      {{"豆", "都", "毒"}, "都 du1 (ICU: dou1, before dou4)"},
      {{"欢", "还", "缓"}, "还 huan2 (ICU: hai2, before huan1)"},
      {{"桌", "着", "资"}, "着 zhuo2 (ICU: zhe5, before zhuo1)"},
      {{"下", "削", "小"}, "削 xiao1 (ICU: xue1, after xiao3)"},
      {{"棒", "剥", "宝"}, "剥 bao1 (ICU: bo1, after bao3)"},
      {{"昌", "长", "厂"}, "长 chang2 (ICU: zhang3, after chang3)"},
      {{"冯", "缝", "讽", "奉"}, "缝 feng2 and 讽 feng3 by the tones GB 2312 gives them (ICU: feng4 and feng3)"},
      {{"阿", "啊", "埃"}, "啊 a1 with 阿, fewer strokes first (ICU: a5, after a2)"},
  });
}

TEST(TextCollator, SortsAnAccentedLatinLetterAfterItsPlainOne) {
  const std::vector<OrderCase> kCases = {
      {{"e", "é", "ea", "éa", "eb"}, "the accent counts only between texts otherwise equal"},
      {{"u", "ü", "ua"}, "ü after u"},
      {{"a", "à", "b"}, "pinyin's tone letters as any accented letter"},
      {{"E", "é"}, "case ignored, the accent still counts"},
  };
  ExpectOrders(host::SortMethod::PinYin, kCases);
  ExpectOrders(host::SortMethod::Stroke, kCases);
}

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
}  // namespace lumbrel::workbook
