// The section sheets' PDF, handed to readers that know nothing of how it was made: poppler's
// pdfinfo, pdffonts and pdftotext.
#include "pdf/sheet_pdf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "export/test_support.h"

namespace lumbrel::pdf {
namespace {

using exports::testing::ChineseSheets;
using exports::testing::Lines;
using exports::testing::RunTool;
using exports::testing::ScratchDir;
using exports::testing::ShellQuoted;
using exports::testing::WriteFile;

TEST(SheetPdf, IsAPagePerSheetWithItsFontEmbeddedAndNoTwoWordsOverlapping) {
  const exports::SheetSet set = ChineseSheets();
  ScratchDir scratch;
  const auto pdf = scratch / "sheets.pdf";
  WriteFile(pdf, SheetPdf(set, {LUMBREL_CJK_FONT, 0}, {"G205 横断面图", "2024-05-01T00:00:00Z"}));

  const auto info = RunTool(std::string(LUMBREL_PDFINFO) + " " + ShellQuoted(pdf.string()), scratch);
  ASSERT_EQ(info.status, 0) << info.output;
  const size_t pages_at = info.output.find("Pages:");
  ASSERT_NE(pages_at, std::string::npos) << info.output;
  EXPECT_EQ(std::stoul(info.output.substr(pages_at + 6)), set.sheets.size()) << info.output;
  EXPECT_NE(info.output.find("1190.55 x 841.89 pts (A3)"), std::string::npos) << info.output;

  const auto fonts = RunTool(std::string(LUMBREL_PDFFONTS) + " " + ShellQuoted(pdf.string()), scratch);
  ASSERT_EQ(fonts.status, 0) << fonts.output;
  EXPECT_NE(fonts.output.find("UMing"), std::string::npos) << fonts.output;
  EXPECT_NE(fonts.output.find("CID TrueType"), std::string::npos) << fonts.output;  // the Chinese glyphs
  EXPECT_EQ(fonts.output.find(" no "), std::string::npos) << "a font that is not embedded:\n" << fonts.output;

  const auto text = RunTool(std::string(LUMBREL_PDFTOTEXT) + " -enc UTF-8 " + ShellQuoted(pdf.string()) + " -", scratch);
  ASSERT_EQ(text.status, 0) << text.output;
  for (const std::string& expected : {std::string("K0+000"), std::string("K0+437.5"), std::string("G205 改建工程"),
                                      std::string("偏距"), std::string("高程"), std::string("1:200"),
                                      "第 1 页 共 " + std::to_string(set.sheets.size()) + " 页"}) {
    EXPECT_NE(text.output.find(expected), std::string::npos) << expected;
  }

  // Every word's box as poppler finds it: none overlaps another on its page.
  const auto boxes = RunTool(std::string(LUMBREL_PDFTOTEXT) + " -bbox " + ShellQuoted(pdf.string()) + " -", scratch);
  ASSERT_EQ(boxes.status, 0) << boxes.output;
  struct Word {
    double x0, y0, x1, y1;
    std::string text;
  };
  std::vector<std::vector<Word>> pages;
  for (const std::string& line : Lines(boxes.output)) {
    if (line.find("<page ") != std::string::npos) pages.emplace_back();
    const size_t word = line.find("<word ");
    if (word == std::string::npos || pages.empty()) continue;
    Word w;
    if (std::sscanf(line.c_str() + word, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &w.x0, &w.y0, &w.x1,
                    &w.y1) != 4) {
      continue;
    }
    w.text = line.substr(line.find('>', word) + 1);
    pages.back().push_back(w);
  }
  ASSERT_EQ(pages.size(), set.sheets.size());
  size_t words = 0;
  for (size_t p = 0; p < pages.size(); ++p) {
    const std::vector<Word>& page = pages[p];
    words += page.size();
    for (size_t i = 0; i < page.size(); ++i) {
      for (size_t j = i + 1; j < page.size(); ++j) {
        // Glyph boxes of one font touch at their edges; a tenth of a point in from each is clear.
        const Word& a = page[i];
        const Word& b = page[j];
        const bool overlap = a.x0 + 0.1 < b.x1 && b.x0 + 0.1 < a.x1 && a.y0 + 0.1 < b.y1 && b.y0 + 0.1 < a.y1;
        EXPECT_FALSE(overlap) << "page " << p + 1 << ": " << a.text << " and " << b.text;
      }
    }
  }
  EXPECT_GT(words, 20u * 20);
}

TEST(SheetPdf, NamesAFontItCannotOpen) {
  try {
    SheetPdf(ChineseSheets(), {"/no/such/font.ttc", 0}, {});
    FAIL() << "no error";
  } catch (const PdfError& error) {
    EXPECT_STREQ(error.what(), "cannot open font \"/no/such/font.ttc\" face 0");
  }
}

}  // namespace
}  // namespace lumbrel::pdf
