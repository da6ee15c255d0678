// Sorting the rows of a block by one column.
#include "workbook/memory_workbook_impl.h"
#include "workbook/sort_order.h"

namespace lumbrel::workbook {

void MemorySheet::Impl::SortRows(const host::Block& block, int32_t key_column, const host::SortOptions& options,
                                 const std::string& address) {
  if (options.orientation != host::SortOrientation::TopToBottom) {
    throw host::HostError("Sort", address, base::N_("only top-to-bottom sorting is supported"));
  }
  if (options.order_custom != 1) throw host::HostError("Sort", address, base::N_("custom sort orders are not supported"));
  int32_t first = block.first.row;
  // The heading row is never guessed: only an explicit Yes keeps the first row in place.
  if (options.header == host::SortHeader::Yes) ++first;
  // Rows beyond the last stored one are empty and would stay at the end anyway.
  const int32_t last = std::min(block.last.row, rows.size());
  // Rows move one by one: an array formula can go along only when it lies within one row of
  // the sorted columns.
  const host::Block moving{{first, block.first.column}, {last, block.last.column}};
  for (const auto& [anchor, array] : arrays) {
    const host::Block& b = array.block;
    if (first < last && Overlap(b, moving) && (b.Rows() > 1 || !Contains(moving, b))) {
      throw host::HostError("Sort", address, {base::N_("cannot change part of the array formula over %1$s"), {host::AbsoluteAddress(b)}});
    }
  }
  auto& book_impl = wb();
  changes.push_back({StructuralChange::Kind::SortRows, block});
  if (first >= last) {
    book_impl.Touch(MemoryWorkbook::Impl::Change::Value);
    return;
  }
  const size_t n = static_cast<size_t>(last - first + 1);

  // Each key is computed once, before anything moves.
  const std::vector<uint32_t> order =
      SortPermutation(n, [&](size_t k) { return ValueAt({first + static_cast<int32_t>(k), key_column}); },
                      options.order, book_impl.SortCollator(options.method, options.match_case));

  bool identity = true;
  for (size_t k = 0; k < n && identity; ++k) identity = order[k] == k;
  if (!identity && !arrays.empty()) {
    std::vector<uint32_t> new_index(n);
    for (size_t k = 0; k < n; ++k) new_index[order[k]] = static_cast<uint32_t>(k);
    ArrayMap moved;
    for (const auto& [anchor, filed] : arrays) {
      ArrayBlock array = filed;
      host::Block& b = array.block;
      if (Overlap(b, moving)) {
        b.first.row = b.last.row = first + static_cast<int32_t>(new_index[static_cast<size_t>(b.first.row - first)]);
      }
      FileArray(moved, array);
    }
    arrays = std::move(moved);
  }
  if (!identity) {
    std::vector<uint32_t> ids(n);
    for (size_t k = 0; k < n; ++k) ids[k] = EnsureRow(first + static_cast<int32_t>(k));
    const uint32_t value_epoch_before = book_impl.last_value_change;
    const uint32_t structure_epoch_before = book_impl.last_structure_change;
    book_impl.Touch(MemoryWorkbook::Impl::Change::Value);
    const auto block_columns = OrderedColumns(block.first.column, block.last.column);
    // Most cells of a column share one formula: remember the last answer.
    uint32_t local_formula = 0;
    int32_t local_column = 0;
    bool local = false;
    auto row_local = [&](uint32_t formula_id, int32_t column) {
      if (formula_id != local_formula || column != local_column) {
        local_formula = formula_id;
        local_column = column;
        local = book_impl.formulas[formula_id]->RowLocal(column, block.first.column, block.last.column);
      }
      return local;
    };
    // Results can stay only when every formula of the block reads its own row: one that reads
    // elsewhere may change, and a row-local formula may read it.
    bool keep_results = true;
    for (const auto& [c, pc] : block_columns) {
      if (!columns[pc].has_formulas || !keep_results) continue;
      const auto& cells = columns[pc].cells;
      const int32_t column = c;
      for (size_t k = 0; k < n && keep_results; ++k) {
        const Cell* cell = cells.Get(ids[k]);
        if (cell && cell->kind == CellKind::Formula && !row_local(cell->formula, column)) keep_results = false;
      }
    }
    std::vector<Cell> moved(n);
    for (const auto& [c, pc] : block_columns) {
      auto& cells = columns[pc].cells;
      for (size_t k = 0; k < n; ++k) {
        // The rows are gathered in random order: ask for the cells a little ahead.
        if (k + 16 < n) {
          if (const Cell* ahead = cells.Get(ids[order[k + 16]])) __builtin_prefetch(ahead);
        }
        const Cell* source = cells.Get(ids[order[k]]);
        Cell cell = source ? *source : Cell{};
        // A formula that reads only its own row inside the block keeps its result: the row
        // it reads moves with it.
        if (keep_results && cell.kind == CellKind::Formula &&
            book_impl.CacheValidAt(cell, value_epoch_before, structure_epoch_before)) {
          cell.epoch = book_impl.epoch;
        }
        moved[k] = cell;
      }
      for (size_t k = 0; k < n; ++k) {
        // Empty cells need no block of their own.
        if (moved[k].kind == CellKind::Empty && moved[k].flags == 0) {
          if (Cell* target = cells.GetMutable(ids[k])) *target = moved[k];
        } else {
          cells.At(ids[k]) = moved[k];
        }
      }
    }
  } else {
    book_impl.Touch(MemoryWorkbook::Impl::Change::Value);
  }
}

}  // namespace lumbrel::workbook
