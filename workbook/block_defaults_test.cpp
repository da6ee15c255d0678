// The block operations of the host, each run twice: as the in-memory workbook answers it, and as
// its default made of per-cell operations does. Both must leave the same sheet.
#include "host/host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/formula_references.h"
#include "host/host_error.h"
#include "workbook/memory_workbook.h"
#include "testbed/workbook_fixtures.h"

namespace lumbrel::workbook {
namespace {

class BlockOperations : public ::testing::TestWithParam<testbed::CellAccess> {
 protected:
  // The sheet of `book` as the parameter reaches it.
  host::Worksheet& Sheet(MemoryWorkbook& book) {
    MemorySheet& memory = book.Sheet(0);
    if (GetParam() == testbed::CellAccess::Blocks) return memory;
    wrapped_ = std::make_unique<testbed::CellByCellSheet>(memory, GetParam());
    return *wrapped_;
  }

 private:
  std::unique_ptr<testbed::CellByCellSheet> wrapped_;
};

INSTANTIATE_TEST_SUITE_P(BothWays, BlockOperations, ::testing::Values(testbed::CellAccess::Blocks, testbed::CellAccess::BlocksFromCells),
                         [](const auto& info) { return info.param == testbed::CellAccess::Blocks ? "Blocks" : "FromCells"; });

TEST_P(BlockOperations, ReadValuesRowByRowAndWriteThemAsTypedInput) {
  auto book = testbed::WorkbookFromRows({{"p1", 1.5, "=B1*2"}, {"", "x", host::Value()}});
  host::Worksheet& sheet = Sheet(*book);
  EXPECT_EQ(sheet.GetValues("A1:C2"), (std::vector<host::Value>{"p1", 1.5, 3.0, host::Value(), "x", host::Value()}));

  sheet.GetRange("E:E")->SetNumberFormatLocal("@");
  // D is General, E text: row by row, D1, E1, D2, E2, ...
  const std::vector<host::Value> typed = {"12.5", "12.5", "=B1+1", "=B1+1", "'007", "'007", "", 4.0};
  sheet.SetValues("D1:E4", typed);
  EXPECT_EQ(sheet.GetValues("D1:E4"), (std::vector<host::Value>{12.5, "12.5", 2.5, "=B1+1", "007", "'007", host::Value(), 4.0}));
  EXPECT_EQ(sheet.GetRange("D2")->GetFormula()[0], "=B1+1");
  // A formula over a block of rows is each row's own: B2 is a text, so D2 of row 2 has no number.
  sheet.SetValues("F1:F2", std::vector<host::Value>{"=B1*10", "=B2*10"});
  EXPECT_EQ(sheet.GetValues("F1:F2"), (std::vector<host::Value>{15.0, host::CellError::Value}));
}

TEST_P(BlockOperations, AWriteOfTheWrongNumberOfValuesWritesNothing) {
  auto book = testbed::WorkbookFromRows({{"p1"}});
  host::Worksheet& sheet = Sheet(*book);
  EXPECT_THROW(sheet.SetValues("A1:B2", std::vector<host::Value>{1.0, 2.0, 3.0}), host::HostError);
  EXPECT_EQ(sheet.GetValues("A1:B2"), (std::vector<host::Value>{"p1", host::Value(), host::Value(), host::Value()}));
  EXPECT_THROW(sheet.GetValues("A0:B2"), host::HostError);
}

TEST_P(BlockOperations, CopyValuesStoresEachValueAsItIs) {
  auto book = testbed::WorkbookFromRows({{"'007"}, {1000.0}, {"=A2+5"}, {""}, {"'=x"}});
  host::Worksheet& sheet = Sheet(*book);
  sheet.GetRange("L4")->SetValue(host::Value("old"));
  const std::vector<int32_t> rows = {1, 2, 3, 4, 5};
  sheet.CopyValues("A", rows, "L", 1);
  EXPECT_EQ(sheet.GetValues("L1:L5"), (std::vector<host::Value>{"007", 1000.0, 1005.0, host::Value(), "=x"}));
  EXPECT_EQ(sheet.GetRange("L3")->GetFormula()[0], "1005");
}

TEST_P(BlockOperations, GetTextsGivesWhatEachCellShows) {
  auto book = testbed::WorkbookFromRows({{1000.0}, {0.125}, {"x"}});
  host::Worksheet& sheet = Sheet(*book);
  sheet.GetRange("A2")->SetNumberFormatLocal("0.0%");
  const std::vector<int32_t> rows = {2, 3, 1, 9};
  EXPECT_EQ(sheet.GetTexts("A", rows), (std::vector<std::string>{"12.5%", "x", "1000", ""}));
}

TEST_P(BlockOperations, InsertRowsGoesFromTheBottomUpWithTheFormatsOfTheRowAbove) {
  auto book = testbed::WorkbookFromRows({{"p1"}, {"p2"}, {"p3"}, {"p4"}});
  host::Worksheet& sheet = Sheet(*book);
  sheet.GetRange("A1")->SetNumberFormatLocal("0.0");
  sheet.GetRange("A3")->SetNumberFormatLocal("@");
  const std::vector<int32_t> rows = {4, 2};
  sheet.InsertRows(rows);
  EXPECT_EQ(sheet.GetValues("A1:A6"), (std::vector<host::Value>{"p1", host::Value(), "p2", "p3", host::Value(), "p4"}));
  EXPECT_EQ(sheet.GetRange("A2")->GetNumberFormatLocal(), "0.0");
  EXPECT_EQ(sheet.GetRange("A5")->GetNumberFormatLocal(), "@");
  const MemorySheet& memory = book->Sheet(0);
  EXPECT_EQ(host::AbsoluteAddress(memory.SelectedBlock()), "$2:$2");
  ASSERT_EQ(memory.Changes().size(), 2u);
  EXPECT_EQ(host::AbsoluteAddress(memory.Changes()[0].block), "$4:$4");
  EXPECT_EQ(host::AbsoluteAddress(memory.Changes()[1].block), "$2:$2");
}

TEST_P(BlockOperations, AnInsertThatFailsStopsThereWithTheSelectionOnItsRow) {
  auto book = testbed::WorkbookFromRows({{"p1"}, {"p2"}, {"p3"}});
  host::Worksheet& sheet = Sheet(*book);
  // The first insert pushes the empty last row off the sheet and moves this one into it; the
  // second would push it off.
  sheet.GetRange("A1048575")->SetValue(host::Value("near the end"));
  const std::vector<int32_t> rows = {3, 2, 1};
  try {
    sheet.InsertRows(rows);
    FAIL() << "the inserts went through";
  } catch (const host::HostError& e) {
    EXPECT_EQ(e.operation(), "Insert");
    EXPECT_EQ(e.address(), "$2:$2");
  }
  EXPECT_EQ(sheet.GetValues("A1:A4"), (std::vector<host::Value>{"p1", "p2", host::Value(), "p3"}));
  EXPECT_EQ(sheet.GetValues("A1048576:A1048576"), (std::vector<host::Value>{"near the end"}));
  EXPECT_EQ(host::AbsoluteAddress(book->Sheet(0).SelectedBlock()), "$2:$2");
}

TEST_P(BlockOperations, SortRowBlocksSortsEachBlockAndGoesOnAfterOneFails) {
  auto book = testbed::WorkbookFromRows({{"a", 3.0}, {"b", 1.0}, {"c", 2.0}, {"", host::Value()}, {"d", 9.0}, {"e", 8.0}});
  host::Worksheet& sheet = Sheet(*book);
  host::SortOptions options;
  options.header = host::SortHeader::No;
  // The key of the one-row block lies below it: only its column counts. The third block's key
  // column lies outside the block's columns, which fails.
  const std::vector<host::RowSort> blocks = {{1, 3, 2}, {5, 5, 6}, {5, 6, 6}};
  EXPECT_EQ(sheet.SortRowBlocks("A", "B", blocks, "B", options), (std::vector<bool>{true, true, true}));
  EXPECT_EQ(sheet.GetValues("A1:A6"), (std::vector<host::Value>{"b", "c", "a", host::Value(), "e", "d"}));
  const std::vector<host::RowSort> failing = {{5, 6, 6}, {1, 3, 2}};
  options.order = host::SortOrder::Descending;
  EXPECT_EQ(sheet.SortRowBlocks("A", "A", failing, "B", options), (std::vector<bool>{false, false}));
  EXPECT_EQ(sheet.SortRowBlocks("A", "B", failing, "B", options), (std::vector<bool>{true, true}));
  EXPECT_EQ(sheet.GetValues("A1:A6"), (std::vector<host::Value>{"a", "c", "b", host::Value(), "d", "e"}));
}

TEST_P(BlockOperations, ValuesFollowTheirRowsWhenEveryFormulaReadsItsOwnRowInTheBlock) {
  struct Case {
    std::vector<host::Value> row1;  // A to C of row 1; row 2 holds constants
    bool follow;              // A1:C2
  };
  const Case kCases[] = {
      {{"p1", 5.0, 7.0}, true},
      {{"p1", 5.0, "=IF(B1=\"\",\"\",ROUND(B1/10,0)*10)"}, true},
      {{"p1", 5.0, "=$B1*2+A1"}, true},
      {{"p1", 5.0, "=B2*2"}, false},       // another row
      {{"p1", 5.0, "=D1*2"}, false},       // outside the block's columns
      {{"p1", 5.0, "=B$1*2"}, false},      // an absolute row stays where it is when its own row moves
      {{"p1", 5.0, "=SUM(A1:B1)"}, false}, // a block
      {{"p1", 5.0, "=Sheet2!B1"}, false},  // another sheet
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.row1));
    auto book = testbed::WorkbookFromRows({c.row1, {"p2", 6.0, 8.0}});
    host::Worksheet& sheet = Sheet(*book);
    EXPECT_EQ(sheet.ValuesFollowRows("A1:C2"), c.follow);
    // Rows beyond the formula do not look at it.
    EXPECT_TRUE(sheet.ValuesFollowRows("A2:C2"));
  }
}

TEST(ReadsOnlyOwnRow, TakesFunctionsOfTheirArgumentsAloneAndNothingThatLooksElsewhere) {
  struct Case {
    std::string_view body;  // in C5, the block's columns A to G
    bool own_row;
  };
  constexpr Case kCases[] = {
      {"IF(E5=\"\",\"\",ROUND(E5/10,0)*10)", true},
      {"left(A5,2)&TEXT(B5,\"0.0\")", false},  // TEXT is not among them
      {"LEFT(A5,2)&UPPER(B5)", true},
      {"_xlfn.IFS(A5>1,1,TRUE,2)", true},
      {"ROW()", false},
      {"OFFSET(A5,0,1)", false},
      {"INDIRECT(\"A5\")", false},
      {"NOW()-A5", false},
      {"GetPoint(A5,\"x\")", false},
      {"Rate*A5", false},      // a defined name
      {"{1,2}", false},        // an array
      {"A5+\"unclosed", false}, // does not tokenize
      {"H5", false},
      {"#REF!+1", true},
      {"", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(host::ReadsOnlyOwnRow(c.body, {5, 3}, 1, 7), c.own_row);
  }
}

}  // namespace
}  // namespace lumbrel::workbook
