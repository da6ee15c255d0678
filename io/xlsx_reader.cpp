// Reads a .xlsx package: the workbook's sheet list, the styles' number formats and fonts, the
// shared strings and the one sheet the command works on, streamed (a sheet of a million rows
// is never held as a document tree).

#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "host/a1_address.h"
#include "host/ascii.h"
#include "host/formula_references.h"
#include "io/number_formats.h"
#include "io/xlsx_package.h"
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

bool ParseInt(std::string_view text, int64_t& out) {
  if (text.empty()) return false;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && p == text.data() + text.size();
}

bool ParseNumber(std::string_view text, double& out) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\n' || text.front() == '\t' || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  if (text.empty()) return false;
  if (text.front() == '+') text.remove_prefix(1);
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && p == text.data() + text.size() && std::isfinite(out);
}

int32_t HostColorFromArgb(std::string_view argb) {
  // "FFRRGGBB" -> red + 256 * green + 65536 * blue.
  if (argb.size() == 8) argb.remove_prefix(2);
  if (argb.size() != 6) return host::kAutomaticColor;
  uint32_t rgb = 0;
  auto [p, ec] = std::from_chars(argb.data(), argb.data() + 6, rgb, 16);
  if (ec != std::errc() || p != argb.data() + 6) return host::kAutomaticColor;
  uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  return static_cast<int32_t>(r + 256 * g + 65536 * b);
}

// --- shared strings ---

class SharedStringsReader : public XmlStream {
 public:
  using XmlStream::XmlStream;
  std::vector<std::string> strings;

 protected:
  void Start(std::string_view name, const Attributes&) override {
    std::string_view local = LocalName(name);
    if (local == "si") {
      in_si_ = true;
      current_.clear();
    } else if (local == "rPh") {
      ++in_phonetic_;
    } else if (local == "t" && in_si_ && in_phonetic_ == 0) {
      in_t_ = true;
    }
  }
  void End(std::string_view name) override {
    std::string_view local = LocalName(name);
    if (local == "si") {
      strings.push_back(std::move(current_));
      current_.clear();
      in_si_ = false;
    } else if (local == "rPh") {
      --in_phonetic_;
    } else if (local == "t") {
      in_t_ = false;
    }
  }
  void Text(std::string_view text) override {
    if (in_t_) current_.append(text);
  }

 private:
  bool in_si_ = false, in_t_ = false;
  int in_phonetic_ = 0;
  std::string current_;
};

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
      AppendEscaped(out_, a.value, true);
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
    AppendEscaped(out_, text, false);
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
    } else if (local == "rPh") {
      ++in_phonetic_;
    } else if (local == "t" && in_is_ && in_phonetic_ == 0) {
      in_t_ = true;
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
    else if (local == "rPh") --in_phonetic_;
    else if (local == "t") in_t_ = false;
  }

  void Text(std::string_view text) override {
    if (recording_) return recorder_.Text(text);
    if (!in_cell_) return;
    if (in_v_) value_text_.append(text);
    else if (in_f_) formula_text_.append(text);
    else if (in_t_) inline_text_.append(text);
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

  bool IntAttribute(std::string_view what, std::string_view text, int64_t low, int64_t high, int64_t& out) {
    if (!ParseInt(text, out) || out < low || out > high) {
      Fail(std::string(what) + " \"" + std::string(text) + "\" is not a number from " + std::to_string(low) + " to " +
           std::to_string(high));
      return false;
    }
    return true;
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
        if (!IntAttribute("column min", a.value, 1, host::kMaxColumns, min)) return;
      } else if (a.name == "max") {
        if (!IntAttribute("column max", a.value, 1, host::kMaxColumns, max)) return;
      } else if (a.name == "width") {
        double width = 0;
        if (!ParseNumber(a.value, width) || width < 0 || width > 255) return Fail("column width \"" + std::string(a.value) + "\" out of range");
        info.width = width;
      } else if (a.name == "customWidth") {
        info.custom_width = a.value == "1" || a.value == "true";
      } else if (a.name == "hidden") {
        info.hidden = a.value == "1" || a.value == "true";
      } else if (a.name == "style") {
        if (!IntAttribute("column style", a.value, 0, INT32_MAX, style)) return;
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
        if (!IntAttribute("row number", a.value, 1, host::kMaxRows, r)) return;
      } else if (a.name != "spans") {
        kept += ' ';
        kept += a.name;
        kept += "=\"";
        AppendEscaped(kept, a.value, true);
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
        if (!IntAttribute("style index", a.value, 0, INT32_MAX, xf)) return;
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
        double number = 0;
        if (!ParseNumber(value_text_, number)) return Fail(Where() + "\"" + value_text_ + "\" is no number");
        value = number;
      }
    } else if (cell_type_ == "s" && value_text_.empty()) {
      // A shared-string cell without an index holds nothing (a format only).
    } else if (cell_type_ == "s") {
      int64_t index = 0;
      if (!ParseInt(value_text_, index) || index < 0 || index >= static_cast<int64_t>(strings_.size())) {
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
        int64_t si = 0;
        if (!ParseInt(formula_si_, si)) return Fail(Where() + "shared formula without a valid si");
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
  bool in_cell_ = false, in_v_ = false, in_f_ = false, in_is_ = false, in_t_ = false;
  int in_phonetic_ = 0;
  bool has_formula_ = false, has_inline_ = false;
  host::CellRef cell_;
  host::StyleId style_ = 0;
  std::string cell_type_, value_text_, formula_text_, inline_text_;
  std::string formula_type_, formula_ref_, formula_si_;
};

std::string SheetList(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) {
    if (!out.empty()) out += ", ";
    out += "\"" + n + "\"";
  }
  return out;
}


}  // namespace

std::vector<host::CellStyle> StylesOfCellFormats(const std::string& styles_xml) {
  std::vector<host::CellStyle> out;
  pugi::xml_document doc;
  if (!doc.load_buffer(styles_xml.data(), styles_xml.size())) return out;
  pugi::xml_node root = doc.document_element();
  std::unordered_map<int64_t, std::string> custom;
  for (pugi::xml_node f : ChildByLocalName(root, "numFmts").children()) {
    custom[f.attribute("numFmtId").as_llong(-1)] = f.attribute("formatCode").value();
  }
  struct Font {
    double size = 11;
    int32_t color = host::kAutomaticColor;
  };
  std::vector<Font> fonts;
  for (pugi::xml_node f : ChildByLocalName(root, "fonts").children()) {
    if (f.type() != pugi::node_element) continue;
    Font font;
    if (auto sz = ChildByLocalName(f, "sz")) font.size = sz.attribute("val").as_double(11);
    if (auto color = ChildByLocalName(f, "color"); color && color.attribute("rgb")) {
      font.color = HostColorFromArgb(color.attribute("rgb").value());
    }
    fonts.push_back(font);
  }
  int32_t index = 0;
  for (pugi::xml_node xf : ChildByLocalName(root, "cellXfs").children()) {
    if (xf.type() != pugi::node_element) continue;
    host::CellStyle style;
    style.source_xf = index++;
    int64_t format_id = xf.attribute("numFmtId").as_llong(0);
    if (auto it = custom.find(format_id); it != custom.end()) {
      style.number_format = it->second;
    } else if (auto code = BuiltInNumberFormat(static_cast<int32_t>(format_id))) {
      style.number_format = std::string(*code);
    }
    int64_t font_id = xf.attribute("fontId").as_llong(0);
    if (font_id >= 0 && font_id < static_cast<int64_t>(fonts.size())) {
      style.font_size = fonts[static_cast<size_t>(font_id)].size;
      style.font_color = fonts[static_cast<size_t>(font_id)].color;
    }
    out.push_back(style);
  }
  // Cells without a format of their own use the first one, which stands for the workbook's
  // default style: it maps to style 0 by definition.
  if (!out.empty()) out[0] = host::CellStyle{};
  return out;
}

std::unique_ptr<WorkbookFile> ReadXlsx(std::string bytes, std::string name, const ReadOptions& options) {
  auto file = std::make_unique<WorkbookFile>();
  WorkbookFile::Impl& impl = file->impl();
  impl.kind = FileKind::Xlsx;
  impl.name = name;
  impl.workbook = std::make_unique<host::MemoryWorkbook>();
  XlsxPackage& pkg = impl.package.emplace();
  pkg.zip = std::make_unique<ZipReader>(std::move(bytes), name);
  ZipReader& zip = *pkg.zip;

  if (!zip.Has(pkg.content_types_part)) throw ReadError(name + ": not a .xlsx package (no [Content_Types].xml)");
  pkg.content_types_xml = zip.Read(pkg.content_types_part);
  {
    pugi::xml_document check;
    ParseSmallPart(check, pkg.content_types_xml, name, pkg.content_types_part);
  }

  // The package's own relationships name the workbook part.
  if (zip.Has("_rels/.rels")) {
    for (const auto& rel : ParseRelationships(zip.Read("_rels/.rels"), "", name, "_rels/.rels")) {
      if (IsRelationshipType(rel.type, "officeDocument")) pkg.workbook_part = rel.target;
    }
  }
  if (pkg.workbook_part.empty() && zip.Has("xl/workbook.xml")) pkg.workbook_part = "xl/workbook.xml";
  if (pkg.workbook_part.empty() || !zip.Has(pkg.workbook_part)) throw ReadError(name + ": not a .xlsx package (no workbook part)");
  pkg.workbook_xml = zip.Read(pkg.workbook_part);
  pkg.workbook_rels_part = RelsPartOf(pkg.workbook_part);
  std::vector<Relationship> rels;
  if (zip.Has(pkg.workbook_rels_part)) {
    pkg.workbook_rels_xml = zip.Read(pkg.workbook_rels_part);
    rels = ParseRelationships(pkg.workbook_rels_xml, pkg.workbook_part, name, pkg.workbook_rels_part);
  }
  std::string shared_strings_part;
  for (const auto& rel : rels) {
    if (IsRelationshipType(rel.type, "styles")) pkg.styles_part = rel.target;
    else if (IsRelationshipType(rel.type, "sharedStrings")) shared_strings_part = rel.target;
    else if (IsRelationshipType(rel.type, "calcChain")) pkg.calc_chain_part = rel.target;
  }

  pugi::xml_document workbook_doc;
  ParseSmallPart(workbook_doc, pkg.workbook_xml, name, pkg.workbook_part);
  pugi::xml_node root = workbook_doc.document_element();
  struct SheetEntry {
    std::string name, part;
    host::MemorySheet::Kind kind;
  };
  std::vector<SheetEntry> sheets;
  std::vector<std::string> names;
  for (pugi::xml_node s : ChildByLocalName(root, "sheets").children()) {
    if (s.type() != pugi::node_element || LocalName(s.name()) != "sheet") continue;
    SheetEntry entry{s.attribute("name").value(), "", host::MemorySheet::Kind::Other};
    std::string id = AttributeByLocalName(s, "id").value();
    for (const auto& rel : rels) {
      if (rel.id == id) {
        entry.part = rel.target;
        if (IsRelationshipType(rel.type, "worksheet")) entry.kind = host::MemorySheet::Kind::Worksheet;
      }
    }
    for (const auto& other : names) {
      if (host::EqualsIgnoringAsciiCase(other, entry.name)) throw ReadError(name + ": two sheets are named \"" + entry.name + "\"");
    }
    names.push_back(entry.name);
    sheets.push_back(std::move(entry));
  }
  if (sheets.empty()) throw ReadError(name + ": the workbook has no sheets");
  for (const auto& s : sheets) impl.workbook->AddSheet(s.name, s.kind);

  int32_t chosen = 0;
  if (!options.sheet.empty()) {
    chosen = -1;
    for (size_t i = 0; i < sheets.size() && chosen < 0; ++i) {
      if (sheets[i].name == options.sheet) chosen = static_cast<int32_t>(i);
    }
    for (size_t i = 0; i < sheets.size() && chosen < 0; ++i) {
      if (host::EqualsIgnoringAsciiCase(sheets[i].name, options.sheet)) chosen = static_cast<int32_t>(i);
    }
    if (chosen < 0) {
      throw MissingSheetError(name + ": no sheet named \"" + options.sheet + "\"; the sheets are " + SheetList(names));
    }
  } else if (pugi::xml_node view = ChildByLocalName(ChildByLocalName(root, "bookViews"), "workbookView")) {
    int64_t tab = view.attribute("activeTab").as_llong(0);
    if (tab >= 0 && tab < static_cast<int64_t>(sheets.size())) chosen = static_cast<int32_t>(tab);
  }
  impl.sheet_index = chosen;
  impl.workbook->SetActiveSheetIndex(chosen);
  const SheetEntry& target = sheets[static_cast<size_t>(chosen)];
  if (target.kind != host::MemorySheet::Kind::Worksheet) return file;  // the command will fail on it
  if (target.part.empty() || !zip.Has(target.part)) {
    throw ReadError(name + ": sheet \"" + target.name + "\" has no part in the package");
  }

  std::vector<host::CellStyle> xf_styles;
  if (!pkg.styles_part.empty() && zip.Has(pkg.styles_part)) {
    pkg.styles_xml = zip.Read(pkg.styles_part);
    pugi::xml_document check;
    ParseSmallPart(check, pkg.styles_xml, name, pkg.styles_part);
    xf_styles = StylesOfCellFormats(pkg.styles_xml);
    pkg.cell_xf_count = static_cast<int32_t>(xf_styles.size());
  } else {
    pkg.styles_part.clear();
  }

  std::vector<std::string> strings;
  if (!shared_strings_part.empty() && zip.Has(shared_strings_part)) {
    SharedStringsReader reader(name, shared_strings_part);
    zip.Stream(shared_strings_part, [&](std::string_view chunk) { reader.Feed(chunk); });
    reader.Finish();
    strings = std::move(reader.strings);
  }

  pkg.sheet.part = target.part;
  host::MemorySheet& sheet = impl.workbook->Sheet(chosen);
  SheetReader reader(name, target.part, sheet, pkg.sheet, strings, xf_styles, *impl.workbook);
  uint64_t total = zip.DeclaredSize(target.part), done = 0;
  std::string stage = "reading " + target.name;
  zip.Stream(target.part, [&](std::string_view chunk) {
    reader.Feed(chunk);
    done += chunk.size();
    bool big = reader.dimension_rows > kProgressRows || (reader.dimension_rows == 0 && total > kProgressBytesWithoutDimension);
    if (options.progress && total > 0 && big) options.progress(stage, std::min(1.0, static_cast<double>(done) / total));
  });
  reader.Finish();
  return file;
}

}  // namespace lumbrel::io
