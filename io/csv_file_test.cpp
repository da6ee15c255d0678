#include <gtest/gtest.h>

#include "io/workbook_file.h"

namespace lumbrel::io {
namespace {

using host::Value;

std::unique_ptr<WorkbookFile> ReadText(const std::string& text) {
  return ReadWorkbookBytes(text, FileKind::Csv, "points.csv");
}

struct CsvCase {
  std::string what;
  std::string text;
  std::vector<std::vector<Value>> rows;  // the sheet's cells, row by row ("" = empty)
};

const CsvCase kCsvCases[] = {
    {"typed fields", "p1,12.5,-3,TRUE,=1+1,text\n", {{"p1", 12.5, -3, true, 2, "text"}}},
    {"a byte order mark is no part of A1", "\xEF\xBB\xBFp1,1\r\np2,2\r\n", {{"p1", 1}, {"p2", 2}}},
    {"quotes, commas and line ends inside", "\"a,b\",\"say \"\"hi\"\"\",\"two\r\nlines\"\n",
     {{"a,b", "say \"hi\"", "two\r\nlines"}}},
    {"quoted numbers are typed too", "\"12\",\"\"\n", {{12, ""}}},
    {"empty fields and an empty line", "a,,c\n\n,,z", {{"a", "", "c"}, {"", "", ""}, {"", "", "z"}}},
    {"a lone CR ends a row", "a\rb\r", {{"a"}, {"b"}}},
    {"a quote inside an unquoted field stays", "5\" pipe,x\n", {{"5\" pipe", "x"}}},
    {"UTF-8 text", "\xE6\xA1\xA9\xE5\x8F\xB7,1\n", {{"\xE6\xA1\xA9\xE5\x8F\xB7", 1}}},
    {"an apostrophe keeps what follows a text", "'007,'=1+1,\"'a,b\",''x\n", {{"007", "=1+1", "a,b", "'x"}}},
};

TEST(CsvReading, TypesEachFieldIntoItsCell) {
  for (const auto& c : kCsvCases) {
    SCOPED_TRACE(c.what);
    auto file = ReadText(c.text);
    host::MemorySheet& sheet = file->sheet();
    EXPECT_EQ(sheet.Name(), "points");
    for (size_t r = 0; r < c.rows.size(); ++r) {
      for (size_t col = 0; col < c.rows[r].size(); ++col) {
        SCOPED_TRACE(host::ToA1({static_cast<int32_t>(r + 1), static_cast<int32_t>(col + 1)}));
        Value expected = c.rows[r][col] == Value("") ? Value() : c.rows[r][col];
        EXPECT_EQ(sheet.GetCellValue({static_cast<int32_t>(r + 1), static_cast<int32_t>(col + 1)}), expected);
      }
    }
  }
}

TEST(CsvReading, BadFilesGiveTheLineAndWhatIsWrong) {
  struct Bad {
    std::string text, message;
  };
  const Bad kBad[] = {
      {"a,b\n\"open,c\nd\n", "points.csv:2: a quoted field is not closed"},
      {"a\n\"x\"y,1\n", "points.csv:2: text after the closing quote"},
      {"ok\nbad \xFF\xFE here\n", "points.csv:2: invalid UTF-8"},
      {std::string("a\0b\n", 4), "a NUL byte"},
  };
  for (const auto& c : kBad) {
    SCOPED_TRACE(c.text);
    try {
      ReadText(c.text);
      ADD_FAILURE() << "read without an error";
    } catch (const ReadError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  std::string wide(static_cast<size_t>(host::kMaxColumns), ',');
  EXPECT_THROW(ReadText(wide + "x\n"), ReadError);
  EXPECT_THROW(ReadWorkbookBytes("a\n", FileKind::Csv, "points.csv", {"Other", {}}), MissingSheetError);
}

TEST(CsvWriting, WritesValuesInGeneralFormAndQuotesWhereNeeded) {
  auto file = ReadText("\xEF\xBB\xBFp1,1234.50,\"a,b\",\"q\"\"\"\n,0.1,=2/3,=1/0\n");
  EXPECT_EQ(WriteWorkbookBytes(*file, FileKind::Csv),
            "\xEF\xBB\xBFp1,1234.5,\"a,b\",\"q\"\"\"\r\n,0.1,0.666666666666667,#DIV/0!\r\n");
  auto plain = ReadText("a\n");
  EXPECT_EQ(WriteWorkbookBytes(*plain, FileKind::Csv), "a\r\n");
}

TEST(CsvWriting, TextsComeBackAsTheSameTextsNeverAsFormulasOrNumbers) {
  // Texts of a .xlsx file's cells, as the .csv writer gives them.
  struct Case {
    std::string text;
    std::string field;
  };
  const Case kCases[] = {
      {"=1+1", "'=1+1"},
      {"=HYPERLINK(\"http://x.example\",\"open\")", "\"'=HYPERLINK(\"\"http://x.example\"\",\"\"open\"\")\""},
      {"=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
      {"-cmd|' /C calc'!A0", "'-cmd|' /C calc'!A0"},  // other programs take these for formulas
      {"+SUM(1)", "'+SUM(1)"},
      {"@SUM(1)", "'@SUM(1)"},
      {"007", "'007"},  // typed, these would become a number, a logical, an error value
      {" 12.5 ", "' 12.5 "},
      {"-5", "'-5"},
      {"true", "'true"},
      {"#N/A", "'#N/A"},
      {"'quoted", "''quoted"},  // the reader takes one apostrophe away
      {"=", "="},               // texts that read back as they are stay bare
      {"-", "-"},
      {"K1+230", "K1+230"},
      {"-text j MC 0,0 1 K0+000", "\"-text j MC 0,0 1 K0+000\""},
      {"  pl", "  pl"},
      {"a-b", "a-b"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    auto file = NewWorkbookFile("S");
    file->sheet().SetCellValue({1, 1}, Value(c.text));
    const std::string csv = WriteWorkbookBytes(*file, FileKind::Csv);
    EXPECT_EQ(csv, c.field + "\r\n");
    auto back = ReadText(csv);
    EXPECT_EQ(back->sheet().GetCell({1, 1}).formula, std::nullopt);
    EXPECT_EQ(back->sheet().GetCellValue({1, 1}), Value(c.text));
  }
}

}  // namespace
}  // namespace lumbrel::io
