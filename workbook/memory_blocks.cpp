// The block operations over the in-memory workbook: each does what its default of per-cell
// operations does, with the same rules (typed input, inserts, sorts) called in their one place,
// but finds the cells without an address text or a range object each, and tells the workbook of
// a whole block's change once instead of after every cell. Where an array formula lies in the
// way, whose failures the per-cell order decides, they go the per-cell way.
#include "workbook/memory_workbook_impl.h"

namespace lumbrel::workbook {
namespace {

// The most cells read at once, as a block's formulas are read.
constexpr int64_t kMaxCellsRead = 16'000'000;

}  // namespace

std::vector<host::Value> MemorySheet::GetValues(std::string_view address) {
  const std::optional<host::Block> block = host::ParseBlock(address);
  if (!block || CellCount(*block) > kMaxCellsRead) return host::Worksheet::GetValues(address);
  std::vector<host::Value> values;
  values.reserve(static_cast<size_t>(CellCount(*block)));
  ForEachCellOf(*block, [&](host::CellRef ref) { values.push_back(impl_->ValueAt(ref)); });
  return values;
}

void MemorySheet::SetValues(std::string_view address, std::span<const host::Value> values) {
  const std::optional<host::Block> block = host::ParseBlock(address);
  auto& i = *impl_;
  // A cell of an array formula's block fails its write, and the cells before it stay written.
  if (!block || static_cast<int64_t>(values.size()) != CellCount(*block) || !i.ArraysOverlapping(*block).empty()) {
    return host::Worksheet::SetValues(address, values);
  }
  i.CheckWritable("Value", {block->first, block->first});
  size_t k = 0;
  ForEachCellOf(*block, [&](host::CellRef ref) { i.WriteTyped({ref, ref}, values[k++]); });
  i.TouchValues();
}

void MemorySheet::CopyValues(std::string_view from_column, std::span<const int32_t> from_rows,
                             std::string_view to_column, int32_t first_to_row) {
  auto& i = *impl_;
  const auto target_first = CellAt(to_column, first_to_row);
  const auto target_last = CellAt(to_column, first_to_row + static_cast<int32_t>(from_rows.size()) - 1);
  std::vector<host::CellRef> sources;
  sources.reserve(from_rows.size());
  for (const int32_t row : from_rows) {
    const auto source = CellAt(from_column, row);
    if (!source) break;
    sources.push_back(*source);
  }
  if (from_rows.empty()) return;
  if (!target_first || !target_last || sources.size() != from_rows.size() ||
      !i.ArraysOverlapping({*target_first, *target_last}).empty()) {
    return host::Worksheet::CopyValues(from_column, from_rows, to_column, first_to_row);
  }
  i.CheckWritable("Value", {*target_first, *target_first});
  std::vector<host::Value> values;
  values.reserve(sources.size());
  for (const host::CellRef source : sources) values.push_back(i.ValueAt(source));
  host::CellRef target = *target_first;
  for (const host::Value& value : values) {
    // The empty text empties the cell, as it does when typed; any other text is stored as it is.
    if (value.IsEmpty() || (value.IsText() && value.Text().empty())) {
      i.ClearCells({target, target});
    } else {
      i.StoreValue(target, value);
    }
    ++target.row;
  }
  i.TouchValues();
}

std::vector<std::string> MemorySheet::GetTexts(std::string_view column, std::span<const int32_t> rows) {
  std::vector<std::string> texts;
  texts.reserve(rows.size());
  for (const int32_t row : rows) {
    const auto ref = CellAt(column, row);
    if (!ref) return host::Worksheet::GetTexts(column, rows);
    texts.push_back(GetCellText(*ref));
  }
  return texts;
}

void MemorySheet::InsertRows(std::span<const int32_t> rows) {
  auto& i = *impl_;
  for (size_t k = 0; k < rows.size(); ++k) {
    const int32_t row = rows[k];
    if (row < 1 || row > host::kMaxRows) return host::Worksheet::InsertRows(rows.subspan(k));
    // Selected first, then inserted: a failing insert leaves the selection on its row.
    const host::Block line{{row, 1}, {row, host::kMaxColumns}};
    i.selection = line;
    i.CheckWritable("Insert", line);
    i.InsertLines(host::Axis::Rows, row, 1, host::AbsoluteAddress(line));
  }
}

std::vector<bool> MemorySheet::SortRowBlocks(std::string_view first_column, std::string_view last_column,
                                             std::span<const host::RowSort> blocks, std::string_view key_column,
                                             const host::SortOptions& options) {
  const auto first = host::ParseColumnLetters(first_column);
  const auto last = host::ParseColumnLetters(last_column);
  const auto key = host::ParseColumnLetters(key_column);
  if (!first || !last || !key || *first > *last) {
    return host::Worksheet::SortRowBlocks(first_column, last_column, blocks, key_column, options);
  }
  auto& i = *impl_;
  std::vector<bool> sorted;
  sorted.reserve(blocks.size());
  for (const host::RowSort& b : blocks) {
    const bool inside = b.first_row >= 1 && b.first_row <= b.last_row && b.last_row <= host::kMaxRows && b.key_row >= 1 &&
                        b.key_row <= host::kMaxRows;
    if (!inside) {
      const std::span<const host::RowSort> one(&b, 1);
      sorted.push_back(host::Worksheet::SortRowBlocks(first_column, last_column, one, key_column, options).front());
      continue;
    }
    // As Range(block).Sort(Range(key)): any failure is this block's, the others still sort.
    const host::Block block{{b.first_row, *first}, {b.last_row, *last}};
    try {
      i.CheckWritable("Sort", block);
      const std::string address = host::AbsoluteAddress(block);
      if (*key < *first || *key > *last) {
        throw host::HostError("Sort", address, {base::N_("the key column %1$s lies outside the block"), {host::ColumnLetters(*key)}});
      }
      i.SortRows(block, *key, options, address);
      sorted.push_back(true);
    } catch (...) {
      sorted.push_back(false);
    }
  }
  return sorted;
}

bool MemorySheet::ValuesFollowRows(std::string_view address) {
  const std::optional<host::Block> block = host::ParseBlock(address);
  if (!block) return false;
  auto& i = *impl_;
  // A cell of an array formula shows the value of a formula over a block.
  if (!i.ArraysOverlapping(*block).empty()) return false;
  auto& formulas = i.wb().formulas;
  for (const auto& [c, pc] : i.OrderedColumns(block->first.column, block->last.column)) {
    if (!i.columns[pc].has_formulas) continue;
    const auto& cells = i.columns[pc].cells;
    const int32_t column = c;
    // Most cells of a column share one formula: ask each formula once.
    uint32_t known = 0;
    bool follows = true;
    i.rows.ForRange(block->first.row, block->last.row, [&](int32_t, uint32_t pr) {
      const Cell* cell = follows && pr != 0 ? cells.Get(pr) : nullptr;
      if (!cell || cell->kind != CellKind::Formula || cell->formula == known) return;
      follows = formulas[cell->formula]->RowLocal(column, block->first.column, block->last.column);
      known = cell->formula;
    });
    if (!follows) return false;
  }
  return true;
}

}  // namespace lumbrel::workbook
