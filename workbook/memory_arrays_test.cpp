// Formulas entered over a block at once.
#include "workbook/memory_workbook.h"

#include <gtest/gtest.h>

#include <functional>

#include "host/host_error.h"
#include "testbed/workbook_fixtures.h"

namespace lumbrel::workbook {
namespace {

// ---------------------------------------------------------------------------------------------
// Formulas entered over a block at once

// WHERE() gives the address of the calling range.
class CallerAddress : public host::FunctionProvider {
 public:
  bool Has(std::string_view name) const override { return name == "WHERE"; }
  host::Value Call(std::string_view, std::vector<host::FormulaArgument>&, host::Application& app) override {
    ++calls;
    return app.Caller()->Address();
  }
  int calls = 0;
};

// Every cell of `block` on the sheet, row by row.
std::vector<host::Value> Cells(MemorySheet& sheet, const host::Block& block) {
  std::vector<host::Value> values;
  for (int32_t r = block.first.row; r <= block.last.row; ++r) {
    for (int32_t c = block.first.column; c <= block.last.column; ++c) values.push_back(sheet.GetCellValue({r, c}));
  }
  return values;
}

const host::Block kB3C5{{3, 2}, {5, 3}};

TEST(ArrayFormula, ItsCallerIsTheWholeBlockAndItsValueFillsEveryCell) {
  CallerAddress where;
  MemoryWorkbook book;
  book.SetFunctionProvider(&where);
  MemorySheet& sheet = book.AddSheet("Sheet1");
  sheet.TypeInto({1, 4}, "=C5&\"!\"");
  sheet.SetArrayFormula(kB3C5, "=WHERE()", host::Value("stale"));
  // A cell that reads the block before anything else computed it sees the formula's value.
  EXPECT_EQ(sheet.GetCellValue({1, 4}), host::Value("$B$3:$C$5!"));
  EXPECT_EQ(Cells(sheet, kB3C5), std::vector<host::Value>(6, host::Value("$B$3:$C$5")));
  EXPECT_EQ(where.calls, 1);
  EXPECT_EQ(sheet.ArrayBlockAt({3, 2}), kB3C5);
  EXPECT_EQ(sheet.ArrayBlockAt({4, 3}), std::nullopt);
  EXPECT_EQ(sheet.GetCell({4, 3}).formula, std::nullopt);  // writers give the other cells as values
  MemoryApplication app(book);
  EXPECT_EQ(app.ActiveSheet().GetRange("C4")->GetFormula(), std::vector<std::string>{"=WHERE()"});
  sheet.RecalculateAll();
  EXPECT_EQ(where.calls, 2);
  EXPECT_EQ(Cells(sheet, kB3C5), std::vector<host::Value>(6, host::Value("$B$3:$C$5")));
}

TEST(ArrayFormula, ThatReadsItsOwnBlockGivesRefInEveryCell) {
  MemoryWorkbook book;
  MemorySheet& sheet = book.AddSheet("Sheet1");
  sheet.SetArrayFormula(kB3C5, "=SUM(B3:C5)+1");
  sheet.SetArrayFormula({{7, 1}, {7, 2}}, "=SUM(A1:A2)*2");
  sheet.SetCellValue({1, 1}, 4.0);
  EXPECT_EQ(Cells(sheet, kB3C5), std::vector<host::Value>(6, host::Value(host::CellError::Ref)));
  EXPECT_EQ(Cells(sheet, {{7, 1}, {7, 2}}), (std::vector<host::Value>{8.0, 8.0}));
  // A change of what it reads shows in the whole block.
  sheet.SetCellValue({2, 1}, 1.0);
  EXPECT_EQ(sheet.GetCellValue({7, 2}), host::Value(10.0));
}

TEST(ArrayFormula, MovesWithInsertedRowsAndColumnsAndTheCallerWithIt) {
  const struct {
    std::string_view insert;
    host::Block block;  // where the block is afterwards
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
    app.ActiveSheet().GetRange(step.insert)->Insert(host::InsertShift::Down);
    ASSERT_EQ(sheet.ArrayBlockAt(step.block.first), step.block);
    EXPECT_EQ(Cells(sheet, step.block), std::vector<host::Value>(6, host::Value(host::AbsoluteAddress(step.block))));
    // The cells next to the block hold nothing.
    EXPECT_EQ(sheet.GetCellValue({step.block.last.row + 1, step.block.first.column}), host::Value());
    EXPECT_EQ(sheet.GetCellValue({step.block.first.row, step.block.last.column + 1}), host::Value());
  }
}

TEST(ArrayFormula, AnInsertThroughTheBlockFailsAndChangesNothing) {
  MemoryWorkbook book;
  MemorySheet& sheet = book.AddSheet("Sheet1");
  sheet.SetArrayFormula(kB3C5, "=1+1");
  MemoryApplication app(book);
  for (std::string_view inside : {"4:4", "5:6", "C:C", "C:D"}) {
    SCOPED_TRACE(inside);
    EXPECT_THROW(app.ActiveSheet().GetRange(inside)->Insert(host::InsertShift::Down), host::HostError);
    EXPECT_EQ(sheet.ArrayBlockAt({3, 2}), kB3C5);
    EXPECT_EQ(Cells(sheet, kB3C5), std::vector<host::Value>(6, host::Value(2.0)));
  }
}

TEST(ArrayFormula, OneRowGoesWithItsRowInASort) {
  CallerAddress where;
  auto book = testbed::WorkbookFromRows({{3.0}, {1.0, "b2", "c2"}, {2.0, "b3", "c3"}});
  book->SetFunctionProvider(&where);
  MemorySheet& sheet = book->Sheet(0);
  sheet.SetArrayFormula({{1, 2}, {1, 3}}, "=WHERE()");
  MemoryApplication app(*book);
  host::Worksheet& ws = app.ActiveSheet();
  ws.GetRange("A1:C3")->Sort(*ws.GetRange("A1"), host::SortOptions{});
  EXPECT_EQ(sheet.ArrayBlockAt({1, 2}), std::nullopt);
  EXPECT_EQ(sheet.ArrayBlockAt({3, 2}), (host::Block{{3, 2}, {3, 3}}));
  EXPECT_EQ(Cells(sheet, {{1, 1}, {3, 3}}),
            (std::vector<host::Value>{1.0, "b2", "c2", 2.0, "b3", "c3", 3.0, "$B$3:$C$3", "$B$3:$C$3"}));
  // The cell the block left is a plain cell again.
  ws.GetRange("C1")->SetValue(host::Value(5.0));
  EXPECT_EQ(sheet.GetCellValue({3, 3}), host::Value("$B$3:$C$3"));
}

TEST(ArrayFormula, ASortThatWouldTearTheBlockApartFailsAndChangesNothing) {
  const struct {
    std::string_view sorted;
    host::Block array;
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
    auto book = testbed::WorkbookFromRows({{3.0}, {1.0}, {2.0}});
    MemorySheet& sheet = book->Sheet(0);
    sheet.SetArrayFormula(c.array, "=7");
    MemoryApplication app(*book);
    host::Worksheet& ws = app.ActiveSheet();
    if (c.fails) {
      EXPECT_THROW(ws.GetRange(c.sorted)->Sort(*ws.GetRange("A1"), host::SortOptions{}), host::HostError);
      EXPECT_EQ(testbed::ColumnValues(ws, "A", 1, 3), (std::vector<host::Value>{3.0, 1.0, 2.0}));
    } else {
      ws.GetRange(c.sorted)->Sort(*ws.GetRange("A1"), host::SortOptions{});
    }
    EXPECT_EQ(sheet.ArrayBlockAt(c.array.first), c.array);
    EXPECT_EQ(Cells(sheet, c.array), std::vector<host::Value>(static_cast<size_t>(c.array.Rows() * c.array.Columns()), 7.0));
  }
}

TEST(ArrayFormula, AWriteOverPartOfTheBlockFailsAndOverAllOfItMakesPlainCells) {
  const struct {
    std::string_view what;
    std::function<void(host::Worksheet&, MemorySheet&)> write;
    bool fails;
    std::vector<host::Value> after;         // B3:C5
    std::vector<host::Value> after_change;  // B3:C5 once A1 changed from 1 to 10
  } kCases[] = {
      {"a value into one cell", [](host::Worksheet& ws, MemorySheet&) { ws.GetRange("C4")->SetValue(host::Value(1.0)); }, true, {}, {}},
      {"a value into the top-left cell", [](host::Worksheet& ws, MemorySheet&) { ws.GetRange("B3")->SetValue(host::Value(1.0)); },
       true, {}, {}},
      {"clearing a row of it", [](host::Worksheet& ws, MemorySheet&) { ws.GetRange("A4:D4")->ClearContents(); }, true, {}, {}},
      {"a copied value into one cell",
       [](host::Worksheet& ws, MemorySheet&) { ws.GetRange("C5")->SetValueFrom(*ws.GetRange("A1")); }, true, {}, {}},
      {"clearing the block", [](host::Worksheet& ws, MemorySheet&) { ws.GetRange("B3:C5")->ClearContents(); }, false,
       std::vector<host::Value>(6), std::vector<host::Value>(6)},
      {"a value over more than the block", [](host::Worksheet& ws, MemorySheet&) { ws.GetRange("A1:D9")->SetValue(host::Value(4.0)); },
       false, std::vector<host::Value>(6, 4.0), std::vector<host::Value>(6, 4.0)},
      {"clearing whole columns", [](host::Worksheet& ws, MemorySheet&) { ws.GetRange("B:C")->ClearContents(); }, false,
       std::vector<host::Value>(6), std::vector<host::Value>(6)},
      {"a stored value into the top-left cell", [](host::Worksheet&, MemorySheet& s) { s.SetCellValue({3, 2}, 9.0); }, false,
       {9.0, 2.0, 2.0, 2.0, 2.0, 2.0}, {9.0, 2.0, 2.0, 2.0, 2.0, 2.0}},
      {"a formula into another cell", [](host::Worksheet&, MemorySheet& s) { s.SetCellFormula({5, 3}, "=A1*3"); }, false,
       {2.0, 2.0, 2.0, 2.0, 2.0, 3.0}, {11.0, 2.0, 2.0, 2.0, 2.0, 30.0}},
      {"typed input into another cell", [](host::Worksheet&, MemorySheet& s) { s.TypeInto({4, 2}, "x"); }, false,
       {2.0, 2.0, "x", 2.0, 2.0, 2.0}, {11.0, 2.0, "x", 2.0, 2.0, 2.0}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    auto book = testbed::WorkbookFromRows({{1.0}});
    MemorySheet& sheet = book->Sheet(0);
    sheet.SetArrayFormula(kB3C5, "=A1+1");
    EXPECT_EQ(sheet.GetCellValue({5, 3}), host::Value(2.0));
    MemoryApplication app(*book);
    if (c.fails) {
      EXPECT_THROW(c.write(app.ActiveSheet(), sheet), host::HostError);
      EXPECT_EQ(sheet.ArrayBlockAt({3, 2}), kB3C5);
      EXPECT_EQ(Cells(sheet, kB3C5), std::vector<host::Value>(6, 2.0));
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
  sheet.SetArrayFormula({{1, 1}, {2, 1}}, "=NOBODY()", host::Value(5.0));
  sheet.SetCellValue({2, 1}, 6.0);
  EXPECT_EQ(sheet.ArrayBlockAt({1, 1}), (host::Block{{1, 1}, {2, 1}}));
  EXPECT_EQ(Cells(sheet, {{1, 1}, {2, 1}}), (std::vector<host::Value>{5.0, 6.0}));
  sheet.RecalculateAll();
  EXPECT_EQ(Cells(sheet, {{1, 1}, {2, 1}}), (std::vector<host::Value>{5.0, 6.0}));
  // Another array formula over it takes its place.
  sheet.SetArrayFormula({{2, 1}, {2, 2}}, "=3");
  EXPECT_EQ(sheet.ArrayBlockAt({1, 1}), std::nullopt);
  EXPECT_EQ(Cells(sheet, {{1, 1}, {2, 2}}), (std::vector<host::Value>{5.0, host::Value(), 3.0, 3.0}));
}

}  // namespace
}  // namespace lumbrel::workbook
