#pragma once
// Fixtures for tests: small workbooks built from literals. The test targets link this; the
// program does not.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "testbed/cell_access.h"
#include "workbook/memory_workbook.h"
#include "host/value.h"

namespace lumbrel::testbed {

/// A worksheet built from literal rows: each entry is stored as typed input (a text "=..."
/// becomes a formula), "" leaves the cell empty.
/// auto book = WorkbookFromRows({{"p1", "", "", 100.5, 1000, -5}, {"p2", "", "", 101, 1000, 0}});
std::unique_ptr<workbook::MemoryWorkbook> WorkbookFromRows(const std::vector<std::vector<host::Value>>& rows);

/// The value of the cell at `address` ("B3") on the sheet, as Range.Value reads it.
host::Value CellValue(host::Worksheet& sheet, std::string_view address);
/// The values of rows `first` to `last` of one column ("F").
std::vector<host::Value> ColumnValues(host::Worksheet& sheet, std::string_view column, int32_t first, int32_t last);

/// Everything of the sheet a command can change, as text to compare whole: every stored cell
/// with its value, formula and format, the columns' definitions, the selection, the used rows
/// and the structural changes in their order.
std::string SheetState(const workbook::MemorySheet& sheet);

}  // namespace lumbrel::testbed
