// The stored cells read without computing anything, from several threads at once: everything
// whose lookup keeps a hint or a cache (the row map, the ordered columns, the row index) is
// taken once here, on the sheet's own thread.
#include "workbook/memory_sheet_cells.h"

#include "workbook/memory_workbook_impl.h"

namespace lumbrel::workbook {

SheetCells::SheetCells(const MemorySheet& sheet) : sheet_(*sheet.impl_) {
  physical_.assign(static_cast<size_t>(sheet_.rows.size()) + 1, 0);
  sheet_.rows.ForRange(1, sheet_.rows.size(), [&](int32_t row, uint32_t pr) { physical_[static_cast<size_t>(row)] = pr; });
  if (const auto* index = sheet_.SparseRowIndex()) {
    index_start_ = index->start.data();
    index_cells_ = index->cells.data();
    index_logical_ = index->logical_column.data();
  } else {
    columns_ = sheet_.AllColumns();
  }
}

uint32_t SheetCells::CellCount(int32_t row) const {
  const uint32_t pr = row >= 1 && row <= RowCount() ? physical_[static_cast<size_t>(row)] : 0;
  if (pr == 0) return 0;
  if (index_start_) return index_start_[pr + 1] - index_start_[pr];
  uint32_t count = 0;
  for (const auto& [c, pc] : columns_) {
    const Cell* cell = sheet_.columns[pc].cells.Get(pr);
    if (cell && Used(*cell)) ++count;
  }
  return count;
}

uint32_t SheetCells::RowTag(int32_t row) const {
  const uint32_t pr = row >= 1 && row <= RowCount() ? physical_[static_cast<size_t>(row)] : 0;
  return pr != 0 && pr < sheet_.row_tags.size() ? sheet_.row_tags[pr] : 0;
}

RowInfo SheetCells::GetRowInfo(int32_t row) const {
  return sheet_.RowInfoOf(row >= 1 && row <= RowCount() ? physical_[static_cast<size_t>(row)] : 0);
}

void SheetCells::ReadRow(int32_t row, std::vector<StoredCell>& out) const {
  out.clear();
  const uint32_t pr = row >= 1 && row <= RowCount() ? physical_[static_cast<size_t>(row)] : 0;
  if (pr == 0) return;
  const auto& book = sheet_.wb();
  auto read = [&](int32_t c, const Cell& cell) {
    StoredCell& s = out.emplace_back();
    s.column = c;
    s.style = sheet_.EffectiveStyleAt(&cell, pr, c);
    // A formula's value is its result; a cell of an array formula's block shows its own.
    const bool formula = cell.kind == CellKind::Formula;
    const CellKind kind = formula ? cell.result : cell.kind;
    if (formula) s.formula = book.formulas[cell.formula].get();
    const Payload& p = cell.payload;
    switch (kind) {
      case CellKind::Empty:
      case CellKind::Formula: break;
      case CellKind::Number: s.kind = host::ValueKind::Number; s.number = p.number; break;
      case CellKind::Text:
        s.kind = host::ValueKind::Text;
        s.text = sheet_.TextOf(p);
        break;
      case CellKind::Logical: s.kind = host::ValueKind::Logical; s.logical = p.logical; break;
      case CellKind::Error: s.kind = host::ValueKind::Error; s.error = p.error; break;
    }
  };
  if (index_start_) {
    for (uint32_t k = index_start_[pr]; k < index_start_[pr + 1]; ++k) {
      const uint32_t pc = index_cells_[k];
      if (const Cell* cell = sheet_.columns[pc].cells.Get(pr)) read(index_logical_[pc], *cell);
    }
    return;
  }
  for (const auto& [c, pc] : columns_) {
    const Cell* cell = sheet_.columns[pc].cells.Get(pr);
    if (cell && Used(*cell)) read(c, *cell);
  }
}

}  // namespace lumbrel::workbook
