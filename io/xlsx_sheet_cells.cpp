#include "io/xlsx_sheet_cells.h"

#include <charconv>
#include <cmath>

#include "host/a1_address.h"
#include "host/value.h"
#include "workbook/formula_parser.h"
#include "host/formula_references.h"
#include "host/utf.h"
#include "io/message_places.h"

namespace lumbrel::io {
namespace {

// Limits beyond which a sheet is taken for a hostile or broken file rather than for work: about
// four times the cells of a full survey list, and the spreadsheet's own limit on the length of
// a formula.
constexpr int64_t kMaxCells = 40'000'000;
constexpr size_t kMaxFormulaLength = 8192;
// Cells of array-formula blocks always allowed, whatever the size of the part.
constexpr int64_t kArrayCellsAlways = 65'536;

}  // namespace

std::optional<int64_t> ParseXmlInt(std::string_view text) {
  int64_t out = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (text.empty() || ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
  return out;
}

std::optional<double> ParseXmlNumber(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double out = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (text.empty() || ec != std::errc() || p != text.data() + text.size() || !std::isfinite(out)) return std::nullopt;
  return out;
}

// An xsd:boolean: "1" or "true", "0" or "false"; nullopt for anything else.
std::optional<bool> XmlBoolean(std::string_view text) {
  if (text == "1" || text == "true") return true;
  if (text == "0" || text == "false") return false;
  return std::nullopt;
}

int64_t IntAttribute(base::MessageId not_a_number, std::string_view text, int64_t low, int64_t high) {
  const auto number = ParseXmlInt(text);
  if (!number || *number < low || *number > high) {
    throw SheetFault({not_a_number, {host::QuotedText(text), low, high}});
  }
  return *number;
}

// --- RowParser ---

RowParser::Event RowParser::Start(std::string_view local, const XmlStream::Attributes& attributes) {
  if (local == "row") {
    row_.row = 0;
    row_.xf = -1;
    row_.height = 0;
    row_.custom_height = false;
    row_.attributes.clear();
    auto keep = [&](std::string_view name, std::string_view value) {
      row_.attributes += ' ';
      row_.attributes += name;
      row_.attributes += "=\"";
      AppendEscaped(row_.attributes, value, XmlPlace::Attribute);
      row_.attributes += '"';
    };
    // The row's format counts only where customFormat says so; a value this reader does not
    // take is kept as it was.
    std::optional<std::string_view> style, custom_format;
    for (const auto& a : attributes) {
      if (a.name == "r") {
        row_.row = static_cast<int32_t>(IntAttribute(base::N_("row number %1$s is not a number from %2$s to %3$s"), a.value, 1, host::kMaxRows));
      } else if (a.name == "s") {
        style = a.value;
      } else if (a.name == "customFormat") {
        custom_format = a.value;
      } else if (a.name == "ht" && ParseXmlNumber(a.value).value_or(-1) > 0) {
        row_.height = *ParseXmlNumber(a.value);
      } else if (a.name == "customHeight" && XmlBoolean(a.value)) {
        row_.custom_height = *XmlBoolean(a.value);
      } else if (a.name != "spans") {
        keep(a.name, a.value);
      }
    }
    if (custom_format && XmlBoolean(*custom_format).value_or(false)) {
      row_.xf = style ? IntAttribute(base::N_("row style index %1$s is not a number from %2$s to %3$s"), *style, 0, INT32_MAX) : 0;
    } else {
      if (style) keep("s", *style);
      if (custom_format) keep("customFormat", *custom_format);
    }
    return Event::Row;
  }
  if (local == "c") {
    in_cell_ = true;
    has_formula_ = has_inline_ = false;
    value_text_.clear();
    formula_text_.clear();
    inline_text_.clear();
    formula_type_.clear();
    formula_ref_.clear();
    formula_si_.clear();
    cell_type_.assign(1, 'n');  // the default type; assigned so, GCC 12 warns of a false overlap
    cell_ = ParsedCell();
    for (const auto& a : attributes) {
      if (a.name == "r") {
        cell_.ref = host::ParseA1(a.value);
        if (!cell_.ref) {
          throw SheetFault(
              {base::N_("cell reference %1$s is malformed or beyond the sheet's limits"), {host::QuotedText(a.value)}});
        }
      } else if (a.name == "s") {
        cell_.xf = IntAttribute(base::N_("style index %1$s is not a number from %2$s to %3$s"), a.value, 0, INT32_MAX);
      } else if (a.name == "t") {
        cell_type_ = a.value;
      }
    }
    return Event::CellStart;
  }
  if (!in_cell_) return Event::None;
  if (local == "v") {
    in_v_ = true;
  } else if (local == "f") {
    in_f_ = true;
    has_formula_ = true;
    for (const auto& a : attributes) {
      if (a.name == "t") formula_type_ = a.value;
      else if (a.name == "ref") formula_ref_ = a.value;
      else if (a.name == "si") formula_si_ = a.value;
    }
  } else if (local == "is") {
    in_is_ = true;
    has_inline_ = true;
    runs_ = RichTextRuns();
  } else if (in_is_) {
    runs_.Start(local);
  }
  return Event::None;
}

RowParser::Event RowParser::End(std::string_view local) {
  if (local == "c") {
    in_cell_ = false;
    Finish();
    return Event::CellEnd;
  }
  if (local == "v") in_v_ = false;
  else if (local == "f") in_f_ = false;
  else if (local == "is") in_is_ = false;
  else if (in_is_) runs_.End(local);
  return Event::None;
}

void RowParser::Text(std::string_view text) {
  if (!in_cell_) return;
  if (in_v_) value_text_.append(text);
  else if (in_f_) formula_text_.append(text);
  else if (in_is_ && runs_.InText()) inline_text_.append(text);
}

// The cell's value and formula from its texts; the first fault goes into the cell, the
// builder names the cell in it.
void RowParser::Finish() {
  ParsedCell& c = cell_;
  auto fault = [&](base::Message text) { c.fault = std::move(text); };
  if (formula_text_.size() > kMaxFormulaLength && host::CodePointCount(formula_text_) > kMaxFormulaLength) {
    return fault({base::N_("a formula of more than %1$s characters"), {kMaxFormulaLength}});
  }
  c.has_value = !value_text_.empty() || has_inline_;
  if (cell_type_ == "n") {
    if (!value_text_.empty()) {
      const auto number = ParseXmlNumber(value_text_);
      if (!number) return fault({base::N_("%1$s is no number"), {host::QuotedText(value_text_)}});
      c.value = *number;
    }
  } else if (cell_type_ == "s" && value_text_.empty()) {
    // A shared-string cell without an index holds nothing (a format only).
  } else if (cell_type_ == "s") {
    const int64_t index = ParseXmlInt(value_text_).value_or(-1);
    if (index < 0 || index >= static_cast<int64_t>(strings_.size())) {
      return fault({base::N_("shared string %1$s does not exist (the workbook has %2$s)"), {value_text_, strings_.size()}});
    }
    c.value = strings_[static_cast<size_t>(index)];
  } else if (cell_type_ == "inlineStr") {
    c.value = inline_text_;
    c.has_value = true;
  } else if (cell_type_ == "str") {
    c.value = value_text_;
    c.has_value = true;
  } else if (cell_type_ == "b") {
    if (value_text_ == "1" || value_text_ == "true") c.value = true;
    else if (value_text_ == "0" || value_text_ == "false") c.value = false;
    else if (!value_text_.empty()) return fault({base::N_("%1$s is no logical value"), {host::QuotedText(value_text_)}});
  } else if (cell_type_ == "e" && value_text_.empty()) {
    // An error cell without its value holds nothing.
  } else if (cell_type_ == "e") {
    // Error values the host does not have (#SPILL!, #CALC!) read as #VALUE!.
    c.value = host::ParseErrorText(value_text_).value_or(host::CellError::Value);
  } else if (cell_type_ == "d") {
    c.value = value_text_;  // an ISO date kept as its text
  } else {
    return fault({base::N_("unknown cell type %1$s"), {host::QuotedText(cell_type_)}});
  }

  if (c.value.kind() == host::ValueKind::Text) {
    c.text_hash = workbook::MemorySheet::TextHash(c.value.Text());
  }
  if (!has_formula_) return;
  if (formula_type_ == "shared") {
    const auto si = ParseXmlInt(formula_si_);
    if (!si) return fault(base::N_("shared formula without a valid si"));
    c.formula_kind = FormulaKind::Shared;
    c.shared_index = *si;
  } else if (formula_type_ == "array") {
    c.formula_kind = FormulaKind::Array;
    c.array_ref = formula_ref_;
    // A block of one cell may leave out its ref.
    if (!formula_ref_.empty()) {
      c.array = host::ParseBlock(formula_ref_);
      if (!c.array) {
        return fault({base::N_("array formula block \"%1$s\" is malformed or beyond the sheet's limits"), {formula_ref_}});
      }
    }
  } else if (formula_type_.empty() || formula_type_ == "normal") {
    c.formula_kind = FormulaKind::Normal;
    if (keys_ && c.ref && !formula_text_.empty()) {
      std::string text = "=";
      text += formula_text_;
      if (!keyed_ || !keyed_->MatchesA1(text, *c.ref)) {
        keyed_ = workbook::Formula::FromA1(text, *c.ref);
        keys_->push_back(keyed_->key());
      }
      c.formula_key = static_cast<int32_t>(keys_->size() - 1);
    }
  } else {
    c.formula_kind = FormulaKind::Ignored;  // a data table's cells keep their values only
  }
  c.formula = formula_text_;
}

// --- SheetBuilder ---

workbook::StyleId SheetBuilder::StyleOfXf(int64_t xf) {
  if (xf <= 0 || xf >= static_cast<int64_t>(xf_styles_.size())) return 0;
  if (style_of_xf_.empty()) style_of_xf_.assign(xf_styles_.size(), -1);
  int64_t& id = style_of_xf_[static_cast<size_t>(xf)];
  if (id < 0) id = workbook_.InternStyle(xf_styles_[static_cast<size_t>(xf)]);
  return static_cast<workbook::StyleId>(id);
}

void SheetBuilder::Flush() {
  if (queued_.empty()) return;
  sheet_.AppendCells(queued_row_, queued_.data(), queued_.size());
  queued_.clear();
}

void SheetBuilder::Row(const ParsedRow& row) {
  Flush();
  const int64_t r = row.row != 0 ? row.row : int64_t{row_} + 1;
  if (r > host::kMaxRows) {
    throw SheetFault({base::N_("row %1$s is beyond the sheet's last row %2$s"), {r, host::kMaxRows}});
  }
  row_ = static_cast<int32_t>(r);
  column_ = 0;
  workbook::RowInfo info;
  info.height = row.height;
  info.custom_height = row.custom_height;
  if (row.xf >= 0) {
    info.has_style = true;
    info.style = StyleOfXf(row.xf);
  }
  row_formatted_ = info.has_style;
  if (info != workbook::RowInfo{}) sheet_.SetRowInfo(row_, info);
  // A record also for a row that had only those: the writer goes as far as the rows it read.
  if (!row.attributes.empty() || info != workbook::RowInfo{}) {
    parts_.rows.push_back({row_, row.attributes});
    sheet_.SetRowTag(row_, static_cast<uint32_t>(parts_.rows.size()));
  }
}

void SheetBuilder::StartCell(const ParsedCell& cell) {
  cell_ = cell.ref ? *cell.ref : host::CellRef{row_ == 0 ? 1 : row_, column_ + 1};
  if (cell_.column > host::kMaxColumns) throw SheetFault(base::N_("a cell beyond the sheet's last column XFD"));
  column_ = cell_.column;
  style_ = StyleOfXf(cell.xf);
}

// Only a fault needs the cell's name; a million cells should not build it.
base::Message SheetBuilder::InThisCell(base::Message what) const { return InCell(host::ToA1(cell_), std::move(what)); }

void SheetBuilder::QueueCell(const ParsedCell& cell, const std::vector<std::string>& formula_keys) {
  if (++cells_ > kMaxCells) {
    throw SheetFault({base::N_("more than %1$s million cells, beyond what lumbrel handles"), {kMaxCells / 1'000'000}});
  }
  if (!cell.fault.empty()) throw SheetFault(InThisCell(cell.fault));

  // A cell of a value goes with the others of its row; anything else is stored after them.
  if (cell.formula_kind == FormulaKind::None || cell.formula_kind == FormulaKind::Ignored) {
    // A cell of a formatted row without an s is General, not the row's format.
    if (!cell.has_value && style_ == 0 && !row_formatted_) return;
    if (!queued_.empty() && queued_row_ != cell_.row) Flush();
    queued_row_ = cell_.row;
    queued_.push_back({cell_.column, style_, cell.has_value ? &cell.value : nullptr, cell.text_hash, row_formatted_});
    return;
  }
  Flush();

  const std::string* formula = nullptr;
  std::string copied;
  std::optional<host::Block> array;
  switch (cell.formula_kind) {
    case FormulaKind::None:
    case FormulaKind::Ignored:
      break;
    case FormulaKind::Normal:
      formula = &cell.formula;
      break;
    case FormulaKind::Shared:
      if (!cell.formula.empty()) {
        shared_[cell.shared_index] = {cell_, cell.formula};
        formula = &cell.formula;
      } else if (auto it = shared_.find(cell.shared_index); it != shared_.end()) {
        copied = host::CopiedFormulaBody(it->second.text, it->second.master, cell_);
        formula = &copied;
      }
      break;
    case FormulaKind::Array:
      formula = &cell.formula;
      array = cell.array ? *cell.array : host::Block{cell_, cell_};
      if (array->first != cell_) {
        throw SheetFault(
            InThisCell({base::N_("array formula block \"%1$s\" does not start at the cell"), {cell.array_ref}}));
      }
      // Every cell of the block is stored, so the block counts against the reader's limit.
      cells_ += static_cast<int64_t>(array->Rows()) * array->Columns() - 1;
      array_cells_ += static_cast<int64_t>(array->Rows()) * array->Columns() - 1;
      if (cells_ > kMaxCells) {
        throw SheetFault(InThisCell({base::N_("an array formula over %1$s takes the sheet beyond %2$s million cells"),
                                     {cell.array_ref, kMaxCells / 1'000'000}}));
      }
      break;
  }
  if (array && formula && !formula->empty()) {
    // The block's cells are stored once the whole part is read and known to hold them.
    sheet_.SetCellFormula(cell_, "=" + *formula, cell.value);
    arrays_.push_back({*array, "=" + *formula, cell.value});
  } else if (formula && !formula->empty()) {
    if (formula == &cell.formula && cell.formula_key >= 0 && static_cast<size_t>(cell.formula_key) < formula_keys.size()) {
      sheet_.SetCellFormulaBody(cell_, cell.formula, formula_keys[static_cast<size_t>(cell.formula_key)], cell.value);
    } else {
      sheet_.SetCellFormula(cell_, "=" + *formula, cell.value);
    }
    // Without a value from the file such a formula would have nothing to show.
    if (!cell.has_value && sheet_.NestsTooDeep(cell_)) {
      throw SheetFault(InThisCell({base::N_("a formula nested more than %1$s levels deep (parentheses, calls, "
                                            "operators), beyond what lumbrel computes, and the file gives no value for it"),
                                   {workbook::kMaxFormulaNesting}}));
    }
  } else if (cell.has_value) {
    sheet_.SetCellValue(cell_, cell.value);
  }
  if (style_ != 0 || row_formatted_) sheet_.SetCellStyle(cell_, style_);
  // Each distinct formula is kept with its tokens and tree, many times the bytes of its text:
  // a sheet of millions of formulas that share nothing is refused before it exhausts memory.
  if (formula && workbook_.FormulaStorageBytes() > workbook::MemoryWorkbook::kMaxFormulaStorageBytes) {
    throw SheetFault(InThisCell(
        {base::N_("the sheet's %1$s distinct formulas take more than %2$s GiB of memory, beyond what lumbrel handles"),
         {workbook_.FormulaCount(), workbook::MemoryWorkbook::kMaxFormulaStorageBytes >> 30}}));
  }
}

void SheetBuilder::StoreArrays(uint64_t part_bytes) {
  Flush();
  const int64_t allowed = static_cast<int64_t>(part_bytes / 4) + kArrayCellsAlways;
  if (array_cells_ > allowed && !arrays_.empty()) {
    throw SheetFault({base::N_("array formulas over %1$s cells (the first over %2$s) in a sheet part of %3$s bytes that "
                               "holds no such cells"),
                      {array_cells_, host::BlockA1(arrays_.front().block), part_bytes}});
  }
  for (const PendingArray& a : arrays_) sheet_.SetArrayFormula(a.block, a.formula, a.value);
  arrays_.clear();
}

}  // namespace lumbrel::io
