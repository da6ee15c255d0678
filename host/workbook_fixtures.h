#pragma once
// Fixtures for tests: small workbooks built from literals. The test targets link this; the
// program does not.

#include <memory>
#include <vector>

#include "host/memory_workbook.h"
#include "host/value.h"

namespace lumbrel::host {

/// A worksheet built from literal rows: each entry is stored as typed input (a text "=..."
/// becomes a formula), "" leaves the cell empty.
/// auto book = WorkbookFromRows({{"p1", "", "", 100.5, 1000, -5}, {"p2", "", "", 101, 1000, 0}});
std::unique_ptr<MemoryWorkbook> WorkbookFromRows(const std::vector<std::vector<Value>>& rows);

}  // namespace lumbrel::host
