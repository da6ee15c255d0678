// The help's line-wrapping, for English and for Chinese.

#include "cli/help_format.h"

#include <gtest/gtest.h>

#include <string>

namespace lumbrel::cli {
namespace {

TEST(HelpFormat, CountsAChineseCharacterAsTwoColumns) {
  EXPECT_EQ(DisplayWidth("abc"), 3u);
  EXPECT_EQ(DisplayWidth("断面"), 4u);
  EXPECT_EQ(DisplayWidth("（K1+000）"), 10u);
  EXPECT_EQ(DisplayWidth(""), 0u);
}

TEST(HelpFormat, WrapsAtSpacesAndBetweenChineseCharactersButNotBeforeTheirClosingSigns) {
  struct Case {
    std::string_view text;
    size_t width;
    size_t indent;
    std::string_view wrapped;
  };
  constexpr Case kCases[] = {
      {"the text typed into the box", 12, 0, "the text\ntyped into\nthe box"},
      {"the text typed", 12, 4, "the text\n    typed"},  // the first line starts at column 4 too
      {"averyveryverylongword fits nowhere", 10, 0, "averyveryverylongword\nfits\nnowhere"},
      {"断面列间距断面行间距", 10, 0, "断面列间距\n断面行间距"},
      {"每个断面，按偏距排序", 10, 0, "每个断面，\n按偏距排序"},      // "，" stays with 面
      {"桩号（K1+000）", 8, 0, "桩号\n（K1+000）"},                 // "（" goes with what it opens
      {"写入 N 列", 80, 0, "写入 N 列"},
      {"one\ntwo three", 80, 2, "one\n  two three"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(WrapText(c.text, c.width, c.indent), c.wrapped);
  }
}

TEST(HelpFormat, KeepsEveryLineOfALongChineseTextWithinTheWidth) {
  const std::string text =
      "在已排序的测量工作表上执行绘制数据。每个断面按偏距排序，中桩高程写入 N 列，CAD 命令行写入 I 到 P 列；"
      "还可另存为文件：命令行文本、DXF 图形和 SVG 预览。";
  const std::string wrapped = WrapText(text, 40, 6);
  size_t start = 0;
  for (size_t end = wrapped.find('\n'); start <= wrapped.size(); end = wrapped.find('\n', start)) {
    const std::string line = wrapped.substr(start, end == std::string::npos ? std::string::npos : end - start);
    EXPECT_LE(DisplayWidth(line) + (start == 0 ? 6 : 0), 40u) << line;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  EXPECT_NE(wrapped.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace lumbrel::cli
