// The host's range operations over the in-memory workbook: values, formulas, inserts and
// sorts of a block, and the formats the commands set.
#include "workbook/memory_workbook_impl.h"
#include "workbook/number_format.h"
#include "host/number_text.h"

namespace lumbrel::workbook {

// A range of one cell on the stack: the same operation without the address text and the
// allocation; anything GetRange would refuse goes the long way, to fail as it does.
host::Value MemorySheet::GetValueAt(std::string_view column, int32_t row) {
  const auto ref = CellAt(column, row);
  if (!ref) return host::Worksheet::GetValueAt(column, row);
  return MemoryRange(*this, host::Block{*ref, *ref}).GetValue();
}

void MemorySheet::SetValueAt(std::string_view column, int32_t row, const host::Value& value) {
  const auto ref = CellAt(column, row);
  if (!ref) return host::Worksheet::SetValueAt(column, row, value);
  MemoryRange(*this, host::Block{*ref, *ref}).SetValue(value);
}

// Every formula is stored through SetFormulaId, which marks its column, and the mark stays
// when the formulas go ("may" hold). A formula over a block lives in its top-left cell: the
// block's other columns are not marked, but show its value.
bool MemorySheet::MayHoldFormulas(std::string_view column) {
  const auto number = host::ParseColumnLetters(column);
  if (!number) return true;
  const uint32_t pc = impl_->column_map[static_cast<size_t>(*number)];
  if (pc != 0 && impl_->columns[pc].has_formulas) return true;
  for (const auto& [anchor, array] : impl_->arrays) {
    if (array.block.first.column <= *number && *number <= array.block.last.column) return true;
  }
  return false;
}

std::vector<std::string> MemoryRange::GetFormula() const {
  std::vector<std::string> formulas;
  const int64_t cells = static_cast<int64_t>(block_.Rows()) * block_.Columns();
  if (cells > 16'000'000) throw host::HostError("Formula", Address(), base::N_("the block is too large to read at once"));
  formulas.reserve(static_cast<size_t>(cells));
  ForEachCellOf(block_, [&](host::CellRef ref) {
    const Cell* c = impl().Find(ref);
    if (!c) {
      formulas.emplace_back();
      return;
    }
    if ((c->flags & kArrayPart) != 0) {
      // Every cell of an array formula's block gives the formula, as the host does.
      if (auto it = impl().ArrayHolding(ref); it != impl().arrays.end()) {
        const Cell* anchor = impl().Find(it->first);
        if (anchor && anchor->kind == CellKind::Formula) {
          formulas.push_back(impl().wb().formulas[anchor->formula]->ToA1(it->first));
          return;
        }
      }
    }
    switch (c->kind) {
      case CellKind::Formula: formulas.push_back(impl().wb().formulas[c->formula]->ToA1(ref)); break;
      case CellKind::Empty: formulas.emplace_back(); break;
      case CellKind::Number:
      case CellKind::Text:
      case CellKind::Logical:
      case CellKind::Error: formulas.push_back(FormatValue(impl().Decode(c->kind, c->payload), "General")); break;
    }
  });
  return formulas;
}

void MemoryRange::SetValue(const host::Value& value) {
  auto& i = impl();
  i.CheckWritable("Value", block_);
  i.ReleaseArrays("Value", block_);
  if (!value.IsEmpty() && !(value.IsText() && value.Text().empty()) && CellCount(block_) > kMaxCellsWritten) {
    throw host::HostError("Value", Address(), base::N_("the block has too many cells to fill at once"));
  }
  i.WriteTyped(block_, value);
  i.TouchValues();
}

void MemorySheet::Impl::WriteTyped(const host::Block& block, const host::Value& value) {
  if (value.IsEmpty() || (value.IsText() && value.Text().empty())) {
    ClearCells(block);
    return;
  }
  if (value.IsText()) {
    // A formula typed over a block is one formula, relative to the block's top-left cell.
    uint32_t formula_id = 0;
    if (IsFormulaText(value.Text())) formula_id = wb().InternFormulaText(value.Text(), block.first);
    ForEachCellOf(block, [&](host::CellRef ref) { StoreTyped(ref, value.Text(), formula_id); });
  } else {
    ForEachCellOf(block, [&](host::CellRef ref) { StoreValue(ref, value); });
  }
}

void MemoryRange::SetValueFrom(const host::Range& other) {
  impl().CheckWritable("Value", block_);
  impl().ReleaseArrays("Value", block_);
  const host::Value value = other.GetValue();
  // The empty text empties the cell, as it does when typed; any other text is stored as it is,
  // never read as a number or a formula.
  if (value.IsEmpty() || (value.IsText() && value.Text().empty())) {
    impl().ClearBlock(block_);
    return;
  }
  if (CellCount(block_) > kMaxCellsWritten) {
    throw host::HostError("Value", Address(), base::N_("the block has too many cells to fill at once"));
  }
  ForEachCellOf(block_, [&](host::CellRef ref) { impl().StoreValue(ref, value); });
  impl().TouchValues();
}

void MemoryRange::Insert(host::InsertShift shift) {
  (void)shift;  // whole rows or columns move the same way whatever the shift
  auto& i = impl();
  i.CheckWritable("Insert", block_);
  if (block_.IsWholeRows()) {
    i.InsertLines(host::Axis::Rows, block_.first.row, block_.Rows(), Address());
  } else if (block_.IsWholeColumns()) {
    i.InsertLines(host::Axis::Columns, block_.first.column, block_.Columns(), Address());
  } else {
    throw host::HostError("Insert", Address(), base::N_("only whole rows or whole columns can be inserted"));
  }
  i.selection = block_;
}

void MemoryRange::Sort(const host::Range& key, const host::SortOptions& options) {
  auto& i = impl();
  i.CheckWritable("Sort", block_);
  const auto* key_range = dynamic_cast<const MemoryRange*>(&key);
  if (key_range == nullptr || &key_range->sheet() != &sheet_) {
    throw host::HostError("Sort", Address(), {base::N_("the key %1$s is not on the sorted sheet"), {key.Address()}});
  }
  const int32_t key_column = key_range->block().first.column;
  if (key_column < block_.first.column || key_column > block_.last.column) {
    throw host::HostError("Sort", Address(), {base::N_("the key column %1$s lies outside the block"), {host::ColumnLetters(key_column)}});
  }
  i.SortRows(block_, key_column, options, Address());
}

void MemorySheet::Impl::ClearBlock(const host::Block& block) {
  ClearCells(block);
  wb().Touch(MemoryWorkbook::Impl::Change::Value);
}

void MemorySheet::Impl::ClearCells(const host::Block& block) {
  for (const auto& [c, pc] : OrderedColumns(block.first.column, block.last.column)) {
    auto& cells = columns[pc].cells;
    rows.ForRange(block.first.row, block.last.row, [&](int32_t, uint32_t pr) {
      Cell* cell = pr == 0 ? nullptr : cells.GetMutable(pr);
      if (!cell) return;
      cell->kind = CellKind::Empty;
      cell->formula = 0;
      cell->payload.number = 0;
    });
  }
}

}  // namespace lumbrel::workbook
