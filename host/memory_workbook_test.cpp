// The host operations over the in-memory workbook, as the commands use them: by A1 addresses.
#include "host/memory_workbook.h"
#include "host/workbook_fixtures.h"

#include <gtest/gtest.h>

#include <functional>

#include "host/host_error.h"
#include "host/layout.h"

namespace lumbrel::host {
namespace {

Value At(Worksheet& sheet, std::string_view address) { return sheet.GetRange(address)->GetValue(); }

std::vector<Value> Column(Worksheet& sheet, std::string_view letter, int32_t first, int32_t last) {
  std::vector<Value> values;
  for (int32_t r = first; r <= last; ++r) values.push_back(At(sheet, std::string(letter) + std::to_string(r)));
  return values;
}

TEST(TypedInput, StoresTextThatReadsAsANumberAsThatNumberUnlessTheCellIsText) {
  struct Case {
    std::string_view typed;
    Value general;  // into a General cell
  };
  const Case kCases[] = {
      {"0", 0.0},           {"12.346", 12.346}, {"-5", -5.0},         {"1e3", 1000.0},     {" 42 ", 42.0},
      {"abc", "abc"},       {"12abc", "12abc"}, {"  pl", "  pl"},     {"TRUE", true},      {"false", false},
      {"#N/A", CellError::NA}, {"#div/0!", CellError::Div0},          {"", Value()},       {"=1+1", 2.0},
      {"=", "="},           {"200,200", "200,200"},
  };
  auto book = WorkbookFromRows({});
  MemoryApplication app(*book);
  Worksheet& sheet = app.ActiveSheet();
  sheet.GetRange(layout::kCommandColumn)->SetNumberFormatLocal("@");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.typed);
    sheet.GetRange("A1")->SetValue(Value(c.typed));
    EXPECT_EQ(At(sheet, "A1"), c.general);
    sheet.GetRange("K7")->SetValue(Value(c.typed));
    EXPECT_EQ(At(sheet, "K7"), c.typed.empty() ? Value() : Value(c.typed));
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
    EXPECT_EQ(sheet.GetCellValue({static_cast<int32_t>(i + 1), 1}), Value(kTexts[i]));
  }
}

TEST(ReadValue, AnEmptyCellIsEmptyWithNoTextAndNoFormula) {
  auto book = WorkbookFromRows({{1.0}});
  MemoryApplication app(*book);
  auto cell = app.ActiveSheet().GetRange("C9");
  EXPECT_TRUE(cell->GetValue().IsEmpty());
  EXPECT_EQ(cell->GetText(), "");
  EXPECT_EQ(cell->GetFormula(), std::vector<std::string>{""});
}

TEST(ReadFormula, GivesConstantsAsTheirTextRowByRow) {
  auto book = WorkbookFromRows({{12.5, "p1"}, {true, "#N/A"}, {"=A1*2", ""}});
  MemoryApplication app(*book);
  EXPECT_EQ(app.ActiveSheet().GetRange("A1:B3")->GetFormula(),
            (std::vector<std::string>{"12.5", "p1", "TRUE", "#N/A", "=A1*2", ""}));
}

TEST(WriteValue, StoresNumbersLogicalsAndTheValueOfAnotherCell) {
  auto book = WorkbookFromRows({{"=1+2", "x"}});
  MemoryApplication app(*book);
  Worksheet& sheet = app.ActiveSheet();
  sheet.GetRange("C1")->SetValue(Value(2.5));
  sheet.GetRange("D1")->SetValue(Value(false));
  sheet.GetRange("E1")->SetValueFrom(*sheet.GetRange("A1"));
  EXPECT_EQ(At(sheet, "C1"), Value(2.5));
  EXPECT_EQ(At(sheet, "D1"), Value(false));
  EXPECT_EQ(At(sheet, "E1"), Value(3.0));
  EXPECT_EQ(sheet.GetRange("E1")->GetFormula()[0], "3");  // the value, not the formula
  // A text from another cell stays text, whatever it reads as.
  sheet.GetRange("B1")->SetValue(Value(std::string("x")));
  static_cast<MemorySheet&>(sheet).SetCellValue({1, 2}, "=A1");
  sheet.GetRange("F1")->SetValueFrom(*sheet.GetRange("B1"));
  EXPECT_EQ(At(sheet, "F1"), Value("=A1"));
  // The empty text of a formula empties the cell it is written into.
  sheet.GetRange("C2")->SetValue(Value("=\"\""));
  sheet.GetRange("F1")->SetValueFrom(*sheet.GetRange("C2"));
  EXPECT_EQ(At(sheet, "F1"), Value());
}

TEST(WriteValue, AFormulaWrittenOverABlockIsRelativeToItsTopLeftCell) {
  auto book = WorkbookFromRows({{1.0}, {2.0}, {3.0}});
  MemoryApplication app(*book);
  Worksheet& sheet = app.ActiveSheet();
  sheet.GetRange("B1:B3")->SetValue(Value("=A1*10"));
  EXPECT_EQ(Column(sheet, "B", 1, 3), (std::vector<Value>{10.0, 20.0, 30.0}));
  EXPECT_EQ(sheet.GetRange("B3")->GetFormula()[0], "=A3*10");
}

TEST(UsedRowCount, CountsFromTheFirstUsedRowToTheLast) {
  auto empty = WorkbookFromRows({});
  EXPECT_EQ(empty->Sheet(0).UsedRowCount(), 1);

  auto book = WorkbookFromRows({{""}, {""}, {"p1"}, {"p2"}, {""}, {"p3"}});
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
  auto book = WorkbookFromRows({{"p1", "", "", 100.5, 1234.9, -5, "g", "h", "=F1*2"}});
  MemoryApplication app(*book);
  Worksheet& sheet = app.ActiveSheet();
  auto& memory = static_cast<MemorySheet&>(sheet);
  sheet.GetRange("G:G")->SetNumberFormatLocal("0.00");
  memory.SetColumnInfo(6, ColumnInfo{12, true, false, 0});

  sheet.GetRange("F:F")->Select();
  app.Selection()->Insert(InsertShift::ToRight);

  EXPECT_EQ(app.Selection()->Address(), "$F:$F");
  EXPECT_EQ(At(sheet, "F1"), Value());
  EXPECT_EQ(At(sheet, "G1"), Value(-5.0));
  EXPECT_EQ(At(sheet, "H1"), Value("g"));
  EXPECT_EQ(sheet.GetRange("J1")->GetFormula()[0], "=G1*2");
  EXPECT_EQ(At(sheet, "J1"), Value(-10.0));
  EXPECT_EQ(sheet.GetRange("H1")->GetNumberFormatLocal(), "0.00");
  EXPECT_EQ(memory.GetColumnInfo(7).width, 12);
  EXPECT_EQ(memory.GetColumnInfo(6), ColumnInfo{});
  ASSERT_EQ(memory.Changes().size(), 1u);
  EXPECT_EQ(memory.Changes()[0].kind, StructuralChange::Kind::InsertColumns);
  EXPECT_EQ(AbsoluteAddress(memory.Changes()[0].block), "$F:$F");
}

TEST(InsertRow, MovesRowsDownWithTheirTagsAndSelectsTheNewRow) {
  auto book = WorkbookFromRows({{"p1", 1.0}, {"p2", 2.0}, {"p3", "=B2+1"}});
  MemoryApplication app(*book);
  Worksheet& sheet = app.ActiveSheet();
  auto& memory = static_cast<MemorySheet&>(sheet);
  memory.SetRowTag(2, 77);
  sheet.GetRange("2:2")->Select();
  app.Selection()->Insert(InsertShift::Down);
  EXPECT_EQ(Column(sheet, "A", 1, 4), (std::vector<Value>{"p1", Value(), "p2", "p3"}));
  EXPECT_EQ(sheet.GetRange("B4")->GetFormula()[0], "=B3+1");
  EXPECT_EQ(At(sheet, "B4"), Value(3.0));
  EXPECT_EQ(memory.GetRowTag(2), 0u);
  EXPECT_EQ(memory.GetRowTag(3), 77u);
  EXPECT_EQ(app.Selection()->Address(), "$2:$2");
  EXPECT_EQ(sheet.UsedRowCount(), 4);
  ASSERT_EQ(memory.Changes().size(), 1u);
  EXPECT_EQ(memory.Changes()[0].kind, StructuralChange::Kind::InsertRows);
  EXPECT_EQ(AbsoluteAddress(memory.Changes()[0].block), "$2:$2");
}

TEST(Insert, FailsAndChangesNothingWhenDataWouldBePushedOffTheSheet) {
  auto book = WorkbookFromRows({{"p1"}});
  MemoryApplication app(*book);
  Worksheet& sheet = app.ActiveSheet();
  sheet.GetRange("A1048576")->SetValue(Value("last"));
  sheet.GetRange("XFD1")->SetValue(Value("right"));
  try {
    sheet.GetRange("5:5")->Insert(InsertShift::Down);
    FAIL() << "the row insert went through";
  } catch (const HostError& e) {
    EXPECT_EQ(e.operation(), "Insert");
    EXPECT_EQ(e.address(), "$5:$5");
  }
  EXPECT_THROW(sheet.GetRange("B:B")->Insert(InsertShift::ToRight), HostError);
  EXPECT_EQ(At(sheet, "A1048576"), Value("last"));
  EXPECT_EQ(At(sheet, "XFD1"), Value("right"));
  EXPECT_EQ(At(sheet, "A1"), Value("p1"));
  EXPECT_TRUE(static_cast<MemorySheet&>(sheet).Changes().empty());

  // Once the last row is empty again, the insert goes through.
  sheet.GetRange("A1048576")->ClearContents();
  sheet.GetRange("1:1")->Insert(InsertShift::Down);
  EXPECT_EQ(At(sheet, "A2"), Value("p1"));
}

TEST(Insert, OfAPartialBlockFailsCleanly) {
  auto book = WorkbookFromRows({{"p1"}});
  MemoryApplication app(*book);
  EXPECT_THROW(app.ActiveSheet().GetRange("A1:B2")->Insert(InsertShift::Down), HostError);
  EXPECT_EQ(At(app.ActiveSheet(), "A1"), Value("p1"));
}

SortOptions Ascending() {
  SortOptions options;
  options.header = SortHeader::Guess;
  return options;
}

TEST(Sort, OrdersNumbersThenTextsThenLogicalsThenErrorsThenEmptyCells) {
  // Column B holds the key, column A the row's original position.
  auto book = WorkbookFromRows({{1.0, "b"},     {2.0, 10.0},   {3.0, true},          {4.0, ""},
                                {5.0, "#N/A"},  {6.0, "A"},    {7.0, -3.0},          {8.0, "=\"\""},
                                {9.0, false},   {10.0, "中"},  {11.0, "文"},          {12.0, "#DIV/0!"},
                                {13.0, 10.0},   {14.0, "a"},   {15.0, "Z"}});
  MemoryApplication app(*book);
  Worksheet& sheet = app.ActiveSheet();
  sheet.GetRange("A1:B15")->Sort(*sheet.GetRange("B1"), Ascending());
  // Numbers by value (stable: 2 before 13); "" from a formula is a text and comes first among
  // them; case ignored and stable ("A" before "a"); Chinese in pinyin order after Latin letters.
  EXPECT_EQ(Column(sheet, "A", 1, 15), (std::vector<Value>{7.0, 2.0, 13.0, 8.0, 6.0, 14.0, 1.0, 15.0, 11.0, 10.0,
                                                          9.0, 3.0, 5.0, 12.0, 4.0}));
  EXPECT_EQ(sheet.GetRange("B4")->GetFormula()[0], "=\"\"");
}

TEST(Sort, TextsFollowTheChosenMethodAndCase) {
  struct Case {
    SortMethod method;
    SortCase match_case;
    std::vector<Value> order;
  };
  const Case kCases[] = {
      // ren, yi, zhong; "A" and "a" are equal and keep their order.
      {SortMethod::PinYin, SortCase::Ignore, {"A", "a", "人", "一", "中"}},
      {SortMethod::Stroke, SortCase::Ignore, {"A", "a", "一", "人", "中"}},  // 1, 2 and 4 strokes
      {SortMethod::PinYin, SortCase::Match, {"a", "A", "人", "一", "中"}},   // lower case first
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.method) * 10 + static_cast<int>(c.match_case));
    auto book = WorkbookFromRows({{"中"}, {"A"}, {"一"}, {"a"}, {"人"}});
    MemoryApplication app(*book);
    Worksheet& sheet = app.ActiveSheet();
    SortOptions options = Ascending();
    options.method = c.method;
    options.match_case = c.match_case;
    sheet.GetRange("A1:A5")->Sort(*sheet.GetRange("A1"), options);
    EXPECT_EQ(Column(sheet, "A", 1, 5), c.order);
  }
}

TEST(Sort, DescendingReversesEverythingButKeepsEmptyCellsLast) {
  auto book = WorkbookFromRows({{1.0, 5.0}, {2.0, ""}, {3.0, "x"}, {4.0, 7.0}});
  MemoryApplication app(*book);
  Worksheet& sheet = app.ActiveSheet();
  SortOptions options = Ascending();
  options.order = SortOrder::Descending;
  sheet.GetRange("A1:B4")->Sort(*sheet.GetRange("B1"), options);
  EXPECT_EQ(Column(sheet, "A", 1, 4), (std::vector<Value>{3.0, 4.0, 1.0, 2.0}));
}

TEST(Sort, MovesWholeRowsOfTheBlockAndLeavesColumnsOutsideIt) {
  auto book = WorkbookFromRows({{"p1", 30.0, "=B1*2", "stay1"}, {"p2", 10.0, "=B2*2", "stay2"}, {"p3", 20.0, "=B3*2", "stay3"}});
  MemoryApplication app(*book);
  Worksheet& sheet = app.ActiveSheet();
  sheet.GetRange("C2")->SetNumberFormatLocal("0.00");
  sheet.GetRange("A1:C3")->Sort(*sheet.GetRange("B1"), Ascending());
  EXPECT_EQ(Column(sheet, "A", 1, 3), (std::vector<Value>{"p2", "p3", "p1"}));
  EXPECT_EQ(Column(sheet, "C", 1, 3), (std::vector<Value>{20.0, 40.0, 60.0}));
  EXPECT_EQ(sheet.GetRange("C1")->GetFormula()[0], "=B1*2");
  EXPECT_EQ(sheet.GetRange("C1")->GetText(), "20.00");  // the format moved with its row
  EXPECT_EQ(Column(sheet, "D", 1, 3), (std::vector<Value>{"stay1", "stay2", "stay3"}));
  auto& memory = static_cast<MemorySheet&>(sheet);
  ASSERT_EQ(memory.Changes().size(), 1u);
  EXPECT_EQ(memory.Changes()[0].kind, StructuralChange::Kind::SortRows);
}

TEST(Sort, AKeyCellBelowAOneRowBlockSortsByItsColumnAndTheRowStays) {
  auto book = WorkbookFromRows({{"p1", 5.0}, {"p2", 1.0}});
  MemoryApplication app(*book);
  Worksheet& sheet = app.ActiveSheet();
  sheet.GetRange("A1:B1")->Sort(*sheet.GetRange("B2"), Ascending());
  EXPECT_EQ(Column(sheet, "A", 1, 2), (std::vector<Value>{"p1", "p2"}));
}

TEST(Sort, FailsForAKeyColumnOutsideTheBlockOrUnsupportedOptions) {
  auto book = WorkbookFromRows({{"p1", 5.0, 1.0}, {"p2", 1.0, 2.0}});
  MemoryApplication app(*book);
  Worksheet& sheet = app.ActiveSheet();
  try {
    sheet.GetRange("A1:B2")->Sort(*sheet.GetRange("C1"), Ascending());
    FAIL() << "the sort went through";
  } catch (const HostError& e) {
    EXPECT_STREQ(e.what(), "Sort $A$1:$B$2: the key column C lies outside the block");
  }
  SortOptions sideways = Ascending();
  sideways.orientation = SortOrientation::LeftToRight;
  EXPECT_THROW(sheet.GetRange("A1:B2")->Sort(*sheet.GetRange("B1"), sideways), HostError);
  EXPECT_EQ(Column(sheet, "A", 1, 2), (std::vector<Value>{"p1", "p2"}));
}

TEST(Sort, NeverGuessesAHeadingButKeepsOneWhenAskedTo) {
  auto book = WorkbookFromRows({{"Station"}, {30.0}, {10.0}});
  MemoryApplication app(*book);
  Worksheet& sheet = app.ActiveSheet();
  SortOptions with_heading = Ascending();
  with_heading.header = SortHeader::Yes;
  sheet.GetRange("A1:A3")->Sort(*sheet.GetRange("A1"), with_heading);
  EXPECT_EQ(Column(sheet, "A", 1, 3), (std::vector<Value>{"Station", 10.0, 30.0}));
  sheet.GetRange("A1:A3")->Sort(*sheet.GetRange("A1"), Ascending());
  EXPECT_EQ(Column(sheet, "A", 1, 3), (std::vector<Value>{10.0, 30.0, "Station"}));
}

TEST(Sort, ComputesEachKeyFormulaOnce) {
  class Counted : public FunctionProvider {
   public:
    bool Has(std::string_view name) const override { return name == "COUNTED"; }
    Value Call(std::string_view, std::vector<FormulaArgument>& args, Application&) override {
      ++calls;
      return args[0].value;
    }
    int calls = 0;
  } counted;
  std::vector<std::vector<Value>> rows;
  for (int i = 0; i < 200; ++i) rows.push_back({static_cast<double>((i * 37) % 200), "=COUNTED(A" + std::to_string(i + 1) + ")"});
  auto book = WorkbookFromRows(rows);
  book->SetFunctionProvider(&counted);
  MemoryApplication app(*book);
  Worksheet& sheet = app.ActiveSheet();
  sheet.GetRange("A1:B200")->Sort(*sheet.GetRange("B1"), Ascending());
  EXPECT_EQ(counted.calls, 200);
  EXPECT_EQ(At(sheet, "A1"), Value(0.0));
  EXPECT_EQ(At(sheet, "A200"), Value(199.0));
}

TEST(Sort, AfterwardsRowLocalFormulasStillShowTheirOwnRowsResult) {
  auto book = WorkbookFromRows({{"", "", "", 1.0, 1244.9}, {"", "", "", 2.0, 1234.9}, {"", "", "", 3.0, "x"}});
  MemoryApplication app(*book);
  Worksheet& sheet = app.ActiveSheet();
  for (int i = 1; i <= 3; ++i) {
    const std::string r = std::to_string(i);
    sheet.GetRange("F" + r)->SetValue(Value("=IF(E" + r + "=\"\",\"\",ROUND(E" + r + "/10,0)*10)"));
  }
  sheet.GetRange("A1:H3")->Sort(*sheet.GetRange("F1"), Ascending());
  EXPECT_EQ(Column(sheet, "D", 1, 3), (std::vector<Value>{2.0, 1.0, 3.0}));
  EXPECT_EQ(Column(sheet, "F", 1, 3), (std::vector<Value>{1230.0, 1240.0, CellError::Value}));
}

TEST(Sort, AFormulaReadingAnotherRowIsComputedAfreshAndSoAreTheFormulasReadingIt) {
  // C reads B of the row above; D reads C of its own row.
  auto book = WorkbookFromRows({{3.0, 30.0, "", ""}, {1.0, 10.0, "=B1", "=C2+1"}, {2.0, 20.0, "=B2", "=C3+1"}});
  MemoryApplication app(*book);
  Worksheet& sheet = app.ActiveSheet();
  EXPECT_EQ(Column(sheet, "D", 2, 3), (std::vector<Value>{31.0, 11.0}));
  sheet.GetRange("A1:D3")->Sort(*sheet.GetRange("A1"), Ascending());
  EXPECT_EQ(Column(sheet, "B", 1, 3), (std::vector<Value>{10.0, 20.0, 30.0}));
  // Row 1 now holds the old row 2, whose formula read the row above it: off the sheet.
  EXPECT_EQ(Column(sheet, "D", 1, 3), (std::vector<Value>{CellError::Ref, 11.0, Value()}));
}

TEST(InsertRow, AFormulaThatDependsOnItsPositionIsComputedAfresh) {
  class Where : public FunctionProvider {
   public:
    bool Has(std::string_view name) const override { return name == "WHERE"; }
    Value Call(std::string_view, std::vector<FormulaArgument>&, Application& app) override {
      return app.Caller()->Address();
    }
  } where;
  auto book = WorkbookFromRows({{"=WHERE()", "=A1&\"!\""}});
  book->SetFunctionProvider(&where);
  MemoryApplication app(*book);
  Worksheet& sheet = app.ActiveSheet();
  EXPECT_EQ(At(sheet, "B1"), Value("$A$1!"));
  sheet.GetRange("1:1")->Insert(InsertShift::Down);
  EXPECT_EQ(At(sheet, "B2"), Value("$A$2!"));
}

TEST(ReadText, ShowsTheValueWithTheCellsNumberFormat) {
  auto book = WorkbookFromRows({{1240.0, 12.3456, 0.125, "abc", true}});
  MemoryApplication app(*book);
  Worksheet& sheet = app.ActiveSheet();
  EXPECT_EQ(sheet.GetRange("A1")->GetText(), "1240");
  sheet.GetRange("B1")->SetNumberFormatLocal("0.000");
  EXPECT_EQ(sheet.GetRange("B1")->GetText(), "12.346");
  sheet.GetRange("C1")->SetNumberFormatLocal("0%");
  EXPECT_EQ(sheet.GetRange("C1")->GetText(), "13%");
  EXPECT_EQ(sheet.GetRange("D1")->GetText(), "abc");
  EXPECT_EQ(sheet.GetRange("E1")->GetText(), "TRUE");
}

TEST(ColumnFormats, ApplyToTheColumnsCellsNowAndLaterAndSurviveClearContents) {
  auto book = WorkbookFromRows({{"", "", "", "", "", "", "", "h", 0.0, 0.0, "1,2"}});
  MemoryApplication app(*book);
  Worksheet& sheet = app.ActiveSheet();
  auto& memory = static_cast<MemorySheet&>(sheet);
  sheet.GetRange(layout::kCommandColumn)->SetNumberFormatLocal("@");
  auto columns = sheet.GetRange(layout::kOutputColumns);
  columns->SetFontSize(9);
  columns->SetFontColor(-10477568);
  sheet.GetRange(layout::kHiddenColumns)->SetColumnsHidden(true);

  sheet.GetRange("K5")->SetValue(Value("12.5"));
  EXPECT_EQ(At(sheet, "K5"), Value("12.5"));
  const CellStyle& style = book->Style(memory.GetCell({1, 12}).style);
  EXPECT_EQ(style.font_size, 9);
  EXPECT_EQ(style.font_color, -10477568);
  EXPECT_TRUE(memory.GetColumnInfo(9).hidden);
  EXPECT_TRUE(memory.GetColumnInfo(10).hidden);
  EXPECT_FALSE(memory.GetColumnInfo(11).hidden);

  sheet.GetRange("B2")->SetNumberFormatLocal("0.00");
  sheet.GetRange("B2")->SetValue(Value(3.0));
  sheet.GetRange(layout::kOutputBlock)->ClearContents();
  sheet.GetRange("A1:C3")->ClearContents();
  EXPECT_EQ(At(sheet, "K5"), Value());
  EXPECT_EQ(At(sheet, "H1"), Value());
  EXPECT_EQ(sheet.GetRange("B2")->GetNumberFormatLocal(), "0.00");
  EXPECT_EQ(sheet.GetRange("K5")->GetNumberFormatLocal(), "@");
  sheet.GetRange("K1")->SetValue(Value("0"));
  EXPECT_EQ(At(sheet, "K1"), Value("0"));
}

TEST(ColumnFormats, FontSizeOutsideTheHostsRangeFails) {
  auto book = WorkbookFromRows({});
  MemoryApplication app(*book);
  EXPECT_THROW(app.ActiveSheet().GetRange("I:P")->SetFontSize(0), HostError);
  EXPECT_THROW(app.ActiveSheet().GetRange("I:P")->SetFontSize(500), HostError);
}

TEST(AutoFit, WidensEachColumnToItsLongestDisplayedText) {
  auto book = WorkbookFromRows({{"ab", "-text j MC 0,0 2.5 K1+230", "中文中文"}, {"abcd", "", ""}});
  MemoryApplication app(*book);
  Worksheet& sheet = app.ActiveSheet();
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

TEST(Application, TheActiveSheetMustBeAWorksheet) {
  MemoryWorkbook book;
  MemoryApplication app(book);
  EXPECT_THROW(app.ActiveSheet(), HostError);
  book.AddSheet("Chart1", MemorySheet::Kind::Other);
  book.AddSheet("Data");
  try {
    app.ActiveSheet();
    FAIL() << "a chart sheet was taken as a worksheet";
  } catch (const HostError& e) {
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
  auto book = WorkbookFromRows({});
  MemoryApplication app(*book);
  for (std::string_view address : {"A0", "F", "XFE1", "A1048577", "", "A1:"}) {
    SCOPED_TRACE(address);
    try {
      app.ActiveSheet().GetRange(address);
      FAIL() << "accepted";
    } catch (const HostError& e) {
      EXPECT_EQ(e.operation(), "Range");
      EXPECT_EQ(e.address(), address);
    }
  }
  try {
    app.ActiveSheet().GetRange("A1\nB2");
    FAIL() << "accepted";
  } catch (const HostError& e) {
    EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);  // one line for the command line
  }
  EXPECT_EQ(app.ActiveSheet().GetRange("b3:c5")->Address(), "$B$3:$C$5");
  EXPECT_EQ(app.ActiveSheet().GetRange("A1:H900")->RowCount(), 900);
  EXPECT_EQ(app.ActiveSheet().GetRange("I:P")->ColumnCount(), 8);
}

TEST(Range, AValueForTheWholeSheetIsRefusedButEmptyingItIsQuick) {
  auto book = WorkbookFromRows({{"p1"}});
  MemoryApplication app(*book);
  auto everything = app.ActiveSheet().GetRange("A:XFD");
  EXPECT_THROW(everything->SetValue(Value(1.0)), HostError);
  EXPECT_EQ(At(app.ActiveSheet(), "A1"), Value("p1"));
  everything->SetValue(Value());
  EXPECT_EQ(At(app.ActiveSheet(), "A1"), Value());
}

TEST(LowerLevelAccess, ShowsWritersEveryUsedCellOfARowWithItsFormulaAndStyle) {
  auto book = WorkbookFromRows({{"p1", "", 2.0, "=C1*2"}});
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
      EXPECT_EQ(content.value, Value(4.0));
    }
    if (column == 6) {
      EXPECT_EQ(content.style, bold);
    }
  });
  EXPECT_EQ(columns, (std::vector<int32_t>{1, 3, 4, 6}));
  EXPECT_THROW(sheet.SetCellValue({0, 1}, 1.0), HostError);
  EXPECT_THROW(sheet.SetCellStyle({1, 1}, 999), HostError);
}


// ---------------------------------------------------------------------------------------------
// Formulas entered over a block at once

// WHERE() gives the address of the calling range.
class CallerAddress : public FunctionProvider {
 public:
  bool Has(std::string_view name) const override { return name == "WHERE"; }
  Value Call(std::string_view, std::vector<FormulaArgument>&, Application& app) override {
    ++calls;
    return app.Caller()->Address();
  }
  int calls = 0;
};

// Every cell of `block` on the sheet, row by row.
std::vector<Value> Cells(MemorySheet& sheet, const Block& block) {
  std::vector<Value> values;
  for (int32_t r = block.first.row; r <= block.last.row; ++r) {
    for (int32_t c = block.first.column; c <= block.last.column; ++c) values.push_back(sheet.GetCellValue({r, c}));
  }
  return values;
}

const Block kB3C5{{3, 2}, {5, 3}};

TEST(ArrayFormula, ItsCallerIsTheWholeBlockAndItsValueFillsEveryCell) {
  CallerAddress where;
  MemoryWorkbook book;
  book.SetFunctionProvider(&where);
  MemorySheet& sheet = book.AddSheet("Sheet1");
  sheet.TypeInto({1, 4}, "=C5&\"!\"");
  sheet.SetArrayFormula(kB3C5, "=WHERE()", Value("stale"));
  // A cell that reads the block before anything else computed it sees the formula's value.
  EXPECT_EQ(sheet.GetCellValue({1, 4}), Value("$B$3:$C$5!"));
  EXPECT_EQ(Cells(sheet, kB3C5), std::vector<Value>(6, Value("$B$3:$C$5")));
  EXPECT_EQ(where.calls, 1);
  EXPECT_EQ(sheet.ArrayBlockAt({3, 2}), kB3C5);
  EXPECT_EQ(sheet.ArrayBlockAt({4, 3}), std::nullopt);
  EXPECT_EQ(sheet.GetCell({4, 3}).formula, std::nullopt);  // writers give the other cells as values
  MemoryApplication app(book);
  EXPECT_EQ(app.ActiveSheet().GetRange("C4")->GetFormula(), std::vector<std::string>{"=WHERE()"});
  sheet.RecalculateAll();
  EXPECT_EQ(where.calls, 2);
  EXPECT_EQ(Cells(sheet, kB3C5), std::vector<Value>(6, Value("$B$3:$C$5")));
}

TEST(ArrayFormula, ThatReadsItsOwnBlockGivesRefInEveryCell) {
  MemoryWorkbook book;
  MemorySheet& sheet = book.AddSheet("Sheet1");
  sheet.SetArrayFormula(kB3C5, "=SUM(B3:C5)+1");
  sheet.SetArrayFormula({{7, 1}, {7, 2}}, "=SUM(A1:A2)*2");
  sheet.SetCellValue({1, 1}, 4.0);
  EXPECT_EQ(Cells(sheet, kB3C5), std::vector<Value>(6, Value(CellError::Ref)));
  EXPECT_EQ(Cells(sheet, {{7, 1}, {7, 2}}), (std::vector<Value>{8.0, 8.0}));
  // A change of what it reads shows in the whole block.
  sheet.SetCellValue({2, 1}, 1.0);
  EXPECT_EQ(sheet.GetCellValue({7, 2}), Value(10.0));
}

TEST(ArrayFormula, MovesWithInsertedRowsAndColumnsAndTheCallerWithIt) {
  const struct {
    std::string_view insert;
    Block block;  // where the block is afterwards
  } kSteps[] = {
      {"1:1", {{4, 2}, {6, 3}}},   {"A:A", {{4, 3}, {6, 4}}}, {"7:8", {{4, 3}, {6, 4}}},
      {"E:E", {{4, 3}, {6, 4}}},   {"2:3", {{6, 3}, {8, 4}}}, {"C:D", {{6, 5}, {8, 6}}},
  };
  CallerAddress where;
  MemoryWorkbook book;
  book.SetFunctionProvider(&where);
  MemorySheet& sheet = book.AddSheet("Sheet1");
  sheet.SetArrayFormula(kB3C5, "=WHERE()");
  MemoryApplication app(book);
  for (const auto& step : kSteps) {
    SCOPED_TRACE(step.insert);
    app.ActiveSheet().GetRange(step.insert)->Insert(InsertShift::Down);
    ASSERT_EQ(sheet.ArrayBlockAt(step.block.first), step.block);
    EXPECT_EQ(Cells(sheet, step.block), std::vector<Value>(6, Value(AbsoluteAddress(step.block))));
    // The cells next to the block hold nothing.
    EXPECT_EQ(sheet.GetCellValue({step.block.last.row + 1, step.block.first.column}), Value());
    EXPECT_EQ(sheet.GetCellValue({step.block.first.row, step.block.last.column + 1}), Value());
  }
}

TEST(ArrayFormula, AnInsertThroughTheBlockFailsAndChangesNothing) {
  MemoryWorkbook book;
  MemorySheet& sheet = book.AddSheet("Sheet1");
  sheet.SetArrayFormula(kB3C5, "=1+1");
  MemoryApplication app(book);
  for (std::string_view inside : {"4:4", "5:6", "C:C", "C:D"}) {
    SCOPED_TRACE(inside);
    EXPECT_THROW(app.ActiveSheet().GetRange(inside)->Insert(InsertShift::Down), HostError);
    EXPECT_EQ(sheet.ArrayBlockAt({3, 2}), kB3C5);
    EXPECT_EQ(Cells(sheet, kB3C5), std::vector<Value>(6, Value(2.0)));
  }
}

TEST(ArrayFormula, OneRowGoesWithItsRowInASort) {
  CallerAddress where;
  auto book = WorkbookFromRows({{3.0}, {1.0, "b2", "c2"}, {2.0, "b3", "c3"}});
  book->SetFunctionProvider(&where);
  MemorySheet& sheet = book->Sheet(0);
  sheet.SetArrayFormula({{1, 2}, {1, 3}}, "=WHERE()");
  MemoryApplication app(*book);
  Worksheet& ws = app.ActiveSheet();
  ws.GetRange("A1:C3")->Sort(*ws.GetRange("A1"), SortOptions{});
  EXPECT_EQ(sheet.ArrayBlockAt({1, 2}), std::nullopt);
  EXPECT_EQ(sheet.ArrayBlockAt({3, 2}), (Block{{3, 2}, {3, 3}}));
  EXPECT_EQ(Cells(sheet, {{1, 1}, {3, 3}}),
            (std::vector<Value>{1.0, "b2", "c2", 2.0, "b3", "c3", 3.0, "$B$3:$C$3", "$B$3:$C$3"}));
  // The cell the block left is a plain cell again.
  ws.GetRange("C1")->SetValue(Value(5.0));
  EXPECT_EQ(sheet.GetCellValue({3, 3}), Value("$B$3:$C$3"));
}

TEST(ArrayFormula, ASortThatWouldTearTheBlockApartFailsAndChangesNothing) {
  const struct {
    std::string_view sorted;
    Block array;
    bool fails;
  } kCases[] = {
      {"A1:C3", {{1, 2}, {2, 3}}, true},   // two rows
      {"A1:B3", {{1, 2}, {1, 3}}, true},   // the block reaches beyond the sorted columns
      {"A2:C3", {{1, 2}, {2, 2}}, true},   // its lower row sorts, its upper does not
      {"A1:A3", {{1, 2}, {2, 3}}, false},  // beside the sorted columns
      {"A2:C3", {{1, 2}, {1, 3}}, false},  // above the sorted rows
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.sorted);
    auto book = WorkbookFromRows({{3.0}, {1.0}, {2.0}});
    MemorySheet& sheet = book->Sheet(0);
    sheet.SetArrayFormula(c.array, "=7");
    MemoryApplication app(*book);
    Worksheet& ws = app.ActiveSheet();
    if (c.fails) {
      EXPECT_THROW(ws.GetRange(c.sorted)->Sort(*ws.GetRange("A1"), SortOptions{}), HostError);
      EXPECT_EQ(Column(ws, "A", 1, 3), (std::vector<Value>{3.0, 1.0, 2.0}));
    } else {
      ws.GetRange(c.sorted)->Sort(*ws.GetRange("A1"), SortOptions{});
    }
    EXPECT_EQ(sheet.ArrayBlockAt(c.array.first), c.array);
    EXPECT_EQ(Cells(sheet, c.array), std::vector<Value>(static_cast<size_t>(c.array.Rows() * c.array.Columns()), 7.0));
  }
}

TEST(ArrayFormula, AWriteOverPartOfTheBlockFailsAndOverAllOfItMakesPlainCells) {
  const struct {
    std::string_view what;
    std::function<void(Worksheet&, MemorySheet&)> write;
    bool fails;
    std::vector<Value> after;         // B3:C5
    std::vector<Value> after_change;  // B3:C5 once A1 changed from 1 to 10
  } kCases[] = {
      {"a value into one cell", [](Worksheet& ws, MemorySheet&) { ws.GetRange("C4")->SetValue(Value(1.0)); }, true, {}, {}},
      {"a value into the top-left cell", [](Worksheet& ws, MemorySheet&) { ws.GetRange("B3")->SetValue(Value(1.0)); },
       true, {}, {}},
      {"clearing a row of it", [](Worksheet& ws, MemorySheet&) { ws.GetRange("A4:D4")->ClearContents(); }, true, {}, {}},
      {"a copied value into one cell",
       [](Worksheet& ws, MemorySheet&) { ws.GetRange("C5")->SetValueFrom(*ws.GetRange("A1")); }, true, {}, {}},
      {"clearing the block", [](Worksheet& ws, MemorySheet&) { ws.GetRange("B3:C5")->ClearContents(); }, false,
       std::vector<Value>(6), std::vector<Value>(6)},
      {"a value over more than the block", [](Worksheet& ws, MemorySheet&) { ws.GetRange("A1:D9")->SetValue(Value(4.0)); },
       false, std::vector<Value>(6, 4.0), std::vector<Value>(6, 4.0)},
      {"clearing whole columns", [](Worksheet& ws, MemorySheet&) { ws.GetRange("B:C")->ClearContents(); }, false,
       std::vector<Value>(6), std::vector<Value>(6)},
      {"a stored value into the top-left cell", [](Worksheet&, MemorySheet& s) { s.SetCellValue({3, 2}, 9.0); }, false,
       {9.0, 2.0, 2.0, 2.0, 2.0, 2.0}, {9.0, 2.0, 2.0, 2.0, 2.0, 2.0}},
      {"a formula into another cell", [](Worksheet&, MemorySheet& s) { s.SetCellFormula({5, 3}, "=A1*3"); }, false,
       {2.0, 2.0, 2.0, 2.0, 2.0, 3.0}, {11.0, 2.0, 2.0, 2.0, 2.0, 30.0}},
      {"typed input into another cell", [](Worksheet&, MemorySheet& s) { s.TypeInto({4, 2}, "x"); }, false,
       {2.0, 2.0, "x", 2.0, 2.0, 2.0}, {11.0, 2.0, "x", 2.0, 2.0, 2.0}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    auto book = WorkbookFromRows({{1.0}});
    MemorySheet& sheet = book->Sheet(0);
    sheet.SetArrayFormula(kB3C5, "=A1+1");
    EXPECT_EQ(sheet.GetCellValue({5, 3}), Value(2.0));
    MemoryApplication app(*book);
    if (c.fails) {
      EXPECT_THROW(c.write(app.ActiveSheet(), sheet), HostError);
      EXPECT_EQ(sheet.ArrayBlockAt({3, 2}), kB3C5);
      EXPECT_EQ(Cells(sheet, kB3C5), std::vector<Value>(6, 2.0));
      continue;
    }
    c.write(app.ActiveSheet(), sheet);
    EXPECT_EQ(sheet.ArrayBlockAt({3, 2}), std::nullopt);
    EXPECT_EQ(Cells(sheet, kB3C5), c.after);
    // What is left are plain cells: a change of A1 reaches only the formulas of their own.
    sheet.SetCellValue({1, 1}, 10.0);
    EXPECT_EQ(Cells(sheet, kB3C5), c.after_change);
  }
}

TEST(ArrayFormula, TheOtherCellsShowTheFilesValuesUntilTheFormulaIsComputed) {
  // A function nobody provides: the formula keeps the file's values, in every cell.
  MemoryWorkbook book;
  MemorySheet& sheet = book.AddSheet("Sheet1");
  sheet.SetArrayFormula({{1, 1}, {2, 1}}, "=NOBODY()", Value(5.0));
  sheet.SetCellValue({2, 1}, 6.0);
  EXPECT_EQ(sheet.ArrayBlockAt({1, 1}), (Block{{1, 1}, {2, 1}}));
  EXPECT_EQ(Cells(sheet, {{1, 1}, {2, 1}}), (std::vector<Value>{5.0, 6.0}));
  sheet.RecalculateAll();
  EXPECT_EQ(Cells(sheet, {{1, 1}, {2, 1}}), (std::vector<Value>{5.0, 6.0}));
  // Another array formula over it takes its place.
  sheet.SetArrayFormula({{2, 1}, {2, 2}}, "=3");
  EXPECT_EQ(sheet.ArrayBlockAt({1, 1}), std::nullopt);
  EXPECT_EQ(Cells(sheet, {{1, 1}, {2, 2}}), (std::vector<Value>{5.0, Value(), 3.0, 3.0}));
}

}  // namespace
}  // namespace lumbrel::host
