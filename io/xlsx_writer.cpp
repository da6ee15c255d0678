// Writes a .xlsx package: the sheet the command worked on is generated anew (streamed into the
// package while it is written), the workbook part gets "recalculate on open", styles.xml gets
// the cell formats the command made, and every other part is copied over unchanged.

#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "host/a1_address.h"
#include "host/ascii.h"
#include "io/number_formats.h"
#include "io/xlsx_package.h"
#include "io/xml_util.h"

namespace lumbrel::io {
namespace {

constexpr std::string_view kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kStylesType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
constexpr std::string_view kStylesContentType = "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";
constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr int32_t kProgressRows = 100'000;

constexpr std::string_view kDefaultStyles =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "</styleSheet>";

void AppendNumber(std::string& out, double number) {
  // The shortest text that reads back as the same double: a value survives any number of round trips.
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number);
  if (ec != std::errc()) {
    out += '0';
    return;
  }
  out.append(buffer, end);
}

std::string ArgbFromHostColor(int32_t color) {
  uint32_t bgr = static_cast<uint32_t>(color) & 0xFFFFFF;
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "FF%02X%02X%02X", bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
  return buffer;
}

void SetCount(pugi::xml_node list) {
  size_t n = 0;
  for (pugi::xml_node c : list.children()) n += c.type() == pugi::node_element;
  if (pugi::xml_attribute count = list.attribute("count")) count.set_value(static_cast<unsigned long long>(n));
  else list.prepend_attribute("count") = static_cast<unsigned long long>(n);
}

// The cell formats of styles.xml, with the ones the command's changes need appended. Every
// format keeps what it had; a changed style is a copy of its source format with the number
// format or the font replaced.
class StyleTable {
 public:
  StyleTable(const std::string& styles_xml) {
    text_ = styles_xml.empty() ? std::string(kDefaultStyles) : styles_xml;
    doc_.load_buffer(text_.data(), text_.size(), pugi::parse_default | pugi::parse_declaration);
    root_ = doc_.document_element();
    prefix_ = std::string(std::string_view(root_.name()).substr(0, std::string_view(root_.name()).size() - LocalName(root_.name()).size()));
    derived_ = StylesOfCellFormats(text_);
    if (derived_.empty()) derived_.push_back(host::CellStyle{});
  }

  bool changed() const { return changed_; }
  std::string Text() const { return SavePart(doc_); }

  int32_t XfFor(const host::CellStyle& style) {
    int32_t source = style.source_xf >= 0 && style.source_xf < static_cast<int32_t>(derived_.size()) ? style.source_xf : 0;
    const host::CellStyle& base = derived_[static_cast<size_t>(source)];
    if (host::CellStyle{style.source_xf, style.number_format, style.font_size, style.font_color} == base) return source;
    auto key = std::make_tuple(source, style.number_format, style.font_size, style.font_color);
    if (auto it = made_.find(key); it != made_.end()) return it->second;

    pugi::xml_node xfs = Ensure("cellXfs", {});
    pugi::xml_node source_xf = Nth(xfs, source);
    pugi::xml_node xf = source_xf ? xfs.append_copy(source_xf) : xfs.append_child((prefix_ + "xf").c_str());
    if (style.number_format != base.number_format) {
      Set(xf, "numFmtId", std::to_string(NumberFormatId(style.number_format)));
      Set(xf, "applyNumberFormat", "1");
    }
    if (style.font_size != base.font_size || style.font_color != base.font_color) {
      int64_t font = xf.attribute("fontId").as_llong(0);
      Set(xf, "fontId", std::to_string(FontFor(font, style.font_size, style.font_color)));
      Set(xf, "applyFont", "1");
    }
    SetCount(xfs);
    changed_ = true;
    int32_t index = static_cast<int32_t>(derived_.size() + made_.size());
    made_.emplace(key, index);
    return index;
  }

 private:
  static void Set(pugi::xml_node node, const char* name, const std::string& value) {
    if (pugi::xml_attribute a = node.attribute(name)) a.set_value(value.c_str());
    else node.append_attribute(name) = value.c_str();
  }

  static pugi::xml_node Nth(pugi::xml_node list, int64_t n) {
    for (pugi::xml_node c : list.children()) {
      if (c.type() != pugi::node_element) continue;
      if (n-- == 0) return c;
    }
    return {};
  }

  // The child list `local`, made where the schema puts it (before the first of `before`) if missing.
  pugi::xml_node Ensure(std::string_view local, std::initializer_list<std::string_view> before) {
    if (pugi::xml_node n = ChildByLocalName(root_, local)) return n;
    std::string name = prefix_ + std::string(local);
    for (std::string_view b : before) {
      if (pugi::xml_node next = ChildByLocalName(root_, b)) return root_.insert_child_before(name.c_str(), next);
    }
    return root_.append_child(name.c_str());
  }

  int64_t NumberFormatId(const std::string& code) {
    if (auto id = BuiltInNumberFormatId(code)) return *id;
    pugi::xml_node formats = Ensure("numFmts", {"fonts", "fills", "borders", "cellStyleXfs", "cellXfs"});
    int64_t highest = 163;  // custom formats start at 164
    for (pugi::xml_node f : formats.children()) {
      if (f.type() != pugi::node_element) continue;
      if (code == f.attribute("formatCode").value()) return f.attribute("numFmtId").as_llong();
      highest = std::max<int64_t>(highest, f.attribute("numFmtId").as_llong());
    }
    pugi::xml_node f = formats.append_child((prefix_ + "numFmt").c_str());
    f.append_attribute("numFmtId") = static_cast<long long>(highest + 1);
    f.append_attribute("formatCode") = code.c_str();
    SetCount(formats);
    return highest + 1;
  }

  int64_t FontFor(int64_t base, double size, int32_t color) {
    auto key = std::make_tuple(base, size, color);
    if (auto it = fonts_made_.find(key); it != fonts_made_.end()) return it->second;
    pugi::xml_node fonts = Ensure("fonts", {"fills", "borders", "cellStyleXfs", "cellXfs"});
    pugi::xml_node source = Nth(fonts, base);
    pugi::xml_node font = source ? fonts.append_copy(source) : fonts.append_child((prefix_ + "font").c_str());
    // Children of a font come in a fixed order: ... sz, color, name, family ...
    pugi::xml_node sz = ChildByLocalName(font, "sz");
    if (!sz) {
      pugi::xml_node after = ChildByLocalName(font, "color");
      if (!after) after = ChildByLocalName(font, "name");
      if (!after) after = ChildByLocalName(font, "family");
      sz = after ? font.insert_child_before((prefix_ + "sz").c_str(), after) : font.append_child((prefix_ + "sz").c_str());
    }
    Set(sz, "val", [&] {
      std::string t;
      AppendNumber(t, size);
      return t;
    }());
    pugi::xml_node c = ChildByLocalName(font, "color");
    if (color == host::kAutomaticColor) {
      if (c) font.remove_child(c);
    } else {
      if (!c) c = font.insert_child_after((prefix_ + "color").c_str(), sz);
      while (c.first_attribute()) c.remove_attribute(c.first_attribute());
      c.append_attribute("rgb") = ArgbFromHostColor(color).c_str();
    }
    size_t n = 0;
    for (pugi::xml_node f : fonts.children()) n += f.type() == pugi::node_element;
    SetCount(fonts);
    int64_t index = static_cast<int64_t>(n) - 1;
    fonts_made_.emplace(key, index);
    return index;
  }

  std::string text_;
  pugi::xml_document doc_;
  pugi::xml_node root_;
  std::string prefix_;
  std::vector<host::CellStyle> derived_;
  std::map<std::tuple<int32_t, std::string, double, int32_t>, int32_t> made_;
  std::map<std::tuple<int64_t, double, int32_t>, int64_t> fonts_made_;
  bool changed_ = false;
};

std::string ChangeText(const host::StructuralChange& change) {
  switch (change.kind) {
    case host::StructuralChange::Kind::InsertRows:
      return "rows from " + std::to_string(change.block.first.row) + " moved down";
    case host::StructuralChange::Kind::InsertColumns:
      return "columns from " + host::ColumnLetters(change.block.first.column) + " moved right";
    case host::StructuralChange::Kind::SortRows:
      return "rows " + std::to_string(change.block.first.row) + " to " + std::to_string(change.block.last.row) + " of " +
             host::ColumnLetters(change.block.first.column) + ":" + host::ColumnLetters(change.block.last.column) +
             " were sorted";
  }
  return "";
}

bool Moves(const host::StructuralChange& change, const host::Block& b) {
  switch (change.kind) {
    case host::StructuralChange::Kind::InsertRows:
      return b.last.row >= change.block.first.row;
    case host::StructuralChange::Kind::InsertColumns:
      return b.last.column >= change.block.first.column;
    case host::StructuralChange::Kind::SortRows:
      return b.first.row <= change.block.last.row && b.last.row >= change.block.first.row &&
             b.first.column <= change.block.last.column && b.last.column >= change.block.first.column;
  }
  return false;
}

struct KeptKind {
  std::string_view local;
  std::string_view what;
  bool anchored_elsewhere;  // its positions live in another part (a drawing's anchors)
  bool plural = false;      // "merged cells ... kept where they were"
};
constexpr KeptKind kKeptKinds[] = {
    {"mergeCells", "merged cells", false, true},
    {"conditionalFormatting", "conditional format", false},
    {"dataValidations", "data validation", false},
    {"hyperlinks", "hyperlink", false},
    {"autoFilter", "filter", false},
    {"protectedRanges", "protected range", false},
    {"ignoredErrors", "ignored-error mark", false},
    {"rowBreaks", "page breaks", false, true},
    {"colBreaks", "page breaks", false, true},
    {"drawing", "drawing (pictures, charts)", true},
    {"legacyDrawing", "notes", true, true},
    {"tableParts", "table", true},
    {"oleObjects", "embedded objects", true, true},
    {"controls", "controls", true, true},
};

std::vector<std::string> KeptPartWarnings(const std::string& sheet_name, const SheetParts& parts,
                                          const std::vector<host::StructuralChange>& changes) {
  std::vector<std::string> warnings;
  if (changes.empty()) return warnings;
  for (const auto& element : parts.after) {
    const KeptKind* kind = nullptr;
    for (const auto& k : kKeptKinds) {
      if (k.local == element.local_name) kind = &k;
    }
    if (!kind) continue;
    if (kind->anchored_elsewhere) {
      warnings.push_back(sheet_name + ": " + std::string(kind->what) + " kept where " +
                         (kind->plural ? "they were" : "it was") + "; " + ChangeText(changes.front()));
      continue;
    }
    std::vector<std::string> hit;
    const host::StructuralChange* first_change = nullptr;
    for (const auto& ref : element.refs) {
      for (const auto& change : changes) {
        if (Moves(change, ref)) {
          if (!first_change) first_change = &change;
          hit.push_back(host::BlockA1(ref));
          break;
        }
      }
    }
    if (hit.empty()) continue;
    std::string list;
    for (size_t i = 0; i < hit.size() && i < 3; ++i) list += (i ? ", " : " ") + hit[i];
    if (hit.size() > 3) list += " and " + std::to_string(hit.size() - 3) + " more";
    warnings.push_back(sheet_name + ": " + std::string(kind->what) + list + " kept where " +
                       (hit.size() == 1 && !kind->plural ? "it was" : "they were") + "; " + ChangeText(*first_change));
  }
  return warnings;
}

// Defined names are kept as the workbook has them; one that points into the sheet no longer
// points where the cells went.
std::vector<std::string> DefinedNameWarnings(const std::string& sheet_name, const std::string& workbook_xml,
                                             const std::vector<host::StructuralChange>& changes) {
  std::vector<std::string> warnings;
  if (changes.empty()) return warnings;
  pugi::xml_document doc;
  if (!doc.load_buffer(workbook_xml.data(), workbook_xml.size())) return warnings;
  std::string quoted = "'";
  for (char c : sheet_name) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  quoted += "'!";
  for (pugi::xml_node n : ChildByLocalName(doc.document_element(), "definedNames").children()) {
    std::string_view text = n.text().get();
    bool refers = text.find(quoted) != std::string_view::npos;
    for (size_t at = text.find(sheet_name + "!"); !refers && at != std::string_view::npos;
         at = text.find(sheet_name + "!", at + 1)) {
      // A whole name, not the end of a longer one.
      refers = at == 0 || std::string_view("=(,+-*/&^ :;").find(text[at - 1]) != std::string_view::npos;
    }
    if (!refers) continue;
    warnings.push_back(sheet_name + ": defined name \"" + std::string(n.attribute("name").value()) + "\" (" +
                       std::string(text) + ") kept as it was; " + ChangeText(changes.front()));
  }
  return warnings;
}

// The <sheetViews> of the file with the selection the sheet has now.
std::string SheetViewsWithSelection(const SheetParts& parts, const host::Block& selection) {
  std::string p = parts.prefix;
  std::string sqref = host::BlockA1(selection);
  std::string active = host::ToA1(selection.first);
  if (parts.sheet_views.empty()) {
    return "<" + p + "sheetViews><" + p + "sheetView workbookViewId=\"0\"><" + p + "selection activeCell=\"" + active +
           "\" sqref=\"" + sqref + "\"/></" + p + "sheetView></" + p + "sheetViews>";
  }
  pugi::xml_document doc;
  if (!doc.load_buffer(parts.sheet_views.data(), parts.sheet_views.size())) return parts.sheet_views;
  pugi::xml_node view = ChildByLocalName(doc.document_element(), "sheetView");
  if (!view) return parts.sheet_views;
  std::string pane = parts.selection_pane.empty() ? "topLeft" : parts.selection_pane;
  pugi::xml_node last_kept;
  for (pugi::xml_node c = view.first_child(); c;) {
    pugi::xml_node next = c.next_sibling();
    if (LocalName(c.name()) == "selection") {
      std::string its_pane = c.attribute("pane") ? c.attribute("pane").value() : "topLeft";
      if (its_pane == pane) view.remove_child(c);
    } else if (LocalName(c.name()) == "pane") {
      last_kept = c;
    }
    c = next;
  }
  // A selection goes after the pane and before any pivot selection.
  pugi::xml_node chosen = last_kept ? view.insert_child_after((p + "selection").c_str(), last_kept)
                                       : view.prepend_child((p + "selection").c_str());
  if (!parts.selection_pane.empty()) chosen.append_attribute("pane") = parts.selection_pane.c_str();
  chosen.append_attribute("activeCell") = active.c_str();
  chosen.append_attribute("sqref") = sqref.c_str();
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
  return out.str();
}

std::string ColsXml(const std::string& p, host::MemorySheet& sheet, const std::function<int32_t(host::StyleId)>& xf_of) {
  std::vector<int32_t> columns = sheet.DefinedColumns();
  if (columns.empty()) return "";
  std::string out = "<" + p + "cols>";
  size_t i = 0;
  while (i < columns.size()) {
    host::ColumnInfo info = sheet.GetColumnInfo(columns[i]);
    size_t j = i;
    while (j + 1 < columns.size() && columns[j + 1] == columns[j] + 1 && sheet.GetColumnInfo(columns[j + 1]) == info) ++j;
    out += "<" + p + "col min=\"" + std::to_string(columns[i]) + "\" max=\"" + std::to_string(columns[j]) + "\" width=\"";
    // A column without a width of its own gets the spreadsheet's usual default, not 0 (which hides it).
    AppendNumber(out, info.width > 0 ? info.width : 9.140625);
    out += '"';
    if (int32_t xf = xf_of(info.style); xf != 0) out += " style=\"" + std::to_string(xf) + "\"";
    if (info.hidden) out += " hidden=\"1\"";
    if (info.custom_width) out += " customWidth=\"1\"";
    out += "/>";
    i = j + 1;
  }
  out += "</" + p + "cols>";
  return out;
}

// Produces the sheet XML piece by piece while the package is written.
class SheetXml {
 public:
  SheetXml(const WorkbookFile::Impl& impl, const SheetParts& parts, std::function<int32_t(host::StyleId)> xf_of,
           const WriteOptions& options)
      : parts_(parts), sheet_(impl.workbook->Sheet(impl.sheet_index)), xf_of_(std::move(xf_of)), options_(options),
        p_(parts.prefix) {
    last_row_ = sheet_.LastRow();
    // Rows that only carry attributes (a custom height) may lie below the last cell.
    int32_t inserted = 0;
    for (const auto& change : sheet_.Changes()) {
      if (change.kind == host::StructuralChange::Kind::InsertRows) inserted += change.block.Rows();
    }
    int64_t attribute_rows = 0;
    for (const auto& r : parts_.rows) attribute_rows = std::max<int64_t>(attribute_rows, r.source_row);
    if (attribute_rows > 0) {
      last_row_ = static_cast<int32_t>(std::min<int64_t>(host::kMaxRows, std::max<int64_t>(last_row_, attribute_rows + inserted)));
    }
    stage_ = "writing " + sheet_.Name();
  }

  bool Next(std::string& out) {
    switch (step_) {
      case 0: Head(out); step_ = 1; return true;
      case 1:
        if (row_ > last_row_) {
          out += "</" + p_ + "sheetData>";
          for (const auto& e : parts_.after) out += e.xml;
          out += "</" + p_ + "worksheet>";
          step_ = 2;
          return false;
        }
        while (row_ <= last_row_ && out.size() < (256u << 10)) Row(row_++, out);
        if (options_.progress && last_row_ > kProgressRows) {
          options_.progress(stage_, static_cast<double>(row_ - 1) / last_row_);
        }
        return true;
      default:
        return false;
    }
  }

 private:
  void Head(std::string& out) {
    out += kXmlDeclaration;
    if (parts_.root_start_tag.empty()) {
      out += "<worksheet xmlns=\"" + std::string(kMainNs) + "\" xmlns:r=\"" + std::string(kRelNs) + "\">";
    } else {
      out += parts_.root_start_tag;
    }
    out += parts_.sheet_pr;
    std::string dimension = "A1";
    if (int32_t last = sheet_.LastRow(); last > 0) {
      int32_t last_column = std::max(1, sheet_.LastColumn());
      dimension = "A" + std::to_string(std::max(1, sheet_.FirstRow())) + ":" + host::ColumnLetters(last_column) +
                  std::to_string(last);
      if (dimension == "A1:A1") dimension = "A1";
    }
    out += "<" + p_ + "dimension ref=\"" + dimension + "\"/>";
    out += SheetViewsWithSelection(parts_, sheet_.SelectedBlock());
    out += parts_.sheet_format_pr;
    out += ColsXml(p_, sheet_, xf_of_);
    out += "<" + p_ + "sheetData>";
  }

  void Row(int32_t row, std::string& out) {
    uint32_t tag = sheet_.GetRowTag(row);
    const RowRecord* record = tag > 0 && tag <= parts_.rows.size() ? &parts_.rows[tag - 1] : nullptr;
    size_t start = out.size();
    out += tags_.row_open;
    AppendInt(out, row);
    out += '"';
    if (record) out += record->attributes;
    out += '>';
    size_t open_end = out.size();
    sheet_.ForEachCellInRow(row, [&](int32_t column, const host::CellContent& cell) { Cell(row, column, cell, out); });
    if (out.size() == open_end) {
      if (!record || record->attributes.empty()) {
        out.resize(start);  // nothing to say about this row
        return;
      }
      out.back() = '/';
      out += '>';
      return;
    }
    out += tags_.row_close;
  }

  void Cell(int32_t row, int32_t column, const host::CellContent& cell, std::string& out) {
    host::CellRef ref{row, column};
    out += tags_.c_open;
    out += host::ColumnLetters(column);
    AppendInt(out, row);
    out += '"';
    if (int32_t xf = xf_of_(cell.style); xf != 0) {
      out += " s=\"";
      AppendInt(out, xf);
      out += '"';
    }
    if (cell.formula) {
      host::Value result = sheet_.GetCellValue(ref);
      std::string_view type;
      if (result.IsText()) type = "str";
      else if (result.IsLogical()) type = "b";
      else if (result.IsError()) type = "e";
      if (!type.empty()) out += " t=\"" + std::string(type) + "\"";
      out += '>';
      out += tags_.f_open;
      if (auto block = sheet_.ArrayBlockAt(ref)) out += " t=\"array\" ref=\"" + host::BlockA1(*block) + "\"";
      out += '>';
      std::string_view text = *cell.formula;
      if (!text.empty() && text.front() == '=') text.remove_prefix(1);
      AppendEscaped(out, text, false);
      out += tags_.f_close;
      AppendValue(result, out);
      out += tags_.c_close;
      return;
    }
    const host::Value& v = cell.value;
    if (v.IsEmpty()) {
      out += "/>";
    } else if (v.IsText()) {
      const std::string& t = v.Text();
      bool keep_space = !t.empty() && (t.front() == ' ' || t.back() == ' ' || t.find('\n') != std::string::npos ||
                                        t.front() == '\t' || t.back() == '\t');
      out += keep_space ? tags_.inline_open_preserve : tags_.inline_open;
      AppendEscaped(out, t, false);
      out += tags_.inline_close;
    } else {
      if (v.IsLogical()) out += " t=\"b\"";
      else if (v.IsError()) out += " t=\"e\"";
      out += '>';
      AppendValue(v, out);
      out += tags_.c_close;
    }
  }

  void AppendValue(const host::Value& v, std::string& out) {
    if (v.IsEmpty()) return;
    out += tags_.v_open;
    if (v.IsNumber()) AppendNumber(out, v.Number());
    else if (v.IsText()) AppendEscaped(out, v.Text(), false);
    else if (v.IsLogical()) out += v.Logical() ? '1' : '0';
    else if (v.IsError()) out += host::ErrorText(v.Error());
    out += tags_.v_close;
  }

  static void AppendInt(std::string& out, int32_t n) {
    char buffer[16];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, n);
    out.append(buffer, end);
  }

  // The tags written for every cell, with the file's namespace prefix, made once.
  struct Tags {
    explicit Tags(const std::string& p)
        : row_open("<" + p + "row r=\""), row_close("</" + p + "row>"), c_open("<" + p + "c r=\""),
          c_close("</" + p + "c>"), f_open("<" + p + "f"), f_close("</" + p + "f>"), v_open("<" + p + "v>"),
          v_close("</" + p + "v>"), inline_open(" t=\"inlineStr\"><" + p + "is><" + p + "t>"),
          inline_open_preserve(" t=\"inlineStr\"><" + p + "is><" + p + "t xml:space=\"preserve\">"),
          inline_close("</" + p + "t></" + p + "is></" + p + "c>") {}
    std::string row_open, row_close, c_open, c_close, f_open, f_close, v_open, v_close;
    std::string inline_open, inline_open_preserve, inline_close;
  };

  const SheetParts& parts_;
  host::MemorySheet& sheet_;
  std::function<int32_t(host::StyleId)> xf_of_;
  const WriteOptions& options_;
  std::string p_;
  Tags tags_{p_};
  std::string stage_;
  int step_ = 0;
  int32_t row_ = 1;
  int32_t last_row_ = 0;
};

std::string ContentTypesWithout(const std::string& xml, const std::string& part, const std::string& file) {
  pugi::xml_document doc;
  ParseSmallPart(doc, xml, file, "[Content_Types].xml");
  for (pugi::xml_node o : doc.document_element().children()) {
    if (LocalName(o.name()) == "Override" && std::string_view(o.attribute("PartName").value()) == "/" + part) {
      doc.document_element().remove_child(o);
      break;
    }
  }
  return SavePart(doc);
}

std::string ContentTypesWithStyles(const std::string& xml, const std::string& part, const std::string& file) {
  pugi::xml_document doc;
  ParseSmallPart(doc, xml, file, "[Content_Types].xml");
  pugi::xml_node o = doc.document_element().append_child("Override");
  o.append_attribute("PartName") = ("/" + part).c_str();
  o.append_attribute("ContentType") = std::string(kStylesContentType).c_str();
  return SavePart(doc);
}

std::string WorkbookWithFullCalc(const std::string& xml, const std::string& file, const std::string& part) {
  pugi::xml_document doc;
  ParseSmallPart(doc, xml, file, part);
  pugi::xml_node root = doc.document_element();
  std::string prefix(std::string_view(root.name()).substr(0, std::string_view(root.name()).size() - LocalName(root.name()).size()));
  pugi::xml_node calc = ChildByLocalName(root, "calcPr");
  if (!calc) {
    pugi::xml_node after;
    for (std::string_view name : {"sheets", "functionGroups", "externalReferences", "definedNames"}) {
      if (pugi::xml_node n = ChildByLocalName(root, name)) after = n;
    }
    calc = after ? root.insert_child_after((prefix + "calcPr").c_str(), after) : root.append_child((prefix + "calcPr").c_str());
  }
  // Readers that do not recalculate show the stored results; the spreadsheet program
  // recalculates everything on opening.
  if (pugi::xml_attribute a = calc.attribute("fullCalcOnLoad")) a.set_value("1");
  else calc.append_attribute("fullCalcOnLoad") = "1";
  return SavePart(doc);
}

struct RelsEdit {
  std::string remove_type;  // a relationship kind to drop ("calcChain")
  std::string add_styles_target;  // a styles relationship to add (relative target)
};

std::string EditRels(const std::string& xml, const RelsEdit& edit, const std::string& file, const std::string& part) {
  pugi::xml_document doc;
  ParseSmallPart(doc, xml, file, part);
  pugi::xml_node root = doc.document_element();
  std::set<std::string> ids;
  for (pugi::xml_node r = root.first_child(); r;) {
    pugi::xml_node next = r.next_sibling();
    ids.insert(r.attribute("Id").value());
    if (!edit.remove_type.empty() && IsRelationshipType(r.attribute("Type").value(), edit.remove_type)) root.remove_child(r);
    r = next;
  }
  if (!edit.add_styles_target.empty()) {
    std::string id = "rIdStyles";
    for (int n = 1; ids.count(id); ++n) id = "rIdStyles" + std::to_string(n);
    pugi::xml_node r = root.append_child("Relationship");
    r.append_attribute("Id") = id.c_str();
    r.append_attribute("Type") = std::string(kStylesType).c_str();
    r.append_attribute("Target") = edit.add_styles_target.c_str();
  }
  return SavePart(doc);
}

std::string XmlAttributeText(std::string_view text) {
  std::string out;
  AppendEscaped(out, text, true);
  return out;
}

}  // namespace

std::vector<std::string> WriteXlsx(const WorkbookFile& file, const std::string& path, const WriteOptions& options) {
  const WorkbookFile::Impl& impl = file.impl();
  host::MemorySheet& sheet = impl.workbook->Sheet(impl.sheet_index);
  const XlsxPackage* pkg = impl.package ? &*impl.package : nullptr;
  static const SheetParts kNoParts;
  const SheetParts& parts = pkg && !pkg->sheet.part.empty() ? pkg->sheet : kNoParts;
  bool sheet_loaded = !pkg || !pkg->sheet.part.empty();

  std::vector<std::string> warnings;
  if (pkg && sheet_loaded) {
    warnings = KeptPartWarnings(sheet.Name(), parts, sheet.Changes());
    for (auto& w : DefinedNameWarnings(sheet.Name(), pkg->workbook_xml, sheet.Changes())) warnings.push_back(std::move(w));
  }

  // Every style of the workbook gets its cell format before the sheet is streamed.
  auto styles = std::make_shared<StyleTable>(pkg ? pkg->styles_xml : std::string());
  auto xf_of_style = std::make_shared<std::vector<int32_t>>();
  for (int32_t id = 0; id < impl.workbook->StyleCount(); ++id) {
    xf_of_style->push_back(id == 0 ? 0 : styles->XfFor(impl.workbook->Style(static_cast<host::StyleId>(id))));
  }
  auto xf_of = [xf_of_style](host::StyleId id) { return id < xf_of_style->size() ? (*xf_of_style)[id] : 0; };

  ZipWriter zip(path);
  auto sheet_xml = std::make_shared<SheetXml>(impl, parts, xf_of, options);

  if (!pkg) {
    // A new package: a workbook with one sheet.
    zip.Add("[Content_Types].xml",
            std::string(kXmlDeclaration) +
                "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
                "<Override PartName=\"/xl/styles.xml\" ContentType=\"" + std::string(kStylesContentType) + "\"/>"
                "</Types>");
    zip.Add("_rels/.rels",
            std::string(kXmlDeclaration) +
                "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
                "</Relationships>");
    zip.Add("xl/workbook.xml",
            std::string(kXmlDeclaration) + "<workbook xmlns=\"" + std::string(kMainNs) + "\" xmlns:r=\"" + std::string(kRelNs) +
                "\"><bookViews><workbookView activeTab=\"0\"/></bookViews><sheets><sheet name=\"" +
                XmlAttributeText(sheet.Name()) + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets><calcPr fullCalcOnLoad=\"1\"/></workbook>");
    zip.Add("xl/_rels/workbook.xml.rels",
            std::string(kXmlDeclaration) +
                "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                "<Relationship Id=\"rId2\" Type=\"" + std::string(kStylesType) + "\" Target=\"styles.xml\"/>"
                "</Relationships>");
    zip.Add("xl/styles.xml", styles->Text());
    zip.AddGenerated("xl/worksheets/sheet1.xml", [sheet_xml](std::string& out) { return sheet_xml->Next(out); });
    zip.Finish();
    return warnings;
  }

  // A package read from a file: the untouched parts are copied in their order.
  std::string styles_part = pkg->styles_part;
  bool add_styles = styles->changed() && styles_part.empty();
  if (add_styles) styles_part = "xl/styles.xml";
  std::string content_types = pkg->content_types_xml;
  if (!pkg->calc_chain_part.empty()) content_types = ContentTypesWithout(content_types, pkg->calc_chain_part, impl.name);
  if (add_styles) content_types = ContentTypesWithStyles(content_types, styles_part, impl.name);
  RelsEdit rels_edit;
  if (!pkg->calc_chain_part.empty()) rels_edit.remove_type = "calcChain";
  if (add_styles) {
    // The target relative to the workbook part's folder.
    size_t slash = pkg->workbook_part.rfind('/');
    std::string folder = slash == std::string::npos ? "" : pkg->workbook_part.substr(0, slash + 1);
    rels_edit.add_styles_target = styles_part.rfind(folder, 0) == 0 ? styles_part.substr(folder.size()) : "/" + styles_part;
  }
  bool edit_rels = !rels_edit.remove_type.empty() || !rels_edit.add_styles_target.empty();

  auto same = [](const std::string& a, const std::string& b) { return host::EqualsIgnoringAsciiCase(a, b); };
  for (const std::string& name : pkg->zip->Names()) {
    if (same(name, pkg->content_types_part)) {
      zip.Add(name, content_types);
    } else if (same(name, pkg->workbook_part)) {
      zip.Add(name, WorkbookWithFullCalc(pkg->workbook_xml, impl.name, pkg->workbook_part));
    } else if (edit_rels && same(name, pkg->workbook_rels_part)) {
      zip.Add(name, EditRels(pkg->workbook_rels_xml, rels_edit, impl.name, pkg->workbook_rels_part));
    } else if (!pkg->calc_chain_part.empty() && same(name, pkg->calc_chain_part)) {
      // A calculation chain lists formula cells by address; after the command it is stale.
    } else if (styles->changed() && same(name, styles_part)) {
      zip.Add(name, styles->Text());
    } else if (sheet_loaded && same(name, parts.part)) {
      zip.AddGenerated(name, [sheet_xml](std::string& out) { return sheet_xml->Next(out); });
    } else if (!name.empty() && name.back() != '/') {
      zip.CopyFrom(*pkg->zip, name);
    }
  }
  if (add_styles) zip.Add(styles_part, styles->Text());
  zip.Finish();
  return warnings;
}

}  // namespace lumbrel::io
