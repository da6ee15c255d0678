#pragma once
// The rows of a big sheet part read in pieces on worker threads: where <sheetData> is cut, a
// piece read on its own (by the fast scanner, or expat where the scanner does not take it), and
// a piece's rows and cells put into the sheet in their order. A piece that does not read as the
// whole part would sends the part back to be read in one stream (ReadAgainInOneStream).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/xlsx_sheet_cells.h"

namespace lumbrel::io {

/// The rows of one piece of <sheetData>, read on a worker thread. A piece that has been applied
/// is read into again, so that its buffers are not fresh memory every time.
struct Piece {
  std::vector<ParsedRow> rows;
  std::vector<uint32_t> row_starts;  // the index in `cells` where each row's cells begin
  std::vector<ParsedCell> cells;
  int64_t lines = 0;                 // line ends in the piece
  bool failed = false;               // anything at all wrong: the part is read again in one stream
  std::string text;                  // the XML it is read from
  std::vector<std::string> formula_keys;  // of its normal formulas (RowParser::KeyFormulas)
};

/// Reads piece.text into the piece; what it held from a piece before goes.
Piece ReadPiece(Piece piece, const std::vector<std::string>& strings);

/// Puts a piece's rows and cells into the sheet, in their order.
void ApplyPiece(const Piece& piece, SheetBuilder& builder);

/// Where the pieces of <sheetData> are cut: before a <row> start tag of the part's prefix. A cut
/// in the wrong place (a "<row" in a comment) leaves a piece that is no well-formed XML, which
/// sends the part back to be read in one stream, so a cut never changes what is read.
class Cutter {
 public:
  explicit Cutter(const std::string& prefix) : row_("<" + prefix + "row"), data_end_("</" + prefix + "sheetData") {}

  /// The first row start in `text` at or after `from`; npos when none.
  size_t RowStart(std::string_view text, size_t from) const {
    for (size_t at = text.find(row_, from); at != std::string_view::npos; at = text.find(row_, at + 1)) {
      if (IsNameEnd(text, at + row_.size())) return at;
    }
    return std::string_view::npos;
  }

  /// The end tag of <sheetData>; npos when none.
  size_t DataEnd(std::string_view text) const {
    for (size_t at = text.find(data_end_); at != std::string_view::npos; at = text.find(data_end_, at + 1)) {
      if (IsNameEnd(text, at + data_end_.size())) return at;
    }
    return std::string_view::npos;
  }

 private:
  static bool IsNameEnd(std::string_view text, size_t at) {
    if (at >= text.size()) return false;
    const char c = text[at];
    return c == ' ' || c == '>' || c == '/' || c == '\t' || c == '\r' || c == '\n';
  }
  std::string row_, data_end_;
};

/// The <sheetData> start tag in the part's beginning: where it begins and the offset just after
/// it; nullopt while it is not all there yet.
struct DataStartTag {
  size_t begin = 0, end = 0;
  bool empty = false;  // <sheetData/>
};
std::optional<DataStartTag> FindDataStart(std::string_view head);

}  // namespace lumbrel::io
