// Formula results kept between edits: whatever an edit changes, every formula that can read
// the change shows the new result the next time it is read.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "workbook/memory_workbook.h"
#include "testbed/workbook_fixtures.h"

namespace lumbrel::workbook {
namespace {

struct Case {
  std::string name;
  std::vector<std::vector<host::Value>> rows;
  std::function<void(host::Worksheet&)> edit;
  std::string column;  // the formulas looked at, rows 1 to `last`
  int32_t last;
  std::vector<host::Value> before, after;
};

TEST(FormulaResults, FollowEveryEditThatTheFormulaCanRead) {
  const Case kCases[] = {
      {"a value in its own row", {{1.0, "=A1*2"}, {3.0, "=A2*2"}},
       [](host::Worksheet& s) { s.GetRange("A1")->SetValue(5.0); }, "B", 2, {2.0, 6.0}, {10.0, 6.0}},
      {"a value in another row leaves the row alone", {{1.0, "=A1*2"}, {3.0, "=A2*2"}},
       [](host::Worksheet& s) { s.SetValueAt("A", 2, 4.0); }, "B", 2, {2.0, 6.0}, {2.0, 8.0}},
      {"a chain along the row", {{1.0, "=A1*2", "=B1+1"}},
       [](host::Worksheet& s) { s.GetRange("A1")->SetValue(5.0); }, "C", 1, {3.0}, {11.0}},
      {"a formula of its row that reads another row",
       {{1.0, "=C1+1", "=A2"}, {2.0}},
       [](host::Worksheet& s) { s.GetRange("A2")->SetValue(7.0); }, "B", 1, {3.0}, {8.0}},
      {"a block's sum over other rows", {{1.0, "=SUM(A1:A3)"}, {2.0}, {3.0}},
       [](host::Worksheet& s) { s.GetRange("A3")->SetValue(10.0); }, "B", 1, {6.0}, {13.0}},
      {"emptied", {{1.0, "=A1*2"}, {3.0, "=A2*2"}},
       [](host::Worksheet& s) { s.GetRange("A1:A2")->ClearContents(); }, "B", 2, {2.0, 6.0}, {0.0, 0.0}},
      {"a value over a block", {{1.0, "=A1*2"}, {3.0, "=A2*2"}, {4.0, "=A3*2"}},
       [](host::Worksheet& s) { s.GetRange("A2:A3")->SetValue(1.0); }, "B", 3, {2.0, 6.0, 8.0}, {2.0, 2.0, 2.0}},
      {"another cell's value", {{1.0, "=A1*2"}, {3.0}},
       [](host::Worksheet& s) { s.GetRange("A1")->SetValueFrom(*s.GetRange("A2")); }, "B", 1, {2.0}, {6.0}},
      {"a sort of the columns it reads, the formula beside the block",
       {{3.0, 30.0, "=B1*10"}, {1.0, 10.0, "=B2*10"}, {2.0, 20.0, "=B3*10"}},
       [](host::Worksheet& s) { s.GetRange("A1:B3")->Sort(*s.GetRange("A1"), host::SortOptions{}); }, "C", 3,
       {300.0, 100.0, 200.0}, {100.0, 200.0, 300.0}},
      {"a sort of the rows it stands in, the formula in the block",
       {{3.0, 30.0, "=B1*10"}, {1.0, 10.0, "=B2*10"}, {2.0, 20.0, "=B3*10"}},
       [](host::Worksheet& s) { s.GetRange("A1:C3")->Sort(*s.GetRange("A1"), host::SortOptions{}); }, "C", 3,
       {300.0, 100.0, 200.0}, {100.0, 200.0, 300.0}},
      {"rows inserted above, then a value in the moved row", {{1.0, "=A1*2"}, {3.0, "=A2*2"}},
       [](host::Worksheet& s) {
         s.GetRange("1:1")->Insert(host::InsertShift::Down);
         s.SetValueAt("A", 3, 9.0);
       },
       "B", 3, {2.0, 6.0, host::Value()}, {host::Value(), 2.0, 18.0}},
      {"an array formula of the sheet", {{1.0, "=A1*2"}, {2.0}},
       [](host::Worksheet& s) {
         dynamic_cast<MemorySheet&>(s).SetArrayFormula(host::Block{{1, 3}, {2, 3}}, "=A1+1");
         s.GetRange("A1")->SetValue(4.0);
       },
       "B", 1, {2.0}, {8.0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto book = testbed::WorkbookFromRows(c.rows);
    MemoryApplication app(*book);
    host::Worksheet& sheet = app.ActiveSheet();
    EXPECT_EQ(testbed::ColumnValues(sheet, c.column, 1, c.last), c.before);
    c.edit(sheet);
    EXPECT_EQ(testbed::ColumnValues(sheet, c.column, 1, c.last), c.after);
  }
}

TEST(FormulaResults, OfAnotherSheetFollowItsOwnCells) {
  auto book = testbed::WorkbookFromRows({{1.0, "=A1*2"}});
  MemorySheet& second = book->AddSheet("Second");
  second.SetCellValue({1, 1}, 10.0);
  second.SetCellFormula({1, 2}, "=A1*2");
  MemoryApplication app(*book);
  host::Worksheet& first = app.ActiveSheet();
  EXPECT_EQ(testbed::CellValue(first, "B1"), host::Value(2.0));
  EXPECT_EQ(second.GetCellValue({1, 2}), host::Value(20.0));
  first.GetRange("A1")->SetValue(3.0);
  EXPECT_EQ(second.GetCellValue({1, 2}), host::Value(20.0));
  second.SetCellValue({1, 1}, 7.0);
  EXPECT_EQ(second.GetCellValue({1, 2}), host::Value(14.0));
  EXPECT_EQ(testbed::CellValue(first, "B1"), host::Value(6.0));
}

}  // namespace
}  // namespace lumbrel::workbook
