#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "host/date_serial.h"
#include "io/csv_file_encoding.h"
#include "io/workbook_file.h"
#include "io/xlsx_package.h"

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
    workbook::MemorySheet& sheet = file->sheet();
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
      {"ok\nbad \xFF\xFE here\n", "points.csv:2: no valid UTF-8, nor GB18030"},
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
  ReadOptions other;
  other.sheet = "Other";
  EXPECT_THROW(ReadWorkbookBytes("a\n", FileKind::Csv, "points.csv", other), MissingSheetError);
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
      {"1,234", "\"'1,234\""},  // read as the number 1234 when typed
      {"12%", "'12%"},
      {"1/2", "'1/2"},  // a date when typed, and a fraction with its whole number
      {"1 1/2", "'1 1/2"},
      {"true", "'true"},
      {"#N/A", "'#N/A"},
      {"'quoted", "''quoted"},  // the reader takes one apostrophe away
      // What other spreadsheet programs read as a date, a time or a formula when they open the file.
      {"1-2", "'1-2"},
      {"1/2", "'1/2"},
      {"1-2-2024", "'1-2-2024"},
      {"2-Jan", "'2-Jan"},
      {"Sept-1", "'Sept-1"},
      {"2 Jan 2024", "'2 Jan 2024"},
      {"1 1/2", "'1 1/2"},
      {"25:30", "'25:30"},
      {"12 PM", "'12 PM"},
      {"-1+1", "'-1+1"},
      {"-north", "'-north"},
      {"+A1", "'+A1"},
      {"=", "="},               // texts that read back as they are stay bare
      {"-", "-"},
      {"K1+230", "K1+230"},
      {"-text j MC 0,0 1 K0+000", "\"-text j MC 0,0 1 K0+000\""},
      {"  pl", "  pl"},
      {"-12.5,3.4", "\"-12.5,3.4\""},  // a vertex line left of the origin
      {"a-b", "a-b"},
      {"P1-2", "P1-2"},
      {"100 200", "100 200"},
      {"Jan", "Jan"},
      {"- 1 -", "- 1 -"},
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

TEST(CsvWriting, NumbersGoOutAsShownWhenThatReadsBackAsTheSameNumber) {
  struct Case {
    double number;
    std::string format;
    std::string field;
  };
  const Case kCases[] = {
      {0.12, "0%", "12%"},
      {45306, "m/d/yyyy", "1/15/2024"},
      {12.5 / 24, "h:mm", "12:30"},
      {1234.5, "#,##0.00", "\"1,234.50\""},
      {1.25, "0.0", "1.25"},                          // shown as 1.3: the whole number instead
      {0.123456789012, "General", "0.123456789012"},  // shown with fewer digits
      {2.5, "\"K\"0+000", "2.5"},                    // shown as K0+003, a text when typed
      {45306.5, "m/d/yyyy", "45306.5"},               // the time of day is not shown
      {1.5, "# ?/?", "1 1/2"},
      {45306, "d-mmm-yy", "15-Jan-24"},
      {45292, "mmm-yy", "45292"},  // typed, Jan-24 is January 24 of the year it is read in
      // A date shown without its year would read as a day of whichever year the file is read
      // in: its day number goes out, even in the year it belongs to.
      {static_cast<double>(*host::DateSerial(host::CurrentYear(), 3, 1)), "d-mmm",
       std::to_string(*host::DateSerial(host::CurrentYear(), 3, 1))},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.field);
    auto file = NewWorkbookFile("S");
    file->sheet().SetCellValue({1, 1}, Value(c.number));
    file->sheet().GetRange("A1")->SetNumberFormatLocal(c.format);
    const std::string csv = WriteWorkbookBytes(*file, FileKind::Csv);
    EXPECT_EQ(csv, c.field + "\r\n");
    EXPECT_EQ(ReadText(csv)->sheet().GetCellValue({1, 1}), Value(c.number));
  }
}

// Point names as a spreadsheet program on a Chinese system saves them: 左1, 中桩, 右1 in GBK.
constexpr std::string_view kGbkSurvey =
    "\xD7\xF3" "1,,,100.5,1000,-5\r\n"
    "\xD6\xD0\xD7\xAE,,,101,1000,0\r\n"
    "\xD3\xD2" "1,,,100,1000,4.5\r\n";

TEST(CsvEncodings, AFileThatIsNoUtf8IsReadAsGb18030AndWrittenBackInIt) {
  auto file = ReadText(std::string(kGbkSurvey));
  EXPECT_EQ(file->csv_encoding(), "GB18030");
  EXPECT_EQ(file->sheet().GetCellValue({1, 1}), Value("左1"));
  EXPECT_EQ(file->sheet().GetCellValue({2, 1}), Value("中桩"));
  EXPECT_EQ(file->sheet().GetCellValue({3, 4}), Value(100));
  EXPECT_EQ(WriteWorkbookBytes(*file, FileKind::Csv), kGbkSurvey);
}

TEST(CsvEncodings, TheEuroSignOfGbkMakesItGbk) {
  // 0x80 is the euro sign in GBK and no character of GB18030.
  auto file = ReadText("\xD7\xF3\x80,1\r\n");
  EXPECT_EQ(file->csv_encoding(), "GBK");
  EXPECT_EQ(file->sheet().GetCellValue({1, 1}), Value("左€"));
  EXPECT_EQ(WriteWorkbookBytes(*file, FileKind::Csv), "\xD7\xF3\x80,1\r\n");
}

TEST(CsvEncodings, AnEncodingNamedForTheFileIsTheOneItIsReadIn) {
  ReadOptions gbk;
  gbk.csv_encoding = "GBK";
  auto file = ReadWorkbookBytes(std::string(kGbkSurvey), FileKind::Csv, "points.csv", gbk);
  EXPECT_EQ(file->sheet().GetCellValue({2, 1}), Value("中桩"));
  EXPECT_EQ(file->csv_encoding(), "GBK");

  ReadOptions utf8;
  utf8.csv_encoding = "UTF-8";
  try {
    ReadWorkbookBytes("ok\r\n" + std::string(kGbkSurvey), FileKind::Csv, "points.csv", utf8);
    ADD_FAILURE() << "read without an error";
  } catch (const CsvEncodingError& e) {
    EXPECT_STREQ(e.what(), "points.csv:2: no valid UTF-8 at byte 4 (0xD7)");
  }
}

TEST(CsvEncodings, ACharacterTheEncodingHasNoCodeForIsNotWrittenAsSomethingElse) {
  auto file = ReadText(std::string(kGbkSurvey));
  file->sheet().SetCellValue({3, 2}, Value("\xF0\xA0\x80\x80"));  // U+20000, beyond GBK
  file->impl().csv_encoding = "GBK";
  try {
    WriteWorkbookBytes(*file, FileKind::Csv);
    ADD_FAILURE() << "written without an error";
  } catch (const WriteError& e) {
    EXPECT_STREQ(e.what(), "points.csv:3: GBK has no code for \"\xF0\xA0\x80\x80\"");
  }
  // Written to a file, the message names that file, not the one the sheet came from.
  const auto target = std::filesystem::temp_directory_path() / ("lumbrel-gbk-" + std::to_string(::getpid()) + ".csv");
  try {
    WriteWorkbook(*file, target);
    ADD_FAILURE() << "written without an error";
  } catch (const WriteError& e) {
    EXPECT_EQ(e.what(), target.string() + ":3: GBK has no code for \"\xF0\xA0\x80\x80\"");
  }
  EXPECT_FALSE(std::filesystem::exists(target));
  file->impl().csv_encoding = "GB18030";  // which has a code for every character
  EXPECT_NE(WriteWorkbookBytes(*file, FileKind::Csv).find("\x95\x32\x82\x36"), std::string::npos);
}

TEST(CsvEncodings, NamesAreTheOnesIcuKnows) {
  EXPECT_EQ(CsvEncodingName("utf8"), "UTF-8");
  EXPECT_EQ(CsvEncodingName("gbk"), "GBK");
  EXPECT_EQ(CsvEncodingName("gb18030"), "GB18030");
  EXPECT_EQ(CsvEncodingName("no-such-code-page"), std::nullopt);
  EXPECT_EQ(CsvEncodingName(""), std::nullopt);
  // ICU reads the options after the comma only as they are written: upper-cased, "swaplfnl"
  // would be no option, and EBCDIC's NL (0x15) no line end.
  const std::optional<std::string> ebcdic = CsvEncodingName("ibm-1047,swaplfnl");
  ASSERT_EQ(ebcdic, "IBM-1047,swaplfnl");
  ReadOptions options;
  options.csv_encoding = *ebcdic;
  auto file = ReadWorkbookBytes("\xC1\x6B\xC2\x15\xC3\x15", FileKind::Csv, "points.csv", options);  // A,B NL C NL
  EXPECT_EQ(file->sheet().GetCellValue({1, 2}), Value("B"));
  EXPECT_EQ(file->sheet().GetCellValue({2, 1}), Value("C"));
}

TEST(CsvEncodings, AFileIsReadInAnEncodingOnlyWhenTheWholeFileIsInIt) {
  const std::string lines_before(996, '\n');
  struct Case {
    std::string what;
    std::string bytes;
    std::string encoding_or_error;
  };
  const Case kCases[] = {
      {"UTF-8", "\xE4\xB8\xAD\xE6\xA1\xA9,1\r\n", "UTF-8"},
      {"GB18030 from its first line to its last", std::string(kGbkSurvey), "GB18030"},
      {"a lone euro sign of another code page", "p1,100\x80\r\n", "GBK"},
      // 中桩1 and 中桩2 in UTF-8 with a euro sign typed on a system of another code page: the whole
      // file is GBK too, and read so every point id would turn into other characters (涓...).
      {"UTF-8 text with one stray byte", "\xE4\xB8\xAD\xE6\xA1\xA9" "1,0\r\n\xE4\xB8\xAD\xE6\xA1\xA9" "2,5\x80\r\n",
       "points.csv:2: byte 20 (0x80) is no UTF-8, though the rest of the file is UTF-8"},
      // The line and byte where GB18030 and GBK stop, not where UTF-8 did (line 1).
      {"GBK from line 1, a byte of neither on line 1000", std::string(kGbkSurvey) + lines_before + "x\x81 ,1\r\n",
       "points.csv:1000: no valid UTF-8, nor GB18030 or GBK at byte 1057 (0x81)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    try {
      EXPECT_EQ(ReadText(c.bytes)->csv_encoding(), c.encoding_or_error);
    } catch (const CsvEncodingError& e) {
      EXPECT_EQ(e.what(), c.encoding_or_error);
    }
  }
  // Named for the file, an encoding is held to it: the stray byte is no GB18030 either.
  ReadOptions gb18030;
  gb18030.csv_encoding = "GB18030";
  EXPECT_THROW(ReadWorkbookBytes("p1,100\x80\r\n", FileKind::Csv, "points.csv", gb18030), CsvEncodingError);
}

TEST(CsvEncodings, ALongFileKeepsOneConverterStateAcrossItsPieces) {
  // The .csv goes out a megabyte at a time. A byte order mark belongs at the start of the file
  // only, and the window of a compressing encoding (SCSU) goes on from one piece to the next.
  auto file = ReadText("x\r\n");
  for (int32_t r = 1; r <= 120'000; ++r) file->sheet().SetCellValue({r, 1}, Value("K" + std::to_string(r) + " 左幅中桩"));
  for (const std::string encoding : {"UTF-16", "UTF-32", "SCSU"}) {
    SCOPED_TRACE(encoding);
    file->impl().csv_encoding = encoding;
    const std::string bytes = WriteWorkbookBytes(*file, FileKind::Csv);
    ASSERT_GT(bytes.size(), 2u << 20);
    if (encoding != "SCSU") {
      // ICU writes the machine's byte order, the mark first.
      const size_t width = encoding == "UTF-16" ? 2 : 4;
      const std::string mark = bytes.substr(0, width);
      EXPECT_TRUE(mark == std::string("\xFF\xFE\0\0", width) || mark == std::string("\0\0\xFE\xFF", 4).substr(4 - width))
          << mark;
      EXPECT_EQ(bytes.find(mark, 1), std::string::npos);
    }
    ReadOptions options;
    options.csv_encoding = encoding;
    auto again = ReadWorkbookBytes(bytes, FileKind::Csv, "points.csv", options);
    for (int32_t r : {1, 30'000, 60'000, 119'999, 120'000}) {
      EXPECT_EQ(again->sheet().GetCellValue({r, 1}), Value("K" + std::to_string(r) + " 左幅中桩")) << r;
    }
    EXPECT_EQ(again->sheet().LastRow(), 120'000);
  }
}

TEST(CsvEncodings, ALongFileWrittenInPiecesNamesTheLineOfACharacterWithoutACode) {
  // The .csv goes out a megabyte at a time; the line is counted over the whole file.
  auto file = ReadText(std::string(kGbkSurvey));
  for (int32_t r = 4; r <= 400'000; ++r) file->sheet().SetCellValue({r, 1}, Value("\xE4\xB8\xAD"));  // 中
  file->sheet().SetCellValue({399'999, 2}, Value("\xF0\xA0\x80\x80"));
  file->impl().csv_encoding = "GBK";
  try {
    WriteWorkbookBytes(*file, FileKind::Csv);
    ADD_FAILURE() << "written without an error";
  } catch (const WriteError& e) {
    EXPECT_STREQ(e.what(), "points.csv:399999: GBK has no code for \"\xF0\xA0\x80\x80\"");
  }
}

}  // namespace
}  // namespace lumbrel::io
