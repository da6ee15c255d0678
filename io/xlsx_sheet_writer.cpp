#include "io/xlsx_sheet_writer.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <future>
#include <optional>
#include <sstream>

#include <pugixml.hpp>

#include "host/a1_address.h"
#include "workbook/formula.h"
#include "workbook/memory_sheet_cells.h"
#include "io/thread_pool.h"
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

std::string ColsXml(const std::string& p, workbook::MemorySheet& sheet, const std::function<int32_t(workbook::StyleId)>& xf_of) {
  std::vector<int32_t> columns = sheet.DefinedColumns();
  if (columns.empty()) return "";
  std::string out = "<" + p + "cols>";
  size_t i = 0;
  while (i < columns.size()) {
    workbook::ColumnInfo info = sheet.GetColumnInfo(columns[i]);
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


// The rows of one piece: the sheet's rows [first, end). Which rows and how many go into a piece
// is settled on the calling thread; the cells are read and formatted on a worker.
struct RowSpan {
  int32_t first = 0;
  int32_t end = 0;
};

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

void AppendInt(std::string& out, int32_t n) {
  char buffer[16];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, n);
  out.append(buffer, end);
}

void AppendValue(const Tags& tags, const workbook::StoredCell& v, std::string& out) {
  if (v.kind == host::ValueKind::Empty) return;
  out += tags.v_open;
  switch (v.kind) {
    case host::ValueKind::Number: AppendXmlNumber(out, v.number); break;
    case host::ValueKind::Text: AppendEscaped(out, v.text, XmlPlace::Content); break;
    case host::ValueKind::Logical: out += v.logical ? '1' : '0'; break;
    case host::ValueKind::Error: out += host::ErrorText(v.error); break;
    case host::ValueKind::Empty: break;
  }
  out += tags.v_close;
}

// What a worker needs to write cells: the tags, the cell format of each style, the sheet for
// the blocks of array formulas, and each column's start of a cell tag ("<c r=\"AB").
struct CellWriter {
  CellWriter(const Tags& t, const std::vector<int32_t>& xf, const workbook::MemorySheet& s) : tags(t), xf_of_style(xf), sheet(s) {
    cell_open.resize(static_cast<size_t>(std::max(0, sheet.LastColumn())) + 1);
    for (size_t c = 1; c < cell_open.size(); ++c) cell_open[c] = tags.c_open + host::ColumnLetters(static_cast<int32_t>(c));
  }

  const Tags& tags;
  const std::vector<int32_t>& xf_of_style;
  const workbook::MemorySheet& sheet;
  std::vector<std::string> cell_open;

  int32_t XfOf(workbook::StyleId style) const { return style < xf_of_style.size() ? xf_of_style[style] : 0; }

  // `digits` is the row's number as written.
  void AppendCell(int32_t row, std::string_view digits, const workbook::StoredCell& cell, std::string& formula_text,
                  std::string& out) const {
    if (static_cast<size_t>(cell.column) < cell_open.size()) {
      out += cell_open[static_cast<size_t>(cell.column)];
    } else {
      out += tags.c_open;
      out += host::ColumnLetters(cell.column);
    }
    out += digits;
    out += '"';
    if (const int32_t xf = XfOf(cell.style); xf != 0) {
      out += " s=\"";
      AppendInt(out, xf);
      out += '"';
    }
    const host::ValueKind kind = cell.kind;
    if (cell.formula) {
      if (kind == host::ValueKind::Text) out += " t=\"str\"";
      else if (kind == host::ValueKind::Logical) out += " t=\"b\"";
      else if (kind == host::ValueKind::Error) out += " t=\"e\"";
      out += '>';
      out += tags.f_open;
      if (std::optional<host::Block> array = sheet.ArrayBlockAt({row, cell.column})) {
        out += " t=\"array\" ref=\"";
        out += host::BlockA1(*array);
        out += '"';
      }
      out += '>';
      formula_text.clear();
      cell.formula->AppendA1(formula_text, {row, cell.column});
      std::string_view text = formula_text;
      if (!text.empty() && text.front() == '=') text.remove_prefix(1);
      AppendEscaped(out, text, XmlPlace::Content);
      out += tags.f_close;
      AppendValue(tags, cell, out);
      out += tags.c_close;
      return;
    }
    if (kind == host::ValueKind::Empty) {
      out += "/>";
    } else if (kind == host::ValueKind::Text) {
      const std::string_view t = cell.text;
      bool keep_space = !t.empty() && (t.front() == ' ' || t.back() == ' ' || t.find('\n') != std::string::npos ||
                                        t.front() == '\t' || t.back() == '\t');
      out += keep_space ? tags.inline_open_preserve : tags.inline_open;
      AppendEscaped(out, t, XmlPlace::Content);
      out += tags.inline_close;
    } else {
      if (kind == host::ValueKind::Logical) out += " t=\"b\"";
      else if (kind == host::ValueKind::Error) out += " t=\"e\"";
      out += '>';
      AppendValue(tags, cell, out);
      out += tags.c_close;
    }
  }
};

// The attributes the file gave the row whose tag this is; nullptr for a row without any.
const RowRecord* RecordOf(const SheetParts& parts, uint32_t tag) {
  return tag > 0 && tag <= parts.rows.size() ? &parts.rows[tag - 1] : nullptr;
}

// A row without cells is written only for attributes of its own.
bool Written(uint32_t cells, const RowRecord* record, const workbook::RowInfo& info) {
  return cells > 0 || (record && !record->attributes.empty()) || info != workbook::RowInfo{};
}

// The row's format and height, as the row element's attributes.
void AppendRowInfo(const CellWriter& writer, const workbook::RowInfo& info, std::string& out) {
  if (info.has_style) {
    out += " s=\"";
    AppendInt(out, writer.XfOf(info.style));
    out += "\" customFormat=\"1\"";
  }
  if (info.height > 0) {
    out += " ht=\"";
    AppendXmlNumber(out, info.height);
    out += '"';
  }
  if (info.custom_height) out += " customHeight=\"1\"";
}

// The XML of a piece's rows, read from the sheet; any thread.
void FormatRows(const CellWriter& writer, const workbook::SheetCells& cells, const SheetParts& parts, RowSpan span,
                std::string& out) {
  // Each thread keeps its row and formula buffers from piece to piece.
  thread_local std::vector<workbook::StoredCell> row_cells;
  thread_local std::string formula_text;
  const Tags& tags = writer.tags;
  for (int32_t row = span.first; row < span.end; ++row) {
    cells.ReadRow(row, row_cells);
    const RowRecord* record = RecordOf(parts, cells.RowTag(row));
    const workbook::RowInfo info = cells.GetRowInfo(row);
    if (!Written(static_cast<uint32_t>(row_cells.size()), record, info)) continue;
    char buffer[16];
    const std::string_view digits(buffer, static_cast<size_t>(std::to_chars(buffer, buffer + sizeof buffer, row).ptr - buffer));
    out += tags.row_open;
    out += digits;
    out += '"';
    AppendRowInfo(writer, info, out);
    if (record) out += record->attributes;
    if (row_cells.empty()) {
      out += "/>";
      continue;
    }
    out += '>';
    for (const workbook::StoredCell& cell : row_cells) writer.AppendCell(row, digits, cell, formula_text, out);
    out += tags.row_close;
  }
}

// The sheet part in pieces: the head, pieces of rows, the tail.
class SheetPieces {
 public:
  SheetPieces(const WorkbookFile::Impl& impl, const SheetParts& parts, std::function<int32_t(workbook::StyleId)> xf_of,
              const WriteOptions& options)
      : parts_(parts), sheet_(impl.workbook->Sheet(impl.sheet_index)), xf_of_(std::move(xf_of)), options_(options),
        p_(parts.prefix), tags_(p_), block_cells_(options.piece_cells > 0 ? options.piece_cells : kBlockCells) {
    last_row_ = sheet_.LastRow();
    // Rows that only carry attributes (a custom height) may lie below the last cell.
    int32_t inserted = 0;
    for (const auto& change : sheet_.Changes()) {
      if (change.kind == workbook::StructuralChange::Kind::InsertRows) inserted += change.block.Rows();
    }
    int64_t attribute_rows = 0;
    for (const auto& r : parts_.rows) attribute_rows = std::max<int64_t>(attribute_rows, r.source_row);
    if (attribute_rows > 0) {
      last_row_ = static_cast<int32_t>(std::min<int64_t>(host::kMaxRows, std::max<int64_t>(last_row_, attribute_rows + inserted)));
    }
    stage_ = {base::N_("writing %1$s"), {sheet_.Name()}};
    const int32_t styles = sheet_.workbook().StyleCount();
    for (int32_t id = 0; id < styles; ++id) xf_of_style_.push_back(xf_of_(static_cast<workbook::StyleId>(id)));
  }

  std::string Head() {
    std::string out(kXmlDeclaration);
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
    return out;
  }

  /// Computes the formulas' results (the head is made before, from the sheet as the command
  /// left it) and opens the sheet for reading on every thread; the sheet does not change after.
  void StartRows() {
    sheet_.UpdateFormulaResults();
    cells_.emplace(sheet_);
    writer_.emplace(tags_, xf_of_style_, sheet_);
  }

  /// The next rows, about a piece's worth of cells; false when there are none left.
  bool NextSpan(RowSpan& span) {
    if (row_ > last_row_) return false;
    span.first = row_;
    size_t cells = 0, rows = 0;
    while (row_ <= last_row_ && cells < block_cells_ && rows < kBlockRows) {
      const int32_t row = row_++;
      const uint32_t count = cells_->CellCount(row);
      if (!Written(count, RecordOf(parts_, cells_->RowTag(row)), cells_->GetRowInfo(row))) continue;
      ++rows;
      cells += count;
    }
    span.end = row_;
    if (options_.progress && last_row_ > kProgressRows) {
      options_.progress(stage_, static_cast<double>(row_ - 1) / last_row_);
    }
    return true;
  }

  /// The XML of the span's rows; any thread, once StartRows was called.
  void Format(RowSpan span, std::string& out) const { FormatRows(*writer_, *cells_, parts_, span, out); }

  std::string Tail() const {
    std::string out = "</" + p_ + "sheetData>";
    for (const auto& e : parts_.after) out += e.xml;
    out += "</" + p_ + "worksheet>";
    return out;
  }

 private:
  // About a quarter of a megabyte of XML on survey sheets: enough work per thread, and each
  // piece long enough that compressing it on its own costs next to nothing in size.
  static constexpr size_t kBlockCells = 6144;
  static constexpr size_t kBlockRows = 16384;

  const SheetParts& parts_;
  workbook::MemorySheet& sheet_;
  std::function<int32_t(workbook::StyleId)> xf_of_;
  std::vector<int32_t> xf_of_style_;
  const WriteOptions& options_;
  std::string p_;
  Tags tags_;
  size_t block_cells_;
  base::Message stage_;
  int32_t row_ = 1;
  int32_t last_row_ = 0;
  std::optional<workbook::SheetCells> cells_;
  std::optional<CellWriter> writer_;
};

}  // namespace

DeflateStream DeflateSheetXml(const WorkbookFile::Impl& impl, const SheetParts& parts,
                              std::function<int32_t(workbook::StyleId)> xf_of, const WriteOptions& options) {
  SheetPieces sheet(impl, parts, std::move(xf_of), options);
  DeflateStream stream;
  std::string head = sheet.Head();
  sheet.StartRows();
  RowSpan span;
  // The head goes with the first piece, the tail with the last, so that a small sheet is one piece.
  if (!sheet.NextSpan(span)) {
    stream.Append(DeflatePiece(head + sheet.Tail(), PieceEnd::Last));
    return stream;
  }
  ThreadPool pool(options.threads > 0 ? options.threads : DefaultThreadCount(), options.thread_note);
  const size_t most_in_flight = static_cast<size_t>(2 * pool.size());
  std::deque<std::future<DeflatedPiece>> in_flight;
  for (;;) {
    const RowSpan rows = span;
    const bool last = !sheet.NextSpan(span);
    std::string tail = last ? sheet.Tail() : std::string();
    in_flight.push_back(pool.Submit([&sheet, rows, head = std::move(head), tail = std::move(tail), last] {
      // Each thread formats into a buffer of its own that it keeps, so that pieces do not each
      // take fresh pages from the system.
      thread_local std::string xml;
      xml.assign(head);
      sheet.Format(rows, xml);
      xml += tail;
      return DeflatePiece(xml, last ? PieceEnd::Last : PieceEnd::More);
    }));
    head.clear();
    while (in_flight.size() > most_in_flight || (last && !in_flight.empty())) {
      stream.Append(in_flight.front().get());
      in_flight.pop_front();
    }
    if (last) return stream;
  }
}

}  // namespace lumbrel::io
