// Sorting rows of the in-memory workbook, as the host's Range.Sort does.
#include "workbook/memory_workbook.h"

#include <gtest/gtest.h>

#include <functional>

#include "host/host_error.h"
#include "testbed/workbook_fixtures.h"

namespace lumbrel::workbook {
namespace {

host::SortOptions Ascending() {
  host::SortOptions options;
  options.header = host::SortHeader::Guess;
  return options;
}

TEST(Sort, OrdersNumbersThenTextsThenLogicalsThenErrorsThenEmptyCells) {
  // Column B holds the key, column A the row's original position.
  auto book = testbed::WorkbookFromRows({{1.0, "b"},     {2.0, 10.0},   {3.0, true},          {4.0, ""},
                                {5.0, "#N/A"},  {6.0, "A"},    {7.0, -3.0},          {8.0, "=\"\""},
                                {9.0, false},   {10.0, "中"},  {11.0, "文"},          {12.0, "#DIV/0!"},
                                {13.0, 10.0},   {14.0, "a"},   {15.0, "Z"}});
  MemoryApplication app(*book);
  host::Worksheet& sheet = app.ActiveSheet();
  sheet.GetRange("A1:B15")->Sort(*sheet.GetRange("B1"), Ascending());
  // Numbers by value (stable: 2 before 13); "" from a formula is a text and comes first among
  // them; case ignored and stable ("A" before "a"); Chinese in pinyin order after Latin letters.
  EXPECT_EQ(testbed::ColumnValues(sheet, "A", 1, 15), (std::vector<host::Value>{7.0, 2.0, 13.0, 8.0, 6.0, 14.0, 1.0, 15.0, 11.0, 10.0,
                                                          9.0, 3.0, 5.0, 12.0, 4.0}));
  EXPECT_EQ(sheet.GetRange("B4")->GetFormula()[0], "=\"\"");
}

TEST(Sort, TextsFollowTheChosenMethodAndCase) {
  struct Case {
    host::SortMethod method;
    host::SortCase match_case;
    std::vector<host::Value> order;
  };
  const Case kCases[] = {
      // ren, yi, zhong; "A" and "a" are equal and keep their order.
      {host::SortMethod::PinYin, host::SortCase::Ignore, {"A", "a", "人", "一", "中"}},
      {host::SortMethod::Stroke, host::SortCase::Ignore, {"A", "a", "一", "人", "中"}},  // 1, 2 and 4 strokes
      {host::SortMethod::PinYin, host::SortCase::Match, {"a", "A", "人", "一", "中"}},   // lower case first
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.method) * 10 + static_cast<int>(c.match_case));
    auto book = testbed::WorkbookFromRows({{"中"}, {"A"}, {"一"}, {"a"}, {"人"}});
    MemoryApplication app(*book);
    host::Worksheet& sheet = app.ActiveSheet();
    host::SortOptions options = Ascending();
    options.method = c.method;
    options.match_case = c.match_case;
    sheet.GetRange("A1:A5")->Sort(*sheet.GetRange("A1"), options);
    EXPECT_EQ(testbed::ColumnValues(sheet, "A", 1, 5), c.order);
  }
}

TEST(Sort, ChineseGoesByPinyinWithTheReadingsOfTheCommonCharactersTable) {
  // Character by character, by syllable, tone and strokes. 长 stands under chang (not zhang),
  // 厦 under xia (not sha) and 曾 under zeng (not ceng), the readings of GB 2312's table; 重 under
  // zhong, in 重庆 too. 阿 and 啊 share ā: 阿 has fewer strokes.
  const std::vector<host::Value> kOrder = {"阿", "啊", "爱",   "层", "长", "长沙", "厂", "车", "沙", "西",
                                     "厦", "厦门", "先", "曾", "张", "中",   "重", "重庆", "周"};
  std::vector<std::vector<host::Value>> rows;
  for (size_t k = 0; k < kOrder.size(); ++k) rows.push_back({kOrder[(k * 7) % kOrder.size()]});  // shuffled
  auto book = testbed::WorkbookFromRows(rows);
  MemoryApplication app(*book);
  host::Worksheet& sheet = app.ActiveSheet();
  sheet.GetRange("A1:A19")->Sort(*sheet.GetRange("A1"), Ascending());
  EXPECT_EQ(testbed::ColumnValues(sheet, "A", 1, 19), kOrder);
}

TEST(Sort, DescendingReversesEverythingButKeepsEmptyCellsLast) {
  auto book = testbed::WorkbookFromRows({{1.0, 5.0}, {2.0, ""}, {3.0, "x"}, {4.0, 7.0}});
  MemoryApplication app(*book);
  host::Worksheet& sheet = app.ActiveSheet();
  host::SortOptions options = Ascending();
  options.order = host::SortOrder::Descending;
  sheet.GetRange("A1:B4")->Sort(*sheet.GetRange("B1"), options);
  EXPECT_EQ(testbed::ColumnValues(sheet, "A", 1, 4), (std::vector<host::Value>{3.0, 4.0, 1.0, 2.0}));
}

TEST(Sort, MovesWholeRowsOfTheBlockAndLeavesColumnsOutsideIt) {
  auto book = testbed::WorkbookFromRows({{"p1", 30.0, "=B1*2", "stay1"}, {"p2", 10.0, "=B2*2", "stay2"}, {"p3", 20.0, "=B3*2", "stay3"}});
  MemoryApplication app(*book);
  host::Worksheet& sheet = app.ActiveSheet();
  sheet.GetRange("C2")->SetNumberFormatLocal("0.00");
  sheet.GetRange("A1:C3")->Sort(*sheet.GetRange("B1"), Ascending());
  EXPECT_EQ(testbed::ColumnValues(sheet, "A", 1, 3), (std::vector<host::Value>{"p2", "p3", "p1"}));
  EXPECT_EQ(testbed::ColumnValues(sheet, "C", 1, 3), (std::vector<host::Value>{20.0, 40.0, 60.0}));
  EXPECT_EQ(sheet.GetRange("C1")->GetFormula()[0], "=B1*2");
  EXPECT_EQ(sheet.GetRange("C1")->GetText(), "20.00");  // the format moved with its row
  EXPECT_EQ(testbed::ColumnValues(sheet, "D", 1, 3), (std::vector<host::Value>{"stay1", "stay2", "stay3"}));
  auto& memory = static_cast<MemorySheet&>(sheet);
  ASSERT_EQ(memory.Changes().size(), 1u);
  EXPECT_EQ(memory.Changes()[0].kind, StructuralChange::Kind::SortRows);
}

TEST(Sort, AKeyCellBelowAOneRowBlockSortsByItsColumnAndTheRowStays) {
  auto book = testbed::WorkbookFromRows({{"p1", 5.0}, {"p2", 1.0}});
  MemoryApplication app(*book);
  host::Worksheet& sheet = app.ActiveSheet();
  sheet.GetRange("A1:B1")->Sort(*sheet.GetRange("B2"), Ascending());
  EXPECT_EQ(testbed::ColumnValues(sheet, "A", 1, 2), (std::vector<host::Value>{"p1", "p2"}));
}

TEST(Sort, FailsForAKeyColumnOutsideTheBlockOrUnsupportedOptions) {
  auto book = testbed::WorkbookFromRows({{"p1", 5.0, 1.0}, {"p2", 1.0, 2.0}});
  MemoryApplication app(*book);
  host::Worksheet& sheet = app.ActiveSheet();
  try {
    sheet.GetRange("A1:B2")->Sort(*sheet.GetRange("C1"), Ascending());
    FAIL() << "the sort went through";
  } catch (const host::HostError& e) {
    EXPECT_STREQ(e.what(), "Sort $A$1:$B$2: the key column C lies outside the block");
  }
  host::SortOptions sideways = Ascending();
  sideways.orientation = host::SortOrientation::LeftToRight;
  EXPECT_THROW(sheet.GetRange("A1:B2")->Sort(*sheet.GetRange("B1"), sideways), host::HostError);
  EXPECT_EQ(testbed::ColumnValues(sheet, "A", 1, 2), (std::vector<host::Value>{"p1", "p2"}));
}

TEST(Sort, NeverGuessesAHeadingButKeepsOneWhenAskedTo) {
  auto book = testbed::WorkbookFromRows({{"Station"}, {30.0}, {10.0}});
  MemoryApplication app(*book);
  host::Worksheet& sheet = app.ActiveSheet();
  host::SortOptions with_heading = Ascending();
  with_heading.header = host::SortHeader::Yes;
  sheet.GetRange("A1:A3")->Sort(*sheet.GetRange("A1"), with_heading);
  EXPECT_EQ(testbed::ColumnValues(sheet, "A", 1, 3), (std::vector<host::Value>{"Station", 10.0, 30.0}));
  sheet.GetRange("A1:A3")->Sort(*sheet.GetRange("A1"), Ascending());
  EXPECT_EQ(testbed::ColumnValues(sheet, "A", 1, 3), (std::vector<host::Value>{10.0, 30.0, "Station"}));
}

TEST(Sort, ComputesEachKeyFormulaOnce) {
  class Counted : public host::FunctionProvider {
   public:
    bool Has(std::string_view name) const override { return name == "COUNTED"; }
    host::Value Call(std::string_view, std::vector<host::FormulaArgument>& args, host::Application&) override {
      ++calls;
      return args[0].value;
    }
    int calls = 0;
  } counted;
  std::vector<std::vector<host::Value>> rows;
  for (int i = 0; i < 200; ++i) rows.push_back({static_cast<double>((i * 37) % 200), "=COUNTED(A" + std::to_string(i + 1) + ")"});
  auto book = testbed::WorkbookFromRows(rows);
  book->SetFunctionProvider(&counted);
  MemoryApplication app(*book);
  host::Worksheet& sheet = app.ActiveSheet();
  sheet.GetRange("A1:B200")->Sort(*sheet.GetRange("B1"), Ascending());
  EXPECT_EQ(counted.calls, 200);
  EXPECT_EQ(testbed::CellValue(sheet, "A1"), host::Value(0.0));
  EXPECT_EQ(testbed::CellValue(sheet, "A200"), host::Value(199.0));
}

TEST(Sort, AfterwardsRowLocalFormulasStillShowTheirOwnRowsResult) {
  auto book = testbed::WorkbookFromRows({{"", "", "", 1.0, 1244.9}, {"", "", "", 2.0, 1234.9}, {"", "", "", 3.0, "x"}});
  MemoryApplication app(*book);
  host::Worksheet& sheet = app.ActiveSheet();
  for (int i = 1; i <= 3; ++i) {
    const std::string r = std::to_string(i);
    sheet.GetRange("F" + r)->SetValue(host::Value("=IF(E" + r + "=\"\",\"\",ROUND(E" + r + "/10,0)*10)"));
  }
  sheet.GetRange("A1:H3")->Sort(*sheet.GetRange("F1"), Ascending());
  EXPECT_EQ(testbed::ColumnValues(sheet, "D", 1, 3), (std::vector<host::Value>{2.0, 1.0, 3.0}));
  EXPECT_EQ(testbed::ColumnValues(sheet, "F", 1, 3), (std::vector<host::Value>{1230.0, 1240.0, host::CellError::Value}));
}

TEST(Sort, AFormulaReadingAnotherRowIsComputedAfreshAndSoAreTheFormulasReadingIt) {
  // C reads B of the row above; D reads C of its own row.
  auto book = testbed::WorkbookFromRows({{3.0, 30.0, "", ""}, {1.0, 10.0, "=B1", "=C2+1"}, {2.0, 20.0, "=B2", "=C3+1"}});
  MemoryApplication app(*book);
  host::Worksheet& sheet = app.ActiveSheet();
  EXPECT_EQ(testbed::ColumnValues(sheet, "D", 2, 3), (std::vector<host::Value>{31.0, 11.0}));
  sheet.GetRange("A1:D3")->Sort(*sheet.GetRange("A1"), Ascending());
  EXPECT_EQ(testbed::ColumnValues(sheet, "B", 1, 3), (std::vector<host::Value>{10.0, 20.0, 30.0}));
  // Row 1 now holds the old row 2, whose formula read the row above it: off the sheet.
  EXPECT_EQ(testbed::ColumnValues(sheet, "D", 1, 3), (std::vector<host::Value>{host::CellError::Ref, 11.0, host::Value()}));
}

}  // namespace
}  // namespace lumbrel::workbook
