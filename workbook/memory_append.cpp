// A file reader's rows stored a row at once.
#include "workbook/memory_workbook_impl.h"

namespace lumbrel::workbook {

void MemorySheet::SetCellFormulaBody(host::CellRef ref, std::string_view body, std::string_view key, const host::Value& cached) {
  if (!Inside(ref)) {
    std::string text = "=";
    text += body;
    return SetCellFormula(ref, text, cached);
  }
  impl_->DropArraysOverlapping({ref, ref});
  MemoryWorkbook::Impl& wb = impl_->wb();
  // As InternFormulaText finds it: the last formula first, then any by its key.
  uint32_t id = 0;
  if (wb.last_formula != 0 && wb.formulas[wb.last_formula]->key() == key) {
    id = wb.last_formula;
  } else if (auto it = wb.formula_ids.find(std::string(key)); it != wb.formula_ids.end()) {
    id = it->second;
  } else {
    std::string text = "=";
    text += body;
    id = wb.InternFormula(Formula::FromA1(text, ref));
  }
  wb.last_formula = id;
  Cell& c = impl_->Ensure(ref);
  impl_->SetFormulaId(c, impl_->column_map[static_cast<size_t>(ref.column)], id);
  impl_->Encode(cached, c.result, c.payload);
  wb.Touch(MemoryWorkbook::Impl::Change::Value);
}

uint32_t MemorySheet::TextHash(std::string_view text) { return StringPool::Hash(text); }

void MemorySheet::AppendCells(int32_t row, const AppendedCell* cells, size_t count) {
  if (count == 0) return;
  // What the single-cell calls do beyond storing (an array formula dropped, a refusal with its
  // message) stays theirs.
  auto one_by_one = [&](const AppendedCell& cell) {
    if (cell.value) SetCellValue({row, cell.column}, *cell.value);
    if (cell.style != 0 || cell.own_style) SetCellStyle({row, cell.column}, cell.style);
  };
  Impl& impl = *impl_;
  MemoryWorkbook::Impl& wb = impl.wb();
  bool values = false, styles = false;
  uint32_t pr = 0;
  for (size_t i = 0; i < count; ++i) {
    const AppendedCell& cell = cells[i];
    const bool plain_value = cell.value && !cell.value->IsEmpty();
    if (!Inside({row, cell.column}) || !impl.arrays.empty() || (cell.value && !plain_value) || cell.style >= wb.styles.size()) {
      one_by_one(cell);
      continue;
    }
    if (!plain_value && cell.style == 0 && !cell.own_style) continue;
    if (pr == 0) pr = impl.EnsureRow(row);
    const uint32_t pc = impl.EnsureColumn(cell.column);
    Cell& c = impl.columns[pc].cells.At(pr);
    if (plain_value) {
      const host::Value& v = *cell.value;
      if (v.kind() == host::ValueKind::Text && v.Text().size() > kInlineText) {
        c.kind = CellKind::Text;
        std::memset(c.payload.bytes, 0, sizeof c.payload.bytes);
        c.payload.text = wb.strings.Intern(v.Text(), cell.text_hash);
      } else {
        impl.Encode(v, c.kind, c.payload);
      }
      if ((c.flags & kArrayPart) == 0) c.formula = 0;
      values = true;
    }
    if (cell.style != 0 || cell.own_style) {
      c.style = cell.style;
      c.flags |= kOwnStyle;
      styles = true;
    }
  }
  if (values) wb.Touch(MemoryWorkbook::Impl::Change::Value);
  if (styles) wb.Touch(MemoryWorkbook::Impl::Change::Format);
}

}  // namespace lumbrel::workbook
