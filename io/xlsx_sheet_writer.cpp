#include "io/xlsx_sheet_writer.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include <pugixml.hpp>

#include "host/a1_address.h"
#include "io/xml_util.h"

namespace lumbrel::io {
namespace {

constexpr int32_t kProgressRows = 100'000;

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
    AppendXmlNumber(out, info.width > 0 ? info.width : 9.140625);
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

}  // namespace

// Produces the sheet XML piece by piece while the package is written.
struct SheetXml::Impl {
 public:
  Impl(const WorkbookFile::Impl& impl, const SheetParts& parts, std::function<int32_t(host::StyleId)> xf_of,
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
      AppendEscaped(out, text, XmlPlace::Content);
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
      AppendEscaped(out, t, XmlPlace::Content);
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
    if (v.IsNumber()) AppendXmlNumber(out, v.Number());
    else if (v.IsText()) AppendEscaped(out, v.Text(), XmlPlace::Content);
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

SheetXml::SheetXml(const WorkbookFile::Impl& impl, const SheetParts& parts, std::function<int32_t(host::StyleId)> xf_of,
                   const WriteOptions& options)
    : impl_(std::make_unique<Impl>(impl, parts, std::move(xf_of), options)) {}
SheetXml::~SheetXml() = default;
bool SheetXml::Next(std::string& out) { return impl_->Next(out); }

}  // namespace lumbrel::io
