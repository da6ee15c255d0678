#include "io/xlsx_sheet_reader.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <unordered_map>

#include "host/a1_address.h"
#include "host/formula_references.h"
#include "io/xml_util.h"

namespace lumbrel::io {
namespace {

// Limits beyond which a sheet is taken for a hostile or broken file rather than for work: about
// four times the cells of a full survey list, far more column definitions than a sheet has
// columns, and the spreadsheet's own limit on the length of a formula.
constexpr int64_t kMaxCells = 40'000'000;
constexpr int64_t kMaxColumnDefinitions = 1'000'000;
constexpr size_t kMaxFormulaLength = 8192;
// A progress report is worth it for sheets of more than 100,000 rows.
constexpr int64_t kProgressRows = 100'000;
constexpr uint64_t kProgressBytesWithoutDimension = 8'000'000;

std::optional<int64_t> ParseInt(std::string_view text) {
  int64_t out = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (text.empty() || ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
  return out;
}

// An XML number: blanks around it and a "+" allowed, as the schema's xsd:double has them.
std::optional<double> ParseNumber(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double out = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (text.empty() || ec != std::errc() || p != text.data() + text.size() || !std::isfinite(out)) return std::nullopt;
  return out;
}

// --- the sheet ---

// Serializes the events of a kept element back to XML text.
class Recorder {
 public:
  void Start(std::string_view name, const XmlStream::Attributes& attributes) {
    CloseStartTag();
    out_ += '<';
    out_ += name;
    for (const auto& a : attributes) {
      out_ += ' ';
      out_ += a.name;
      out_ += "=\"";
      AppendEscaped(out_, a.value, XmlPlace::Attribute);
      out_ += '"';
    }
    open_ = true;
  }
  void End(std::string_view name) {
    if (open_) {
      out_ += "/>";
      open_ = false;
      return;
    }
    out_ += "</";
    out_ += name;
    out_ += '>';
  }
  void Text(std::string_view text) {
    CloseStartTag();
    AppendEscaped(out_, text, XmlPlace::Content);
  }
  std::string Take() {
    CloseStartTag();
    return std::move(out_);
  }

 private:
  void CloseStartTag() {
    if (open_) {
      out_ += '>';
      open_ = false;
    }
  }
  std::string out_;
  bool open_ = false;
};

struct SharedFormula {
  host::CellRef master;
  std::string text;
};

class SheetReader : public XmlStream {
 public:
  SheetReader(std::string file, std::string part, host::MemorySheet& sheet, SheetParts& parts,
              const std::vector<std::string>& strings, const std::vector<host::CellStyle>& xf_styles,
              host::MemoryWorkbook& workbook)
      : XmlStream(std::move(file), std::move(part)),
        sheet_(sheet), parts_(parts), strings_(strings), xf_styles_(xf_styles), workbook_(workbook) {}

 protected:
  void Start(std::string_view name, const Attributes& attributes) override {
    ++depth_;
    std::string_view local = LocalName(name);
    if (depth_ == 1) {
      if (local != "worksheet") return Fail("the sheet part has no <worksheet> root");
      parts_.prefix = std::string(name.substr(0, name.size() - local.size()));
      Recorder r;
      r.Start(name, attributes);
      parts_.root_start_tag = r.Take();
      if (parts_.root_start_tag.size() >= 2 && parts_.root_start_tag.substr(parts_.root_start_tag.size() - 2) == "/>") {
        parts_.root_start_tag.replace(parts_.root_start_tag.size() - 2, 2, ">");
      }
      return;
    }
    if (recording_) {
      recorder_.Start(name, attributes);
      if (kept_) CollectRefs(attributes);
      if (in_views_) ViewElement(local, attributes);
      return;
    }
    if (depth_ == 2) {
      if (local == "sheetData") {
        in_data_ = true;
        seen_data_ = true;
      } else if (local == "cols") {
        in_cols_ = true;
      } else if (local == "dimension") {
        for (const auto& a : attributes) {
          if (a.name != "ref") continue;
          auto block = host::ParseBlock(a.value);
          if (!block) {
            return Fail("dimension \"" + std::string(a.value) + "\" is beyond the sheet's limits of " +
                        std::to_string(host::kMaxRows) + " rows and " + std::to_string(host::kMaxColumns) + " columns");
          }
          dimension_rows = block->last.row;
        }
      } else {
        recording_ = true;
        recorder_ = Recorder();
        recorder_.Start(name, attributes);
        current_local_ = std::string(local);
        in_views_ = local == "sheetViews";
        kept_ = seen_data_ || (local != "sheetPr" && local != "sheetViews" && local != "sheetFormatPr");
        if (kept_) {
          refs_.clear();
          CollectRefs(attributes);
        }
      }
      return;
    }
    if (in_cols_ && local == "col") return Column(attributes);
    if (!in_data_) return;
    if (local == "row") return Row(attributes);
    if (local == "c") return CellStart(attributes);
    if (!in_cell_) return;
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
  }

  void End(std::string_view name) override {
    std::string_view local = LocalName(name);
    --depth_;
    if (recording_) {
      recorder_.End(name);
      if (depth_ == 1) {
        recording_ = false;
        std::string xml = recorder_.Take();
        if (!kept_) {
          if (current_local_ == "sheetPr") parts_.sheet_pr = std::move(xml);
          else if (current_local_ == "sheetViews") parts_.sheet_views = std::move(xml);
          else parts_.sheet_format_pr = std::move(xml);
        } else {
          parts_.after.push_back({current_local_, std::move(xml), std::move(refs_)});
          refs_.clear();
        }
        in_views_ = false;
      }
      return;
    }
    if (depth_ == 1) {
      if (local == "sheetData") in_data_ = false;
      if (local == "cols") in_cols_ = false;
      return;
    }
    if (!in_data_) return;
    if (local == "c") return CellEnd();
    if (local == "v") in_v_ = false;
    else if (local == "f") in_f_ = false;
    else if (local == "is") in_is_ = false;
    else if (in_is_) runs_.End(local);
  }

  void Text(std::string_view text) override {
    if (recording_) return recorder_.Text(text);
    if (!in_cell_) return;
    if (in_v_) value_text_.append(text);
    else if (in_f_) formula_text_.append(text);
    else if (in_is_ && runs_.InText()) inline_text_.append(text);
  }

 private:
  void CollectRefs(const Attributes& attributes) {
    for (const auto& a : attributes) {
      if (a.name != "ref" && a.name != "sqref") continue;
      std::string_view list = a.value;
      while (!list.empty()) {
        size_t space = list.find(' ');
        std::string_view one = list.substr(0, space);
        if (auto block = host::ParseBlock(one)) refs_.push_back(*block);
        if (space == std::string_view::npos) break;
        list.remove_prefix(space + 1);
      }
    }
  }

  void ViewElement(std::string_view local, const Attributes& attributes) {
    if (local == "sheetView") {
      ++views_;
    } else if (views_ == 1 && local == "pane") {
      active_pane_ = "topLeft";
      for (const auto& a : attributes) {
        if (a.name == "activePane") active_pane_ = a.value;
      }
    } else if (views_ == 1 && local == "selection") {
      std::string pane = "topLeft";
      std::string_view sqref, active_cell;
      for (const auto& a : attributes) {
        if (a.name == "pane") pane = a.value;
        else if (a.name == "sqref") sqref = a.value;
        else if (a.name == "activeCell") active_cell = a.value;
      }
      if (active_pane_.empty() ? pane != "topLeft" : pane != active_pane_) return;
      parts_.selection_pane = active_pane_.empty() ? "" : active_pane_;
      std::string_view first = sqref.substr(0, sqref.find(' '));
      if (auto block = host::ParseBlock(first)) {
        sheet_.SetSelectedBlock(*block);
      } else if (auto cell = host::ParseA1(active_cell)) {
        sheet_.SetSelectedBlock({*cell, *cell});
      }
    }
  }

  // The attribute's number; nullopt, with the parse stopped, when it is none or out of range.
  std::optional<int64_t> IntAttribute(std::string_view what, std::string_view text, int64_t low, int64_t high) {
    const auto number = ParseInt(text);
    if (!number || *number < low || *number > high) {
      Fail(std::string(what) + " \"" + std::string(text) + "\" is not a number from " + std::to_string(low) + " to " +
           std::to_string(high));
      return std::nullopt;
    }
    return number;
  }

  host::StyleId StyleOfXf(int64_t xf) {
    if (xf <= 0 || xf >= static_cast<int64_t>(xf_styles_.size())) return 0;
    auto it = style_of_xf_.find(xf);
    if (it != style_of_xf_.end()) return it->second;
    host::StyleId id = workbook_.InternStyle(xf_styles_[static_cast<size_t>(xf)]);
    style_of_xf_.emplace(xf, id);
    return id;
  }

  void Column(const Attributes& attributes) {
    int64_t min = 0, max = 0, style = 0;
    host::ColumnInfo info;
    for (const auto& a : attributes) {
      if (a.name == "min") {
        const auto n = IntAttribute("column min", a.value, 1, host::kMaxColumns);
        if (!n) return;
        min = *n;
      } else if (a.name == "max") {
        const auto n = IntAttribute("column max", a.value, 1, host::kMaxColumns);
        if (!n) return;
        max = *n;
      } else if (a.name == "width") {
        const auto width = ParseNumber(a.value);
        if (!width || *width < 0 || *width > 255) return Fail("column width \"" + std::string(a.value) + "\" out of range");
        info.width = *width;
      } else if (a.name == "customWidth") {
        info.custom_width = a.value == "1" || a.value == "true";
      } else if (a.name == "hidden") {
        info.hidden = a.value == "1" || a.value == "true";
      } else if (a.name == "style") {
        const auto n = IntAttribute("column style", a.value, 0, INT32_MAX);
        if (!n) return;
        style = *n;
      }
    }
    if (min == 0 || max == 0 || min > max) return Fail("a column definition without a valid min and max");
    column_definitions_ += max - min + 1;
    if (column_definitions_ > kMaxColumnDefinitions) return Fail("more column definitions than any sheet needs");
    info.style = StyleOfXf(style);
    for (int64_t c = min; c <= max; ++c) sheet_.SetColumnInfo(static_cast<int32_t>(c), info);
  }

  void Row(const Attributes& attributes) {
    int64_t r = row_ + 1;
    std::string kept;
    for (const auto& a : attributes) {
      if (a.name == "r") {
        const auto n = IntAttribute("row number", a.value, 1, host::kMaxRows);
        if (!n) return;
        r = *n;
      } else if (a.name != "spans") {
        kept += ' ';
        kept += a.name;
        kept += "=\"";
        AppendEscaped(kept, a.value, XmlPlace::Attribute);
        kept += '"';
      }
    }
    if (r > host::kMaxRows) return Fail("row " + std::to_string(r) + " is beyond the sheet's last row " + std::to_string(host::kMaxRows));
    row_ = static_cast<int32_t>(r);
    column_ = 0;
    row_record_ = 0;
    if (!kept.empty()) {
      parts_.rows.push_back({row_, std::move(kept)});
      row_record_ = static_cast<uint32_t>(parts_.rows.size());
      sheet_.SetRowTag(row_, row_record_);
    }
  }

  void CellStart(const Attributes& attributes) {
    in_cell_ = true;
    has_formula_ = has_inline_ = false;
    value_text_.clear();
    formula_text_.clear();
    inline_text_.clear();
    formula_type_.clear();
    formula_ref_.clear();
    formula_si_.clear();
    cell_type_ = "n";
    int64_t xf = 0;
    cell_ = {row_ == 0 ? 1 : row_, column_ + 1};
    for (const auto& a : attributes) {
      if (a.name == "r") {
        auto ref = host::ParseA1(a.value);
        if (!ref) return Fail("cell reference \"" + std::string(a.value) + "\" is malformed or beyond the sheet's limits");
        cell_ = *ref;
      } else if (a.name == "s") {
        const auto n = IntAttribute("style index", a.value, 0, INT32_MAX);
        if (!n) return;
        xf = *n;
      } else if (a.name == "t") {
        cell_type_ = a.value;
      }
    }
    if (cell_.column > host::kMaxColumns) return Fail("a cell beyond the sheet's last column XFD");
    column_ = cell_.column;
    style_ = StyleOfXf(xf);
  }

  // Only a fault needs the cell's name; a million cells should not build it.
  std::string Where() const { return "cell " + host::ToA1(cell_) + ": "; }

  void CellEnd() {
    in_cell_ = false;

    if (++cells_ > kMaxCells) {
      return Fail("more than " + std::to_string(kMaxCells / 1'000'000) + " million cells, beyond what lumbrel handles");
    }
    if (formula_text_.size() > kMaxFormulaLength) {
      return Fail(Where() + "a formula of more than " + std::to_string(kMaxFormulaLength) + " characters");
    }
    host::Value value;
    bool has_value = !value_text_.empty() || has_inline_;
    if (cell_type_ == "n") {
      if (!value_text_.empty()) {
        const auto number = ParseNumber(value_text_);
        if (!number) return Fail(Where() + "\"" + value_text_ + "\" is no number");
        value = *number;
      }
    } else if (cell_type_ == "s" && value_text_.empty()) {
      // A shared-string cell without an index holds nothing (a format only).
    } else if (cell_type_ == "s") {
      const int64_t index = ParseInt(value_text_).value_or(-1);
      if (index < 0 || index >= static_cast<int64_t>(strings_.size())) {
        return Fail(Where() + "shared string " + value_text_ + " does not exist (the workbook has " +
                    std::to_string(strings_.size()) + ")");
      }
      value = strings_[static_cast<size_t>(index)];
    } else if (cell_type_ == "inlineStr") {
      value = inline_text_;
      has_value = true;
    } else if (cell_type_ == "str") {
      value = value_text_;
      has_value = true;
    } else if (cell_type_ == "b") {
      if (value_text_ == "1" || value_text_ == "true") value = true;
      else if (value_text_ == "0" || value_text_ == "false") value = false;
      else if (!value_text_.empty()) return Fail(Where() + "\"" + value_text_ + "\" is no logical value");
    } else if (cell_type_ == "e" && value_text_.empty()) {
      // An error cell without its value holds nothing.
    } else if (cell_type_ == "e") {
      // Error values the host does not have (#SPILL!, #CALC!) read as #VALUE!.
      value = host::ParseErrorText(value_text_).value_or(host::CellError::Value);
    } else if (cell_type_ == "d") {
      value = value_text_;  // an ISO date kept as its text
    } else {
      return Fail(Where() + "unknown cell type \"" + cell_type_ + "\"");
    }

    std::optional<std::string> formula;
    std::optional<host::Block> array;
    if (has_formula_) {
      if (formula_type_ == "shared") {
        const auto parsed_si = ParseInt(formula_si_);
        if (!parsed_si) return Fail(Where() + "shared formula without a valid si");
        const int64_t si = *parsed_si;
        if (!formula_text_.empty()) {
          shared_[si] = {cell_, formula_text_};
          formula = formula_text_;
        } else if (auto it = shared_.find(si); it != shared_.end()) {
          formula = host::CopiedFormulaBody(it->second.text, it->second.master, cell_);
        }
      } else if (formula_type_ == "array") {
        formula = formula_text_;
        // A block of one cell may leave out its ref.
        array = formula_ref_.empty() ? std::optional<host::Block>(host::Block{cell_, cell_}) : host::ParseBlock(formula_ref_);
        if (!array) {
          return Fail(Where() + "array formula block \"" + formula_ref_ + "\" is malformed or beyond the sheet's limits");
        }
        if (array->first != cell_) {
          return Fail(Where() + "array formula block \"" + formula_ref_ + "\" does not start at the cell");
        }
        // Every cell of the block is stored, so the block counts against the reader's limit.
        cells_ += static_cast<int64_t>(array->Rows()) * array->Columns() - 1;
        if (cells_ > kMaxCells) {
          return Fail(Where() + "an array formula over " + formula_ref_ + " takes the sheet beyond " +
                      std::to_string(kMaxCells / 1'000'000) + " million cells");
        }
      } else if (formula_type_.empty() || formula_type_ == "normal") {
        formula = formula_text_;
      }
      // A data table's cells keep their values only.
    }
    if (array && formula && !formula->empty()) {
      sheet_.SetArrayFormula(*array, "=" + *formula, value);
    } else if (formula && !formula->empty()) {
      sheet_.SetCellFormula(cell_, "=" + *formula, value);
    } else if (has_value) {
      sheet_.SetCellValue(cell_, value);
    }
    if (style_ != 0) sheet_.SetCellStyle(cell_, style_);
  }

  host::MemorySheet& sheet_;
  SheetParts& parts_;
  const std::vector<std::string>& strings_;
  const std::vector<host::CellStyle>& xf_styles_;
  host::MemoryWorkbook& workbook_;
  std::unordered_map<int64_t, host::StyleId> style_of_xf_;
  std::unordered_map<int64_t, SharedFormula> shared_;

  int depth_ = 0;
  bool recording_ = false, kept_ = false, in_views_ = false;
  int views_ = 0;
  std::string active_pane_;
  Recorder recorder_;
  std::string current_local_;
  std::vector<host::Block> refs_;
  bool in_data_ = false, seen_data_ = false, in_cols_ = false;

  int32_t row_ = 0, column_ = 0;
  uint32_t row_record_ = 0;
  int64_t cells_ = 0, column_definitions_ = 0;

 public:
  int64_t dimension_rows = 0;  // from <dimension>, 0 when the sheet has none

 private:
  bool in_cell_ = false, in_v_ = false, in_f_ = false, in_is_ = false;
  RichTextRuns runs_;
  bool has_formula_ = false, has_inline_ = false;
  host::CellRef cell_;
  host::StyleId style_ = 0;
  std::string cell_type_, value_text_, formula_text_, inline_text_;
  std::string formula_type_, formula_ref_, formula_si_;
};

}  // namespace

void ReadSheetPart(ZipReader& zip, const std::string& file, const std::string& part, const std::string& stage,
                   host::MemorySheet& sheet, SheetParts& parts, const std::vector<std::string>& strings,
                   const std::vector<host::CellStyle>& xf_styles, const ProgressFn& progress) {
  SheetReader reader(file, part, sheet, parts, strings, xf_styles, sheet.workbook());
  uint64_t total = zip.DeclaredSize(part), done = 0;
  zip.Stream(part, [&](std::string_view chunk) {
    reader.Feed(chunk);
    done += chunk.size();
    bool big = reader.dimension_rows > kProgressRows || (reader.dimension_rows == 0 && total > kProgressBytesWithoutDimension);
    if (progress && total > 0 && big) progress(stage, std::min(1.0, static_cast<double>(done) / total));
  });
  reader.Finish();
}

}  // namespace lumbrel::io
