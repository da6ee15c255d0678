#include "io/xlsx_sheet_pieces.h"

#include <algorithm>

#include "io/xlsx_sheet_reader.h"
#include "io/xml_scan.h"
#include "io/xml_util.h"

namespace lumbrel::io {
namespace {

// What the events of a piece do, whichever parser gives them. A piece is read as the content
// of an element of its own. Anything that would make its events differ from those of the whole
// part (a cell inside a cell) makes it fail instead, with what went wrong in `fault`.
class PieceEvents : public XmlEvents {
 public:
  PieceEvents(Piece& piece, const std::vector<std::string>& strings) : piece_(piece), cells_(strings) {
    cells_.KeyFormulas(piece.formula_keys);
  }

  bool Start(std::string_view name, const XmlStream::Attributes& attributes) override {
    if (++depth_ == 1) return true;  // the piece's own element
    std::string_view local = LocalName(name);
    if ((local == "row" || local == "c") && cells_.in_cell()) return Failed(Nested());
    try {
      if (cells_.Start(local, attributes) == RowParser::Event::Row) {
        piece_.row_starts.push_back(static_cast<uint32_t>(piece_.cells.size()));
        piece_.rows.push_back(cells_.row());
      }
    } catch (const SheetFault& fault) {
      return Failed(fault.message());
    }
    return true;
  }
  bool End(std::string_view name) override {
    if (--depth_ == 0) return true;
    std::string_view local = LocalName(name);
    if (local == "c" && !cells_.in_cell()) return Failed(Nested());
    if (cells_.End(local) == RowParser::Event::CellEnd) {
      piece_.cells.push_back(std::move(cells_.cell()));
    }
    return true;
  }
  bool Text(std::string_view text) override {
    cells_.Text(text);
    return true;
  }
  const base::Message& fault() const { return fault_; }

 private:
  // Never shown: a piece that fails is read again with the rest of the part in one stream.
  static base::Message Nested() { return base::Message::Verbatim("nested"); }

  bool Failed(base::Message fault) {
    fault_ = std::move(fault);
    return false;
  }

  Piece& piece_;
  RowParser cells_;
  int depth_ = 0;
  base::Message fault_;
};

// The events of a piece from expat.
class PieceReader : public XmlStream {
 public:
  PieceReader(Piece& piece, const std::vector<std::string>& strings) : XmlStream("", ""), events_(piece, strings) {}

 protected:
  void Start(std::string_view name, const Attributes& attributes) override {
    if (!events_.Start(name, attributes)) Fail(events_.fault());
  }
  void End(std::string_view name) override {
    if (!events_.End(name)) Fail(events_.fault());
  }
  void Text(std::string_view text) override { events_.Text(text); }

 private:
  PieceEvents events_;
};

constexpr std::string_view kPieceOpen = "<lumbrel-piece>";
constexpr std::string_view kPieceClose = "</lumbrel-piece>";

}  // namespace

// Reads piece.text into the piece; what it held from a piece before goes.
Piece ReadPiece(Piece piece, const std::vector<std::string>& strings) {
  const std::string& text = piece.text;
  const int64_t lines = std::count(text.begin(), text.end(), '\n');
  auto empty = [&] {
    piece.rows.clear();
    piece.row_starts.clear();
    piece.cells.clear();
    piece.formula_keys.clear();
    piece.failed = false;
    piece.lines = lines;
    // A cell of a survey sheet takes 40 to 80 bytes of XML; room for most pieces without regrowing.
    piece.cells.reserve(text.size() / 48);
  };
  // Cells as spreadsheet programs write them are read by the fast reader; whatever it does not
  // take (or a fault of the piece) is read by expat from the start, which says what is wrong.
  empty();
  {
    PieceEvents events(piece, strings);
    const std::string_view element = kPieceOpen.substr(1, kPieceOpen.size() - 2);
    if (events.Start(element, {}) && ScanXmlContent(text, events) && events.End(element)) return piece;
  }
  empty();
  try {
    PieceReader reader(piece, strings);
    reader.Feed(kPieceOpen);
    reader.Feed(text);
    reader.Feed(kPieceClose);
    reader.Finish();
  } catch (const ReadError&) {
    piece.failed = true;
  }
  return piece;
}

// Puts a piece's rows and cells into the sheet, in their order.
void ApplyPiece(const Piece& piece, SheetBuilder& builder) {
  if (piece.failed) throw ReadAgainInOneStream();
  try {
    size_t c = 0;
    for (size_t r = 0; r <= piece.rows.size(); ++r) {
      const size_t end = r < piece.rows.size() ? piece.row_starts[r] : piece.cells.size();
      for (; c < end; ++c) {
        builder.StartCell(piece.cells[c]);
        builder.QueueCell(piece.cells[c], piece.formula_keys);
      }
      if (r < piece.rows.size()) builder.Row(piece.rows[r]);
    }
    builder.Flush();
  } catch (const SheetFault&) {
    throw ReadAgainInOneStream();
  }
}

std::optional<DataStartTag> FindDataStart(std::string_view head) {
  for (size_t at = head.find("sheetData"); at != std::string_view::npos; at = head.find("sheetData", at + 1)) {
    // "<sheetData" or "<x:sheetData".
    size_t lt = at;
    while (lt > 0 && at - lt < 32 && head[lt - 1] != '<' && head[lt - 1] != '>' && head[lt - 1] != ' ') --lt;
    if (lt == 0 || head[lt - 1] != '<') continue;
    // The tag ends at the first ">" outside quotes.
    char quote = 0;
    for (size_t i = at + 9; i < head.size(); ++i) {
      const char c = head[i];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        return DataStartTag{lt - 1, i + 1, head[i - 1] == '/'};
      }
    }
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace lumbrel::io
