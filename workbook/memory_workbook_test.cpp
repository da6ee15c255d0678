// The host operations over the in-memory workbook, as the commands use them: by A1 addresses.
#include "workbook/memory_workbook.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "workbook/formula.h"
#include "host/host_error.h"
#include "workbook/text_order.h"
#include "testbed/workbook_fixtures.h"

namespace lumbrel::workbook {
namespace {

// The columns the drawing command formats, hides and empties on the survey sheet.
constexpr std::string_view kCommandColumn = "K:K";
constexpr std::string_view kOutputColumns = "I:P";
constexpr std::string_view kHiddenColumns = "I:J";
constexpr std::string_view kOutputBlock = "H1:P65536";

TEST(TypedInput, StoresTextThatReadsAsANumberAsThatNumberUnlessTheCellIsText) {
  struct Case {
    std::string_view typed;
    host::Value general;  // into a General cell
  };
  const Case kCases[] = {
      {"0", 0.0},           {"12.346", 12.346}, {"-5", -5.0},         {"1e3", 1000.0},     {" 42 ", 42.0},
      {"abc", "abc"},       {"12abc", "12abc"}, {"  pl", "  pl"},     {"TRUE", true},      {"false", false},
      {"#N/A", host::CellError::NA}, {"#div/0!", host::CellError::Div0},          {"", host::Value()},       {"=1+1", 2.0},
      {"=", "="},           {"200,200", 200200.0},  {"1,2", "1,2"},   {"$5", 5.0},         {"12%", 0.12},
      {"(5)", -5.0},        {"2024-01-15", 45306.0}, {"12:30", 12.5 / 24}, {"13/5", "13/5"}, {"-5,100.5", -5100.5},
      {"1 1/2", 1.5},
  };
  auto book = testbed::WorkbookFromRows({});
  MemoryApplication app(*book);
  host::Worksheet& sheet = app.ActiveSheet();
  sheet.GetRange(kCommandColumn)->SetNumberFormatLocal("@");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.typed);
    sheet.GetRange("A1")->SetValue(host::Value(c.typed));
    EXPECT_EQ(testbed::CellValue(sheet, "A1"), c.general);
    sheet.GetRange("K7")->SetValue(host::Value(c.typed));
    EXPECT_EQ(testbed::CellValue(sheet, "K7"), c.typed.empty() ? host::Value() : host::Value(c.typed));
  }
}

TEST(TypedInput, GivesAGeneralCellTheFormatTheNumberWasTypedInAndKeepsAnyOther) {
  struct Case {
    std::string_view typed;
    std::string_view format;       // of a General cell afterwards
    std::string_view shown;        // its text
    std::string_view shown_fixed;  // the text of a cell formatted 0.000 beforehand
  };
  constexpr Case kCases[] = {
      {"1234.5", "General", "1234.5", "1234.500"},
      {"1,234", "#,##0", "1,234", "1234.000"},
      {"1,234.5", "#,##0.00", "1,234.50", "1234.500"},
      {"$5", "\"$\"#,##0_);(\"$\"#,##0)", "$5 ", "5.000"},
      {"-$1,234.5", "\"$\"#,##0.00_);(\"$\"#,##0.00)", "($1,234.50)", "-1234.500"},
      {"12%", "0%", "12%", "0.120"},
      {"12.5%", "0.00%", "12.50%", "0.125"},
      {"(5)", "General", "-5", "-5.000"},
      {"2024-01-15", "m/d/yyyy", "1/15/2024", "45306.000"},
      {"12:30", "h:mm", "12:30", "0.521"},
      {"1:05:30 PM", "h:mm:ss AM/PM", "1:05:30 PM", "0.545"},
      {"2024-01-15 12:30", "m/d/yyyy h:mm", "1/15/2024 12:30", "45306.521"},
      {"1/15/24", "m/d/yyyy", "1/15/2024", "45306.000"},
      {"15-Jan-2024", "d-mmm-yy", "15-Jan-24", "45306.000"},
      {"Jan 2024", "mmm-yy", "Jan-24", "45292.000"},
      {"1 1/2", "# ?/?", "1 1/2", "1.500"},
      {"2 3/16", "# ?\?/?\?", "2  3/16", "2.188"},
      {"25:30", "[h]:mm:ss", "25:30:00", "1.063"},
      {"12 PM", "h AM/PM", "12 PM", "0.500"},
      {"K1+240", "General", "K1+240", "K1+240"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.typed);
    auto book = testbed::WorkbookFromRows({});
    MemoryApplication app(*book);
    host::Worksheet& sheet = app.ActiveSheet();
    sheet.GetRange("B1")->SetNumberFormatLocal("0.000");
    sheet.GetRange("A1")->SetValue(host::Value(c.typed));
    sheet.GetRange("B1")->SetValue(host::Value(c.typed));
    EXPECT_EQ(sheet.GetRange("A1")->GetNumberFormatLocal(), c.format);
    EXPECT_EQ(sheet.GetRange("A1")->GetText(), c.shown);
    EXPECT_EQ(sheet.GetRange("B1")->GetNumberFormatLocal(), "0.000");
    EXPECT_EQ(sheet.GetRange("B1")->GetText(), c.shown_fixed);
  }
}

TEST(WriteValue, KeepsTextsOfEveryLengthExactly) {
  // Short texts are kept inside the cell, longer ones in the workbook's table.
  const std::string kTexts[] = {"", "p", "p123456", "p1234567", "K12+340.5 left edge", "中文", "中文字", "a\0b"};
  MemoryWorkbook book;
  MemorySheet& sheet = book.AddSheet("Sheet1");
  for (size_t i = 0; i < std::size(kTexts); ++i) sheet.SetCellValue({static_cast<int32_t>(i + 1), 1}, kTexts[i]);
  for (size_t i = 0; i < std::size(kTexts); ++i) {
    SCOPED_TRACE(kTexts[i]);
    EXPECT_EQ(sheet.GetCellValue({static_cast<int32_t>(i + 1), 1}), host::Value(kTexts[i]));
  }
}

// Reading or writing one cell by column and row answers as GetRange of its address does,
// failures included: the in-memory sheet's own way against the one every host has.
TEST(CellByColumnAndRow, ReadsAndWritesAsTheRangeOfItsAddressDoes) {
  const struct {
    std::string_view column;
    int32_t row;
  } kCells[] = {
      {"A", 1}, {"B", 1}, {"C", 1}, {"A", 2}, {"AA", 7}, {"a", 1}, {"XFD", host::kMaxRows},  // cells
      {"", 1}, {"A", 0}, {"A", -3}, {"A", host::kMaxRows + 1}, {"XFE", 1}, {"A1", 1}, {"$A", 1},  // no cells
  };
  const host::Value kWritten[] = {host::Value("1,234"), host::Value("=A1*2"), host::Value(""), host::Value(true), host::Value("p7")};
  auto own = testbed::WorkbookFromRows({{12.5, "p1", "=A1+1"}, {"", "x"}});
  auto general = testbed::WorkbookFromRows({{12.5, "p1", "=A1+1"}, {"", "x"}});
  MemoryApplication own_app(*own), general_app(*general);
  host::Worksheet& fast = own_app.ActiveSheet();
  host::Worksheet& slow = general_app.ActiveSheet();
  const auto outcome = [](const std::function<host::Value()>& step) -> std::string {
    try {
      return "value " + host::Describe(step());
    } catch (const host::HostError& e) {
      return std::string("error ") + e.what();
    }
  };
  for (const auto& cell : kCells) {
    SCOPED_TRACE(std::string(cell.column) + " " + std::to_string(cell.row));
    EXPECT_EQ(outcome([&] { return fast.GetValueAt(cell.column, cell.row); }),
              outcome([&] { return slow.Worksheet::GetValueAt(cell.column, cell.row); }));
    for (const host::Value& value : kWritten) {
      EXPECT_EQ(outcome([&] {
                  fast.SetValueAt(cell.column, cell.row, value);
                  return fast.GetValueAt(cell.column, cell.row);
                }),
                outcome([&] {
                  slow.Worksheet::SetValueAt(cell.column, cell.row, value);
                  return slow.Worksheet::GetValueAt(cell.column, cell.row);
                }));
    }
  }
  EXPECT_EQ(fast.GetRange("A1:C2")->GetFormula(), slow.GetRange("A1:C2")->GetFormula());
}

TEST(MayHoldFormulas, TellsTheColumnsWhoseValuesAFormulaGives) {
  auto book = testbed::WorkbookFromRows({{"p1", 2, "=B1*2", "x"}, {"p2", 3, 4, "y"}});
  MemorySheet& sheet = book->Sheet(0);
  sheet.SetArrayFormula(host::ParseBlock("F1:G2").value(), "=B1:C2");
  sheet.SetCellFormula({1, 5}, "=1");
  sheet.SetCellValue({1, 5}, host::Value(7));  // the formula gone, the mark kept
  const struct {
    std::string_view column;
    bool may;
  } kColumns[] = {
      {"A", false}, {"B", false}, {"C", true}, {"D", false}, {"E", true},
      {"F", true},  {"G", true},  // the block's other column shows the formula's value too
      {"H", false}, {"XFD", false}, {"", true}, {"XFE", true}, {"A1", true},
  };
  for (const auto& c : kColumns) {
    SCOPED_TRACE(c.column);
    EXPECT_EQ(sheet.MayHoldFormulas(c.column), c.may);
  }
  MemoryApplication app(*book);
  EXPECT_TRUE(app.ActiveSheet().Worksheet::MayHoldFormulas("A"));  // a host that cannot tell
}

TEST(ReadValue, AnEmptyCellIsEmptyWithNoTextAndNoFormula) {
  auto book = testbed::WorkbookFromRows({{1.0}});
  MemoryApplication app(*book);
  auto cell = app.ActiveSheet().GetRange("C9");
  EXPECT_TRUE(cell->GetValue().IsEmpty());
  EXPECT_EQ(cell->GetText(), "");
  EXPECT_EQ(cell->GetFormula(), std::vector<std::string>{""});
}

TEST(ReadFormula, GivesConstantsAsTheirTextRowByRow) {
  auto book = testbed::WorkbookFromRows({{12.5, "p1"}, {true, "#N/A"}, {"=A1*2", ""}});
  MemoryApplication app(*book);
  EXPECT_EQ(app.ActiveSheet().GetRange("A1:B3")->GetFormula(),
            (std::vector<std::string>{"12.5", "p1", "TRUE", "#N/A", "=A1*2", ""}));
}

TEST(WriteValue, StoresNumbersLogicalsAndTheValueOfAnotherCell) {
  auto book = testbed::WorkbookFromRows({{"=1+2", "x"}});
  MemoryApplication app(*book);
  host::Worksheet& sheet = app.ActiveSheet();
  sheet.GetRange("C1")->SetValue(host::Value(2.5));
  sheet.GetRange("D1")->SetValue(host::Value(false));
  sheet.GetRange("E1")->SetValueFrom(*sheet.GetRange("A1"));
  EXPECT_EQ(testbed::CellValue(sheet, "C1"), host::Value(2.5));
  EXPECT_EQ(testbed::CellValue(sheet, "D1"), host::Value(false));
  EXPECT_EQ(testbed::CellValue(sheet, "E1"), host::Value(3.0));
  EXPECT_EQ(sheet.GetRange("E1")->GetFormula()[0], "3");  // the value, not the formula
  // A text from another cell stays text, whatever it reads as.
  sheet.GetRange("B1")->SetValue(host::Value(std::string("x")));
  static_cast<MemorySheet&>(sheet).SetCellValue({1, 2}, "=A1");
  sheet.GetRange("F1")->SetValueFrom(*sheet.GetRange("B1"));
  EXPECT_EQ(testbed::CellValue(sheet, "F1"), host::Value("=A1"));
  // The empty text of a formula empties the cell it is written into.
  sheet.GetRange("C2")->SetValue(host::Value("=\"\""));
  sheet.GetRange("F1")->SetValueFrom(*sheet.GetRange("C2"));
  EXPECT_EQ(testbed::CellValue(sheet, "F1"), host::Value());
}

TEST(WriteValue, AFormulaWrittenOverABlockIsRelativeToItsTopLeftCell) {
  auto book = testbed::WorkbookFromRows({{1.0}, {2.0}, {3.0}});
  MemoryApplication app(*book);
  host::Worksheet& sheet = app.ActiveSheet();
  sheet.GetRange("B1:B3")->SetValue(host::Value("=A1*10"));
  EXPECT_EQ(testbed::ColumnValues(sheet, "B", 1, 3), (std::vector<host::Value>{10.0, 20.0, 30.0}));
  EXPECT_EQ(sheet.GetRange("B3")->GetFormula()[0], "=A3*10");
}

TEST(UsedRowCount, CountsFromTheFirstUsedRowToTheLast) {
  auto empty = testbed::WorkbookFromRows({});
  EXPECT_EQ(empty->Sheet(0).UsedRowCount(), 1);

  auto book = testbed::WorkbookFromRows({{""}, {""}, {"p1"}, {"p2"}, {""}, {"p3"}});
  MemorySheet& sheet = book->Sheet(0);
  EXPECT_EQ(sheet.UsedRowCount(), 4);  // rows 3 to 6, not the last row number
  EXPECT_EQ(sheet.FirstRow(), 3);
  EXPECT_EQ(sheet.LastRow(), 6);

  // A formatted cell counts; an emptied one without a format does not.
  sheet.GetRange("B9")->SetNumberFormatLocal("0.00");
  EXPECT_EQ(sheet.UsedRowCount(), 7);
  sheet.GetRange("A3:A6")->ClearContents();
  EXPECT_EQ(sheet.UsedRowCount(), 1);
  EXPECT_EQ(sheet.LastColumn(), 2);
}

TEST(InsertColumn, MovesColumnFAndEverythingRightOfItWithFormatsAndFormulas) {
  auto book = testbed::WorkbookFromRows({{"p1", "", "", 100.5, 1234.9, -5, "g", "h", "=F1*2"}});
  MemoryApplication app(*book);
  host::Worksheet& sheet = app.ActiveSheet();
  auto& memory = static_cast<MemorySheet&>(sheet);
  sheet.GetRange("G:G")->SetNumberFormatLocal("0.00");
  memory.SetColumnInfo(6, ColumnInfo{12, true, false, 0});

  sheet.GetRange("F:F")->Select();
  app.Selection()->Insert(host::InsertShift::ToRight);

  EXPECT_EQ(app.Selection()->Address(), "$F:$F");
  EXPECT_EQ(testbed::CellValue(sheet, "F1"), host::Value());
  EXPECT_EQ(testbed::CellValue(sheet, "G1"), host::Value(-5.0));
  EXPECT_EQ(testbed::CellValue(sheet, "H1"), host::Value("g"));
  EXPECT_EQ(sheet.GetRange("J1")->GetFormula()[0], "=G1*2");
  EXPECT_EQ(testbed::CellValue(sheet, "J1"), host::Value(-10.0));
  EXPECT_EQ(sheet.GetRange("H1")->GetNumberFormatLocal(), "0.00");
  EXPECT_EQ(memory.GetColumnInfo(7).width, 12);
  EXPECT_EQ(memory.GetColumnInfo(6), ColumnInfo{});
  ASSERT_EQ(memory.Changes().size(), 1u);
  EXPECT_EQ(memory.Changes()[0].kind, StructuralChange::Kind::InsertColumns);
  EXPECT_EQ(host::AbsoluteAddress(memory.Changes()[0].block), "$F:$F");
}

TEST(InsertColumn, TheNewColumnTakesTheFormatsOfTheColumnOnItsLeftButNeverText) {
  struct Case {
    std::string_view left_format;  // of column E, or of cell E1 alone
    bool whole_column;
    std::string_view new_format;   // of F1 after the insert
    std::string_view grouped;      // what F1 then shows with the grouping formula, E1 = 1234.9
  };
  constexpr Case kCases[] = {
      {"General", true, "General", "1230"},
      {"\"K\"0+000", true, "\"K\"0+000", "K1+230"},
      {"\"K\"0+000", false, "\"K\"0+000", "K1+230"},
      {"0.000", false, "0.000", "1230.000"},
      // Text would keep the grouping formula from computing: General instead.
      {"@", true, "General", "1230"},
      {"@", false, "General", "1230"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.left_format) + (c.whole_column ? " on E:E" : " on E1"));
    auto book = testbed::WorkbookFromRows({{"p1", "", "", 100.5, 1234.9, -5}});
    MemoryApplication app(*book);
    host::Worksheet& sheet = app.ActiveSheet();
    auto& memory = static_cast<MemorySheet&>(sheet);
    sheet.GetRange(c.whole_column ? "E:E" : "E1")->SetNumberFormatLocal(std::string(c.left_format));
    sheet.GetRange("F:F")->Insert(host::InsertShift::ToRight);
    EXPECT_EQ(sheet.GetRange("F1")->GetNumberFormatLocal(), c.new_format);
    // Further down the new column follows the left one too: E:E's format, or none.
    EXPECT_EQ(sheet.GetRange("F9")->GetNumberFormatLocal(), c.whole_column ? c.new_format : "General");
    EXPECT_EQ(sheet.GetRange("E1")->GetNumberFormatLocal(), c.left_format);  // the neighbour keeps its own
    sheet.GetRange("F1")->SetValue(host::Value("=IF(E1=\"\",\"\",ROUND(E1/10,0)*10)"));
    EXPECT_EQ(testbed::CellValue(sheet, "F1"), host::Value(1230.0));
    EXPECT_EQ(sheet.GetRange("F1")->GetText(), c.grouped);
    EXPECT_EQ(sheet.GetRange("G1")->GetNumberFormatLocal(), "General");  // the moved offsets keep theirs
    EXPECT_EQ(memory.UsedRowCount(), 1);
  }
}

TEST(InsertColumn, TakesTheWidthOfTheColumnOnItsLeftNotItsHiddenState) {
  auto book = testbed::WorkbookFromRows({{"p1", "", "", 100.5, 1234.9, -5}});
  MemoryApplication app(*book);
  auto& memory = static_cast<MemorySheet&>(app.ActiveSheet());
  memory.SetColumnInfo(5, ColumnInfo{14, true, true, 0});
  memory.GetRange("F:G")->Insert(host::InsertShift::ToRight);
  EXPECT_EQ(memory.GetColumnInfo(6), (ColumnInfo{14, true, false, 0}));
  EXPECT_EQ(memory.GetColumnInfo(7), (ColumnInfo{14, true, false, 0}));
  EXPECT_EQ(memory.GetColumnInfo(8), ColumnInfo{});  // the moved offsets had none
  // Column A has no neighbour on its left: the new one is plain.
  memory.GetRange("A:A")->Insert(host::InsertShift::ToRight);
  EXPECT_EQ(memory.GetColumnInfo(1), ColumnInfo{});
}

TEST(InsertRow, TheNewRowsTakeTheFormatsOfTheRowAbove) {
  auto book = testbed::WorkbookFromRows({{"p1", 1.0, 2.0}, {"p2", 3.0, 4.0}, {"p3", 5.0, 6.0}});
  MemoryApplication app(*book);
  host::Worksheet& sheet = app.ActiveSheet();
  sheet.GetRange("B2")->SetNumberFormatLocal("0.000");
  sheet.GetRange("C2")->SetNumberFormatLocal("@");
  sheet.GetRange("B3")->SetNumberFormatLocal("0%");
  sheet.GetRange("3:4")->Insert(host::InsertShift::Down);
  struct Case {
    std::string_view cell;
    std::string_view format;
  };
  constexpr Case kCases[] = {
      {"A3", "General"}, {"B3", "0.000"}, {"C3", "@"}, {"B4", "0.000"}, {"C4", "@"},  // as row 2
      {"B5", "0%"},      {"C5", "General"},                                            // the old row 3
      {"D3", "General"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.cell);
    EXPECT_EQ(sheet.GetRange(c.cell)->GetNumberFormatLocal(), c.format);
  }
  // Formats only: the new rows are empty.
  EXPECT_EQ(testbed::ColumnValues(sheet, "B", 1, 5), (std::vector<host::Value>{1.0, 3.0, host::Value(), host::Value(), 5.0}));
  EXPECT_EQ(testbed::ColumnValues(sheet, "C", 1, 5), (std::vector<host::Value>{2.0, 4.0, host::Value(), host::Value(), 6.0}));
  // Above row 1 there is nothing to take.
  sheet.GetRange("A1")->SetNumberFormatLocal("0.0");
  sheet.GetRange("1:1")->Insert(host::InsertShift::Down);
  EXPECT_EQ(sheet.GetRange("A1")->GetNumberFormatLocal(), "General");
  EXPECT_EQ(sheet.GetRange("A2")->GetNumberFormatLocal(), "0.0");
}

// A row formatted as a whole (here "0.00", 30 points high) passes its format and its height to
// the rows inserted below it, as the spreadsheet's Insert does: their empty cells show the
// row's format, not General.
TEST(InsertRow, TheNewRowsTakeTheRowAbovesOwnFormatAndHeight) {
  auto book = testbed::WorkbookFromRows({{"p1", 1.0, 2.0}, {"p2", 3.0, 4.0}, {"p3", 5.0, 6.0}});
  MemoryApplication app(*book);
  host::Worksheet& sheet = app.ActiveSheet();
  auto& memory = static_cast<MemorySheet&>(sheet);
  sheet.GetRange("2:2")->SetNumberFormatLocal("0.00");
  sheet.GetRange("C2")->SetNumberFormatLocal("@");
  RowInfo row2 = memory.GetRowInfo(2);
  row2.height = 30;
  row2.custom_height = true;
  memory.SetRowInfo(2, row2);
  memory.SetRowInfo(3, RowInfo{12.5, false, false, 0});
  sheet.GetRange("3:4")->Insert(host::InsertShift::Down);

  struct Case {
    std::string_view cell;
    std::string_view format;
    std::string_view reason;
  };
  constexpr Case kCases[] = {
      {"B2", "0.00", "the row's own cells keep the format it gave them"},
      {"A3", "0.00", "an empty cell of a new row shows the row's format"},
      {"D4", "0.00", "every column of it, far right too"},
      {"C3", "@", "a cell's own format goes before the row's"},
      {"A5", "General", "the old row 3 had no format of its own"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.cell) + ": " + std::string(c.reason));
    EXPECT_EQ(sheet.GetRange(c.cell)->GetNumberFormatLocal(), c.format);
  }
  EXPECT_EQ(memory.GetRowInfo(3), memory.GetRowInfo(2));
  EXPECT_EQ(memory.GetRowInfo(4).height, 30);
  EXPECT_TRUE(memory.GetRowInfo(4).custom_height);
  EXPECT_EQ(memory.GetRowInfo(5), (RowInfo{12.5, false, false, 0}));  // moved with its row
  // A number typed into the new row shows as the row shows numbers.
  sheet.GetRange("B3")->SetValue(host::Value("1.5"));
  EXPECT_EQ(sheet.GetRange("B3")->GetText(), "1.50");
  EXPECT_EQ(sheet.UsedRowCount(), 5);
}

// A column or a row formatted as a whole reaches the cells of the other kind formatted as a
// whole too: where a row has a format, the column's format still applies (the text format of
// the command column keeps the vertex lines texts there), and a row's format keeps a formatted
// column's other attributes.
TEST(RowFormats, MeetColumnFormatsAsTheLaterOneChangesTheOther) {
  auto book = testbed::WorkbookFromRows({{"p1", 1.0}, {"p2", 2.0}, {"p3", 3.0}});
  MemoryApplication app(*book);
  host::Worksheet& sheet = app.ActiveSheet();
  auto& memory = static_cast<MemorySheet&>(sheet);
  sheet.GetRange("2:2")->SetNumberFormatLocal("0.00");
  sheet.GetRange(kCommandColumn)->SetNumberFormatLocal("@");
  sheet.GetRange("K2")->SetValue(host::Value("10,100.5"));
  EXPECT_EQ(testbed::CellValue(sheet, "K2"), host::Value("10,100.5"));  // typed into text, not the number 10100.5
  EXPECT_EQ(sheet.GetRange("K2")->GetNumberFormatLocal(), "@");
  EXPECT_EQ(sheet.GetRange("B2")->GetNumberFormatLocal(), "0.00");

  sheet.GetRange("C:C")->SetFontSize(14);
  sheet.GetRange("3:3")->SetNumberFormatLocal("0%");
  const CellStyle& c3 = book->Style(memory.GetCell({3, 3}).style);
  EXPECT_EQ(c3.number_format, "0%");
  EXPECT_EQ(c3.font_size, 14);
  EXPECT_EQ(book->Style(memory.GetCell({3, 4}).style).font_size, 11);
  EXPECT_EQ(sheet.GetRange("B3")->GetText(), "300%");
  EXPECT_EQ(sheet.GetRange("C1")->GetNumberFormatLocal(), "General");
}

TEST(InsertRow, MovesRowsDownWithTheirTagsAndSelectsTheNewRow) {
  auto book = testbed::WorkbookFromRows({{"p1", 1.0}, {"p2", 2.0}, {"p3", "=B2+1"}});
  MemoryApplication app(*book);
  host::Worksheet& sheet = app.ActiveSheet();
  auto& memory = static_cast<MemorySheet&>(sheet);
  memory.SetRowTag(2, 77);
  sheet.GetRange("2:2")->Select();
  app.Selection()->Insert(host::InsertShift::Down);
  EXPECT_EQ(testbed::ColumnValues(sheet, "A", 1, 4), (std::vector<host::Value>{"p1", host::Value(), "p2", "p3"}));
  EXPECT_EQ(sheet.GetRange("B4")->GetFormula()[0], "=B3+1");
  EXPECT_EQ(testbed::CellValue(sheet, "B4"), host::Value(3.0));
  EXPECT_EQ(memory.GetRowTag(2), 0u);
  EXPECT_EQ(memory.GetRowTag(3), 77u);
  EXPECT_EQ(app.Selection()->Address(), "$2:$2");
  EXPECT_EQ(sheet.UsedRowCount(), 4);
  ASSERT_EQ(memory.Changes().size(), 1u);
  EXPECT_EQ(memory.Changes()[0].kind, StructuralChange::Kind::InsertRows);
  EXPECT_EQ(host::AbsoluteAddress(memory.Changes()[0].block), "$2:$2");
}

TEST(Insert, FailsAndChangesNothingWhenDataWouldBePushedOffTheSheet) {
  auto book = testbed::WorkbookFromRows({{"p1"}});
  MemoryApplication app(*book);
  host::Worksheet& sheet = app.ActiveSheet();
  sheet.GetRange("A1048576")->SetValue(host::Value("last"));
  sheet.GetRange("XFD1")->SetValue(host::Value("right"));
  try {
    sheet.GetRange("5:5")->Insert(host::InsertShift::Down);
    FAIL() << "the row insert went through";
  } catch (const host::HostError& e) {
    EXPECT_EQ(e.operation(), "Insert");
    EXPECT_EQ(e.address(), "$5:$5");
  }
  EXPECT_THROW(sheet.GetRange("B:B")->Insert(host::InsertShift::ToRight), host::HostError);
  EXPECT_EQ(testbed::CellValue(sheet, "A1048576"), host::Value("last"));
  EXPECT_EQ(testbed::CellValue(sheet, "XFD1"), host::Value("right"));
  EXPECT_EQ(testbed::CellValue(sheet, "A1"), host::Value("p1"));
  EXPECT_TRUE(static_cast<MemorySheet&>(sheet).Changes().empty());

  // Once the last row is empty again, the insert goes through.
  sheet.GetRange("A1048576")->ClearContents();
  sheet.GetRange("1:1")->Insert(host::InsertShift::Down);
  EXPECT_EQ(testbed::CellValue(sheet, "A2"), host::Value("p1"));
}

TEST(Insert, OfAPartialBlockFailsCleanly) {
  auto book = testbed::WorkbookFromRows({{"p1"}});
  MemoryApplication app(*book);
  EXPECT_THROW(app.ActiveSheet().GetRange("A1:B2")->Insert(host::InsertShift::Down), host::HostError);
  EXPECT_EQ(testbed::CellValue(app.ActiveSheet(), "A1"), host::Value("p1"));
}

TEST(InsertRow, AFormulaThatDependsOnItsPositionIsComputedAfresh) {
  class Where : public host::FunctionProvider {
   public:
    bool Has(std::string_view name) const override { return name == "WHERE"; }
    host::Value Call(std::string_view, std::vector<host::FormulaArgument>&, host::Application& app) override {
      return app.Caller()->Address();
    }
  } where;
  auto book = testbed::WorkbookFromRows({{"=WHERE()", "=A1&\"!\""}});
  book->SetFunctionProvider(&where);
  MemoryApplication app(*book);
  host::Worksheet& sheet = app.ActiveSheet();
  EXPECT_EQ(testbed::CellValue(sheet, "B1"), host::Value("$A$1!"));
  sheet.GetRange("1:1")->Insert(host::InsertShift::Down);
  EXPECT_EQ(testbed::CellValue(sheet, "B2"), host::Value("$A$2!"));
}

TEST(ReadText, ShowsTheValueWithTheCellsNumberFormat) {
  auto book = testbed::WorkbookFromRows({{1240.0, 12.3456, 0.125, "abc", true}});
  MemoryApplication app(*book);
  host::Worksheet& sheet = app.ActiveSheet();
  EXPECT_EQ(sheet.GetRange("A1")->GetText(), "1240");
  sheet.GetRange("B1")->SetNumberFormatLocal("0.000");
  EXPECT_EQ(sheet.GetRange("B1")->GetText(), "12.346");
  sheet.GetRange("C1")->SetNumberFormatLocal("0%");
  EXPECT_EQ(sheet.GetRange("C1")->GetText(), "13%");
  EXPECT_EQ(sheet.GetRange("D1")->GetText(), "abc");
  EXPECT_EQ(sheet.GetRange("E1")->GetText(), "TRUE");
}

TEST(ColumnFormats, ApplyToTheColumnsCellsNowAndLaterAndSurviveClearContents) {
  auto book = testbed::WorkbookFromRows({{"", "", "", "", "", "", "", "h", 0.0, 0.0, "1,2"}});
  MemoryApplication app(*book);
  host::Worksheet& sheet = app.ActiveSheet();
  auto& memory = static_cast<MemorySheet&>(sheet);
  sheet.GetRange(kCommandColumn)->SetNumberFormatLocal("@");
  auto columns = sheet.GetRange(kOutputColumns);
  columns->SetFontSize(9);
  columns->SetFontColor(-10477568);
  sheet.GetRange(kHiddenColumns)->SetColumnsHidden(true);

  sheet.GetRange("K5")->SetValue(host::Value("12.5"));
  EXPECT_EQ(testbed::CellValue(sheet, "K5"), host::Value("12.5"));
  const CellStyle& style = book->Style(memory.GetCell({1, 12}).style);
  EXPECT_EQ(style.font_size, 9);
  EXPECT_EQ(style.font_color, -10477568);
  EXPECT_TRUE(memory.GetColumnInfo(9).hidden);
  EXPECT_TRUE(memory.GetColumnInfo(10).hidden);
  EXPECT_FALSE(memory.GetColumnInfo(11).hidden);

  sheet.GetRange("B2")->SetNumberFormatLocal("0.00");
  sheet.GetRange("B2")->SetValue(host::Value(3.0));
  sheet.GetRange(kOutputBlock)->ClearContents();
  sheet.GetRange("A1:C3")->ClearContents();
  EXPECT_EQ(testbed::CellValue(sheet, "K5"), host::Value());
  EXPECT_EQ(testbed::CellValue(sheet, "H1"), host::Value());
  EXPECT_EQ(sheet.GetRange("B2")->GetNumberFormatLocal(), "0.00");
  EXPECT_EQ(sheet.GetRange("K5")->GetNumberFormatLocal(), "@");
  sheet.GetRange("K1")->SetValue(host::Value("0"));
  EXPECT_EQ(testbed::CellValue(sheet, "K1"), host::Value("0"));
}

TEST(ColumnFormats, FontSizeOutsideTheHostsRangeFails) {
  auto book = testbed::WorkbookFromRows({});
  MemoryApplication app(*book);
  EXPECT_THROW(app.ActiveSheet().GetRange("I:P")->SetFontSize(0), host::HostError);
  EXPECT_THROW(app.ActiveSheet().GetRange("I:P")->SetFontSize(500), host::HostError);
}

TEST(AutoFit, WidensEachColumnToItsLongestDisplayedText) {
  auto book = testbed::WorkbookFromRows({{"ab", "-text j MC 0,0 2.5 K1+230", "中文中文"}, {"abcd", "", ""}});
  MemoryApplication app(*book);
  host::Worksheet& sheet = app.ActiveSheet();
  auto& memory = static_cast<MemorySheet&>(sheet);
  sheet.GetRange("A:D")->AutoFitColumns();
  const double a = memory.GetColumnInfo(1).width;
  const double b = memory.GetColumnInfo(2).width;
  const double c = memory.GetColumnInfo(3).width;
  EXPECT_TRUE(memory.GetColumnInfo(1).custom_width);
  EXPECT_GT(b, a);
  EXPECT_GE(a, 4);
  EXPECT_GE(c, 8);  // wide characters count double
  EXPECT_LT(c, b);
  EXPECT_EQ(memory.GetColumnInfo(4).width, 0);  // an empty column keeps the default width
  // A smaller font needs less room.
  sheet.GetRange("B:B")->SetFontSize(9);
  sheet.GetRange("B:B")->AutoFitColumns();
  EXPECT_LT(memory.GetColumnInfo(2).width, b);
}

// Each column holds one cell; its width is that of the text the cell shows (GetCellText),
// whichever way the fitting finds it.
TEST(AutoFit, MeasuresTheTextEachKindOfCellShows) {
  const struct {
    const char* name;
    host::Value value;
    const char* format;  // of the whole column
  } kCells[] = {
      {"number, General", 123.456, "General"},
      {"number, text format", -0.000125, "@"},
      {"number, decimals", 2, "0.000"},
      {"number, thousands", 1234567, "#,##0"},
      {"short text, General", "p12", "General"},
      {"long text, General", "-text j MC 200,220 1. 0 K1+010", "General"},
      {"text, text format", "197,302.25", "@"},
      {"text, a text section", "abc", "0;-0;0;\"<\"@\">\""},
      {"wide text", "中文ab", "General"},
      {"logical", true, "General"},
      {"error value", host::CellError::Div0, "General"},
      {"formula", "=1/4", "General"},
      {"formula, decimals", "=1/8", "0.0"},
  };
  std::vector<host::Value> row;
  for (const auto& c : kCells) row.push_back(c.value);
  auto book = testbed::WorkbookFromRows({row});
  MemorySheet& memory = book->Sheet(0);
  const auto columns = static_cast<int32_t>(row.size());
  memory.SetArrayFormula(host::ParseBlock("O1:P1").value(), "=A1:B1");  // the part in P shows B1
  MemoryApplication app(*book);
  host::Worksheet& sheet = app.ActiveSheet();
  for (int32_t column = 1; column <= columns; ++column) {
    const std::string letters = host::ColumnLetters(column);
    sheet.GetRange(letters + ":" + letters)->SetNumberFormatLocal(kCells[column - 1].format);
  }
  sheet.GetRange("A:P")->AutoFitColumns();
  for (int32_t column = 1; column <= columns + 3; ++column) {
    const std::string shown = memory.GetCellText({1, column});
    SCOPED_TRACE(column <= columns ? std::string(kCells[column - 1].name) + ": " + shown : shown);
    const double expected = shown.empty() ? 0 : std::ceil((DisplayWidth(shown) + 0.7) * 100) / 100;
    EXPECT_DOUBLE_EQ(memory.GetColumnInfo(column).width, expected);
  }
}

// The widest of what the rows show, asked row by row: what fitting must find however the cells
// are kept.
double WidestShown(MemorySheet& sheet, int32_t column, int32_t last_row) {
  double widest = 0;
  for (int32_t row = 1; row <= last_row; ++row) {
    const std::string shown = sheet.GetCellText({row, column});
    widest = std::max(widest, static_cast<double>(DisplayWidth(shown)));
  }
  return widest == 0 ? 0 : std::ceil((widest + 0.7) * 100) / 100;
}

// Sorted and with rows inserted, the cells of a column are no longer kept in the order of its
// rows, nor in one kind of block; a column of few cells, of one number over and over, and of a
// formula whose text is the widest each fit as their rows show them.
TEST(AutoFit, FitsColumnsWhoseRowsWereSortedAndInsertedIntoAsTheRowsShowThem) {
  constexpr int32_t kRows = 3000;  // more than a block keeps as a list
  std::vector<std::vector<host::Value>> rows;
  for (int32_t r = 1; r <= kRows; ++r) {
    std::vector<host::Value> row = {static_cast<double>(kRows - r), 200.0, host::Value(), host::Value()};
    if (r % 500 == 0) row[2] = std::string(static_cast<size_t>(r / 500), 'x');  // few cells, the last the widest
    row[3] = r == 7 ? host::Value("=\"" + std::string(20, 'y') + "\"") : host::Value(0.5);
    rows.push_back(row);
  }
  rows[kRows - 1][1] = -1234.5;  // one other number, in the last row before the sort
  auto book = testbed::WorkbookFromRows(rows);
  MemorySheet& memory = book->Sheet(0);
  MemoryApplication app(*book);
  host::Worksheet& sheet = app.ActiveSheet();
  sheet.GetRange("A1:D" + std::to_string(kRows))->Sort(*sheet.GetRange("A1"), host::SortOptions{});
  for (const int32_t at : {1, 1500, 2999}) sheet.GetRange(std::to_string(at) + ":" + std::to_string(at))->Insert(host::InsertShift::Down);
  const int32_t last_row = kRows + 3;
  sheet.GetRange("A:D")->AutoFitColumns();
  for (int32_t column = 1; column <= 4; ++column) {
    SCOPED_TRACE(column);
    EXPECT_GT(memory.GetColumnInfo(column).width, 0);
    EXPECT_DOUBLE_EQ(memory.GetColumnInfo(column).width, WidestShown(memory, column, last_row));
  }
}

TEST(Application, TheActiveSheetMustBeAWorksheet) {
  MemoryWorkbook book;
  MemoryApplication app(book);
  EXPECT_THROW(app.ActiveSheet(), host::HostError);
  book.AddSheet("Chart1", MemorySheet::Kind::Other);
  book.AddSheet("Data");
  try {
    app.ActiveSheet();
    FAIL() << "a chart sheet was taken as a worksheet";
  } catch (const host::HostError& e) {
    EXPECT_EQ(e.operation(), "ActiveSheet");
  }
  book.SetActiveSheetIndex(1);
  EXPECT_EQ(app.ActiveSheet().Name(), "Data");
  EXPECT_EQ(app.Selection()->Address(), "$A$1");
  EXPECT_TRUE(app.ScreenUpdating());
  app.SetScreenUpdating(false);
  EXPECT_FALSE(app.ScreenUpdating());
}

TEST(Range, ABadAddressIsAnErrorThatNamesIt) {
  auto book = testbed::WorkbookFromRows({});
  MemoryApplication app(*book);
  for (std::string_view address : {"A0", "F", "XFE1", "A1048577", "", "A1:"}) {
    SCOPED_TRACE(address);
    try {
      app.ActiveSheet().GetRange(address);
      FAIL() << "accepted";
    } catch (const host::HostError& e) {
      EXPECT_EQ(e.operation(), "Range");
      EXPECT_EQ(e.address(), address);
    }
  }
  try {
    app.ActiveSheet().GetRange("A1\nB2");
    FAIL() << "accepted";
  } catch (const host::HostError& e) {
    EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);  // one line for the command line
  }
  EXPECT_EQ(app.ActiveSheet().GetRange("b3:c5")->Address(), "$B$3:$C$5");
  EXPECT_EQ(app.ActiveSheet().GetRange("A1:H900")->RowCount(), 900);
  EXPECT_EQ(app.ActiveSheet().GetRange("I:P")->ColumnCount(), 8);
}

TEST(Range, AValueForTheWholeSheetIsRefusedButEmptyingItIsQuick) {
  auto book = testbed::WorkbookFromRows({{"p1"}});
  MemoryApplication app(*book);
  auto everything = app.ActiveSheet().GetRange("A:XFD");
  EXPECT_THROW(everything->SetValue(host::Value(1.0)), host::HostError);
  EXPECT_EQ(testbed::CellValue(app.ActiveSheet(), "A1"), host::Value("p1"));
  everything->SetValue(host::Value());
  EXPECT_EQ(testbed::CellValue(app.ActiveSheet(), "A1"), host::Value());
}

TEST(LowerLevelAccess, ShowsWritersEveryUsedCellOfARowWithItsFormulaAndStyle) {
  auto book = testbed::WorkbookFromRows({{"p1", "", 2.0, "=C1*2"}});
  MemorySheet& sheet = book->Sheet(0);
  const StyleId bold = book->InternStyle(CellStyle{7, "0.0", 11, kAutomaticColor});
  EXPECT_EQ(book->InternStyle(CellStyle{7, "0.0", 11, kAutomaticColor}), bold);
  EXPECT_EQ(book->InternStyle(CellStyle{}), 0u);
  sheet.SetCellStyle({1, 6}, bold);
  std::vector<int32_t> columns;
  sheet.ForEachCellInRow(1, [&](int32_t column, const CellContent& content) {
    columns.push_back(column);
    if (column == 4) {
      EXPECT_EQ(content.formula, std::string("=C1*2"));
      EXPECT_EQ(content.value, host::Value(4.0));
    }
    if (column == 6) {
      EXPECT_EQ(content.style, bold);
    }
  });
  EXPECT_EQ(columns, (std::vector<int32_t>{1, 3, 4, 6}));
  // From a column on: the ones before it are left out, that column itself is not.
  for (const auto& [first, expected] : std::vector<std::pair<int32_t, std::vector<int32_t>>>{
           {1, {1, 3, 4, 6}}, {3, {3, 4, 6}}, {5, {6}}, {7, {}}}) {
    columns.clear();
    sheet.ForEachCellInRow(1, [&](int32_t column, const CellContent&) { columns.push_back(column); }, first);
    EXPECT_EQ(columns, expected) << "from column " << first;
  }
  EXPECT_THROW(sheet.SetCellValue({0, 1}, 1.0), host::HostError);
  EXPECT_THROW(sheet.SetCellStyle({1, 1}, 999), host::HostError);
}

// A row stored at once holds what SetCellValue and SetCellStyle, cell by cell, leave there.
TEST(LowerLevelAccess, CellsAppendedToARowAreThoseSetOneByOne) {
  struct Cell {
    int32_t column;
    StyleId style;
    std::optional<host::Value> value;
  };
  struct Case {
    const char* what;
    std::function<void(MemorySheet&)> before;
    std::vector<Cell> cells;
  };
  const std::string long_text = "1999803.542,2001097.366";
  const Case cases[] = {
      {"values of every kind", [](MemorySheet&) {},
       {{1, 0, host::Value("P00006")}, {2, 0, host::Value(512352.549)}, {3, 1, host::Value(long_text)}, {4, 0, host::Value(true)},
        {5, 0, host::Value(host::CellError::NA)}, {6, 1, std::nullopt}, {7, 0, host::Value("")}, {9, 1, host::Value(long_text)}}},
      {"over cells that hold values, formulas and styles",
       [](MemorySheet& sheet) {
         sheet.SetCellValue({2, 1}, "old text of some length");
         sheet.SetCellFormula({2, 2}, "=A2&\"!\"", host::Value("x"));
         sheet.SetCellStyle({2, 3}, 1);
         sheet.SetCellValue({3, 1}, 5.0);
       },
       {{1, 0, host::Value(1.0)}, {2, 1, host::Value("new")}, {3, 0, host::Value(long_text)}}},
      {"an empty value clears a cell, a column twice, columns out of order",
       [](MemorySheet& sheet) { sheet.SetCellValue({2, 4}, 9.0); },
       {{4, 0, host::Value()}, {6, 0, host::Value(1.0)}, {2, 0, host::Value(2.0)}, {6, 1, host::Value(long_text)}, {5, 0, host::Value()}}},
      {"into an array formula's block",
       [](MemorySheet& sheet) {
         sheet.SetCellValue({1, 1}, 3.0);
         sheet.SetArrayFormula({{2, 2}, {3, 3}}, "=A1*2", host::Value(6.0));
         sheet.SetArrayFormula({{5, 2}, {5, 3}}, "=A1", host::Value(3.0));
       },
       {{3, 0, host::Value(long_text)}, {2, 1, host::Value(7.0)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryWorkbook one_by_one, appended;
    MemorySheet& expected = one_by_one.AddSheet("S");
    MemorySheet& sheet = appended.AddSheet("S");
    for (MemoryWorkbook* book : {&one_by_one, &appended}) book->InternStyle(CellStyle{7, "0.0", 11, kAutomaticColor});
    c.before(expected);
    c.before(sheet);
    std::vector<MemorySheet::AppendedCell> row;
    for (const Cell& cell : c.cells) {
      if (cell.value) expected.SetCellValue({2, cell.column}, *cell.value);
      if (cell.style != 0) expected.SetCellStyle({2, cell.column}, cell.style);
      const bool text = cell.value && cell.value->kind() == host::ValueKind::Text;
      row.push_back({cell.column, cell.style, cell.value ? &*cell.value : nullptr, text ? MemorySheet::TextHash(cell.value->Text()) : 0});
    }
    sheet.AppendCells(2, row.data(), row.size());
    EXPECT_EQ(sheet.LastRow(), expected.LastRow());
    EXPECT_EQ(sheet.LastColumn(), expected.LastColumn());
    for (int32_t r = 1; r <= 5; ++r) {
      for (int32_t column = 1; column <= 10; ++column) {
        SCOPED_TRACE(host::ToA1({r, column}));
        const CellContent got = sheet.GetCell({r, column}), want = expected.GetCell({r, column});
        EXPECT_EQ(got.value, want.value);
        EXPECT_EQ(got.formula, want.formula);
        EXPECT_EQ(got.style, want.style);
      }
      EXPECT_EQ(sheet.ArrayBlockAt({r, 2}), expected.ArrayBlockAt({r, 2}));
    }
  }
  // What a single call refuses, a row refuses too.
  MemoryWorkbook book;
  MemorySheet& sheet = book.AddSheet("S");
  const host::Value one(1.0);
  const MemorySheet::AppendedCell unknown_style[] = {{1, 0, &one, 0}, {2, 999, &one, 0}};
  EXPECT_THROW(sheet.AppendCells(1, unknown_style, 2), host::HostError);
  const MemorySheet::AppendedCell beyond[] = {{host::kMaxColumns + 1, 0, &one, 0}};
  EXPECT_THROW(sheet.AppendCells(1, beyond, 1), host::HostError);
  EXPECT_THROW(sheet.AppendCells(host::kMaxRows + 1, unknown_style, 1), host::HostError);
}

// A formula stored with its key worked out elsewhere is the formula SetCellFormula stores.
TEST(LowerLevelAccess, AFormulaStoredByItsKeyIsTheOneItsTextGives) {
  const std::vector<std::pair<host::CellRef, std::string>> formulas = {
      {{1, 6}, "IF(E1=\"\",\"\",ROUND(E1/10,0)*10)"},  // copied down: one formula
      {{2, 6}, "IF(E2=\"\",\"\",ROUND(E2/10,0)*10)"},
      {{3, 6}, "if(e3=\"\",\"\",round(e3/10,0)*10)"},  // the same references, written otherwise
      {{4, 6}, "=A1"},                                   // a body that starts with "="
      {{5, 6}, "SUM(A1:A4"},                             // one that does not parse
      {{6, 6}, "IF(E6=\"\",\"\",ROUND(E6/10,0)*10)"},  // back to the first, after others
  };
  MemoryWorkbook by_text, by_key;
  MemorySheet& expected = by_text.AddSheet("S");
  MemorySheet& sheet = by_key.AddSheet("S");
  for (const auto& [ref, body] : formulas) {
    SCOPED_TRACE(body);
    expected.SetCellFormula(ref, "=" + body, host::Value(1.0));
    sheet.SetCellFormulaBody(ref, body, Formula::KeyOf("=" + body, ref), host::Value(1.0));
    EXPECT_EQ(by_key.FormulaCount(), by_text.FormulaCount());
    EXPECT_EQ(sheet.GetCell(ref).formula, expected.GetCell(ref).formula);
    EXPECT_EQ(sheet.GetCellValue(ref), expected.GetCellValue(ref));
  }
}

TEST(MemoryWorkbook, CountsTheMemoryOfEachDistinctFormulaOnce) {
  MemoryWorkbook book;
  MemorySheet& sheet = book.AddSheet("S");
  // The same formula down a column is one formula (its references are relative).
  for (int32_t r = 1; r <= 1000; ++r) sheet.TypeInto({r, 2}, "=A" + std::to_string(r) + "*2+1");
  EXPECT_EQ(book.FormulaCount(), 1u);
  const size_t one = book.FormulaStorageBytes();
  EXPECT_GT(one, 500u);
  // Formulas that share nothing each take their own tokens and tree.
  for (int32_t r = 1; r <= 1000; ++r) sheet.TypeInto({r, 3}, "=A" + std::to_string(r) + "*2+" + std::to_string(r));
  EXPECT_EQ(book.FormulaCount(), 1001u);
  EXPECT_GT(book.FormulaStorageBytes(), 1000 * one);
}

}  // namespace
}  // namespace lumbrel::workbook
