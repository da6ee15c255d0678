#include "io/xlsx_sheet_writer.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <future>
#include <sstream>

#include <pugixml.hpp>

#include "host/a1_address.h"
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


// The rows of one piece, copied out of the sheet on the calling thread (the in-memory sheet is
// read by one thread at a time), so that worker threads can write their XML.
struct RowBlock {
  struct Row {
    int32_t row;
    const RowRecord* record;
    uint32_t first_cell, end_cell;
  };
  struct Cell {
    int32_t column;
    int32_t xf;
    host::Value value;                 // the constant, or the formula's result
    std::optional<std::string> formula;  // with its "="
    std::optional<host::Block> array;  // of an array formula's top-left cell
  };
  std::vector<Row> rows;
  std::vector<Cell> cells;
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

void AppendValue(const Tags& tags, const host::Value& v, std::string& out) {
  if (v.IsEmpty()) return;
  out += tags.v_open;
  if (v.IsNumber()) AppendXmlNumber(out, v.Number());
  else if (v.IsText()) AppendEscaped(out, v.Text(), XmlPlace::Content);
  else if (v.IsLogical()) out += v.Logical() ? '1' : '0';
  else if (v.IsError()) out += host::ErrorText(v.Error());
  out += tags.v_close;
}

void AppendCell(const Tags& tags, int32_t row, const RowBlock::Cell& cell, std::string& out) {
  out += tags.c_open;
  out += host::ColumnLetters(cell.column);
  AppendInt(out, row);
  out += '"';
  if (cell.xf != 0) {
    out += " s=\"";
    AppendInt(out, cell.xf);
    out += '"';
  }
  const host::Value& v = cell.value;
  if (cell.formula) {
    if (v.IsText()) out += " t=\"str\"";
    else if (v.IsLogical()) out += " t=\"b\"";
    else if (v.IsError()) out += " t=\"e\"";
    out += '>';
    out += tags.f_open;
    if (cell.array) {
      out += " t=\"array\" ref=\"";
      out += host::BlockA1(*cell.array);
      out += '"';
    }
    out += '>';
    std::string_view text = *cell.formula;
    if (!text.empty() && text.front() == '=') text.remove_prefix(1);
    AppendEscaped(out, text, XmlPlace::Content);
    out += tags.f_close;
    AppendValue(tags, v, out);
    out += tags.c_close;
    return;
  }
  if (v.IsEmpty()) {
    out += "/>";
  } else if (v.IsText()) {
    const std::string& t = v.Text();
    bool keep_space = !t.empty() && (t.front() == ' ' || t.back() == ' ' || t.find('\n') != std::string::npos ||
                                      t.front() == '\t' || t.back() == '\t');
    out += keep_space ? tags.inline_open_preserve : tags.inline_open;
    AppendEscaped(out, t, XmlPlace::Content);
    out += tags.inline_close;
  } else {
    if (v.IsLogical()) out += " t=\"b\"";
    else if (v.IsError()) out += " t=\"e\"";
    out += '>';
    AppendValue(tags, v, out);
    out += tags.c_close;
  }
}

// The XML of a block's rows; any thread.
void FormatBlock(const Tags& tags, const RowBlock& block, std::string& out) {
  for (const auto& r : block.rows) {
    out += tags.row_open;
    AppendInt(out, r.row);
    out += '"';
    if (r.record) out += r.record->attributes;
    out += '>';
    if (r.first_cell == r.end_cell) {
      // A row without cells is in the block only for attributes of its own.
      out.back() = '/';
      out += '>';
      continue;
    }
    for (uint32_t c = r.first_cell; c < r.end_cell; ++c) AppendCell(tags, r.row, block.cells[c], out);
    out += tags.row_close;
  }
}

// The sheet part in pieces: the head, blocks of rows, the tail.
class SheetPieces {
 public:
  SheetPieces(const WorkbookFile::Impl& impl, const SheetParts& parts, std::function<int32_t(host::StyleId)> xf_of,
              const WriteOptions& options)
      : parts_(parts), sheet_(impl.workbook->Sheet(impl.sheet_index)), xf_of_(std::move(xf_of)), options_(options),
        p_(parts.prefix), tags_(p_), block_cells_(options.piece_cells > 0 ? options.piece_cells : kBlockCells) {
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

  const Tags& tags() const { return tags_; }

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

  /// The next rows, about a piece's worth of cells; false when there are none left.
  bool NextBlock(RowBlock& block) {
    block.rows.clear();
    block.cells.clear();
    if (row_ > last_row_) return false;
    while (row_ <= last_row_ && block.cells.size() < block_cells_ && block.rows.size() < kBlockRows) {
      const int32_t row = row_++;
      const uint32_t tag = sheet_.GetRowTag(row);
      const RowRecord* record = tag > 0 && tag <= parts_.rows.size() ? &parts_.rows[tag - 1] : nullptr;
      const auto first = static_cast<uint32_t>(block.cells.size());
      sheet_.ForEachCellInRow(row, [&](int32_t column, const host::CellContent& given) {
        // The content is a temporary made for this call alone (not a const object), so its
        // texts can be moved into the block instead of copied.
        auto& cell = const_cast<host::CellContent&>(given);
        std::optional<host::Block> array;
        if (cell.formula) array = sheet_.ArrayBlockAt({row, column});
        block.cells.push_back({column, xf_of_(cell.style), std::move(cell.value), std::move(cell.formula), array});
      });
      const auto end = static_cast<uint32_t>(block.cells.size());
      if (first == end && (!record || record->attributes.empty())) continue;
      block.rows.push_back({row, record, first, end});
    }
    if (options_.progress && last_row_ > kProgressRows) {
      options_.progress(stage_, static_cast<double>(row_ - 1) / last_row_);
    }
    return true;
  }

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
  host::MemorySheet& sheet_;
  std::function<int32_t(host::StyleId)> xf_of_;
  const WriteOptions& options_;
  std::string p_;
  Tags tags_;
  size_t block_cells_;
  std::string stage_;
  int32_t row_ = 1;
  int32_t last_row_ = 0;
};

}  // namespace

DeflateStream DeflateSheetXml(const WorkbookFile::Impl& impl, const SheetParts& parts,
                              std::function<int32_t(host::StyleId)> xf_of, const WriteOptions& options) {
  SheetPieces sheet(impl, parts, std::move(xf_of), options);
  DeflateStream stream;
  std::string head = sheet.Head();
  RowBlock block;
  // The head goes with the first block, the tail with the last, so that a small sheet is one piece.
  if (!sheet.NextBlock(block)) {
    stream.Append(DeflatePiece(head + sheet.Tail(), PieceEnd::Last));
    return stream;
  }
  ThreadPool pool(options.threads > 0 ? options.threads : DefaultThreadCount());
  const size_t most_in_flight = static_cast<size_t>(2 * pool.size());
  std::deque<std::future<DeflatedPiece>> in_flight;
  const Tags& tags = sheet.tags();
  for (;;) {
    auto rows = std::make_shared<RowBlock>(std::move(block));
    block = RowBlock();
    block.cells.reserve(rows->cells.size() + rows->cells.size() / 8);
    block.rows.reserve(rows->rows.size() + rows->rows.size() / 8);
    const bool last = !sheet.NextBlock(block);
    std::string tail = last ? sheet.Tail() : std::string();
    in_flight.push_back(pool.Submit([&tags, rows, head = std::move(head), tail = std::move(tail), last] {
      // Each thread formats into a buffer of its own that it keeps, so that pieces do not each
      // take fresh pages from the system.
      thread_local std::string xml;
      xml.assign(head);
      FormatBlock(tags, *rows, xml);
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
