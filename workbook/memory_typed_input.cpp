// Values into cells: stored exactly, or typed as a user types them (a text that reads as a
// number becomes the number, with the format it was typed in; "=..." a formula; unless the
// cell is formatted as text).
#include "workbook/memory_workbook_impl.h"
#include "host/ascii.h"
#include "host/number_text.h"
#include "host/typed_number.h"

namespace lumbrel::workbook {

// A cell of an array formula's block keeps the array's id.
void MemorySheet::Impl::StoreValue(host::CellRef ref, const host::Value& value) {
  if (value.IsEmpty()) {
    if (Cell* c = Find(ref)) {
      c->kind = CellKind::Empty;
      if ((c->flags & kArrayPart) == 0) c->formula = 0;
    }
    return;
  }
  Cell& c = Ensure(ref);
  Encode(value, c.kind, c.payload);
  if ((c.flags & kArrayPart) == 0) c.formula = 0;
}

// Typed input into one cell, with the formula (if the text is one) already interned.
void MemorySheet::Impl::StoreTyped(host::CellRef ref, std::string_view typed, uint32_t formula_id) {
  const Cell* existing = Find(ref);
  const bool text_format = EffectiveCellStyle(existing, ref).number_format == "@";
  if (typed.empty()) {
    StoreValue(ref, host::Value());
    return;
  }
  if (text_format) {
    StoreValue(ref, host::Value(typed));
    return;
  }
  // An apostrophe before what is typed keeps it a text, as the spreadsheet program does.
  if (typed[0] == '\'') {
    StoreValue(ref, host::Value(typed.substr(1)));
    return;
  }
  if (formula_id != 0) {
    Cell& c = Ensure(ref);
    SetFormulaId(c, column_map[static_cast<size_t>(ref.column)], formula_id);
    // Until it is computed, and for good when it names a function nobody provides (or does
    // not parse), a typed formula shows #NAME?, as the spreadsheet shows it.
    Encode(host::Value(host::CellError::Name), c.result, c.payload);
    return;
  }
  if (const auto number = host::ReadTypedNumber(typed)) {
    StoreValue(ref, number->value);
    // "12%" shows as 12% and a typed date as a date: the spreadsheet gives a General cell the
    // format the number was typed in, and leaves any other format as it is.
    const StyleId current = EffectiveStyle(Find(ref), ref);
    const CellStyle& style = wb().styles[current];
    if (number->number_format != "General" && style.number_format == "General") {
      CellStyle typed_style = style;
      typed_style.number_format = std::string(number->number_format);
      Cell& c = Ensure(ref);
      c.style = book.InternStyle(typed_style);
      c.flags |= kOwnStyle;
    }
    return;
  }
  StoreValue(ref, TypedValue(typed));
}

host::Value MemorySheet::Impl::TypedValue(std::string_view typed) {
  if (host::EqualsIgnoringAsciiCase(typed, "TRUE")) return true;
  if (host::EqualsIgnoringAsciiCase(typed, "FALSE")) return false;
  if (const auto error = host::ParseErrorText(typed)) return *error;
  return host::Value(typed);
}

bool MemorySheet::TypesAsItself(std::string_view text) {
  if (text.empty() || text[0] == '\'' || Impl::IsFormulaText(text) || host::ReadTypedNumber(text)) return false;
  const host::Value typed = Impl::TypedValue(text);
  return typed.IsText() && typed.Text() == text;
}

}  // namespace lumbrel::workbook
