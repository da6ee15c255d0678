#include "io/xlsx_sheet_reader.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include "host/a1_address.h"
#include "host/value.h"
#include "io/inflating_thread.h"
#include "io/thread_pool.h"
#include "io/xlsx_sheet_cells.h"
#include "io/xlsx_sheet_pieces.h"
#include "io/xml_scan.h"
#include "io/message_places.h"
#include "io/xml_util.h"

namespace lumbrel::io {
namespace {

// A progress report is worth it for sheets of more than 100,000 rows.
constexpr int64_t kProgressRows = 100'000;
constexpr uint64_t kProgressBytesWithoutDimension = 8'000'000;
// Far more column definitions than a sheet has columns.
constexpr int64_t kMaxColumnDefinitions = 1'000'000;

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

// Reads the sheet part as one stream of events: the elements around the cells (kept as XML
// text for the writer) and, unless they are read in pieces elsewhere, the cells themselves.
class SheetReader : public XmlStream {
 public:
  SheetReader(std::string file, std::string part, workbook::MemorySheet& sheet, SheetParts& parts,
              const std::vector<std::string>& strings, const std::vector<workbook::CellStyle>& xf_styles)
      : XmlStream(std::move(file), std::move(part)),
        sheet_(sheet), parts_(parts), cells_(strings), builder_(sheet, parts, xf_styles) {}

  SheetBuilder& builder() { return builder_; }
  /// Where the <sheetData> start tag began, once it has been read; -1 before.
  int64_t data_start() const { return data_start_; }

  int64_t dimension_rows = 0;  // from <dimension>, 0 when the sheet has none

 protected:
  void Start(std::string_view name, const Attributes& attributes) override {
    try {
      StartElement(name, attributes);
    } catch (const SheetFault& fault) {
      Fail(fault.message());
    }
  }

  void End(std::string_view name) override {
    try {
      EndElement(name);
    } catch (const SheetFault& fault) {
      Fail(fault.message());
    }
  }

  void Text(std::string_view text) override {
    if (recording_) return recorder_.Text(text);
    if (in_data_) cells_.Text(text);
  }

 private:
  void StartElement(std::string_view name, const Attributes& attributes) {
    ++depth_;
    std::string_view local = LocalName(name);
    if (depth_ == 1) {
      if (local != "worksheet") return Fail(base::N_("the sheet part has no <worksheet> root"));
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
        if (!seen_data_) data_start_ = ByteIndex();
        seen_data_ = true;
      } else if (local == "cols") {
        in_cols_ = true;
      } else if (local == "dimension") {
        for (const auto& a : attributes) {
          if (a.name != "ref") continue;
          auto block = host::ParseBlock(a.value);
          if (!block) {
            return Fail({base::N_("dimension %1$s is beyond the sheet's limits of %2$s rows and %3$s columns"),
                         {host::QuotedText(a.value), host::kMaxRows, host::kMaxColumns}});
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
    switch (cells_.Start(local, attributes)) {
      case RowParser::Event::Row: return builder_.Row(cells_.row());
      case RowParser::Event::CellStart: return builder_.StartCell(cells_.cell());
      case RowParser::Event::CellEnd:
      case RowParser::Event::None: return;
    }
  }

  void EndElement(std::string_view name) {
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
    if (cells_.End(local) == RowParser::Event::CellEnd) builder_.EndCell(cells_.cell());
  }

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

  void Column(const Attributes& attributes) {
    int64_t min = 0, max = 0, style = 0;
    workbook::ColumnInfo info;
    for (const auto& a : attributes) {
      if (a.name == "min") {
        min = IntAttribute(base::N_("column min %1$s is not a number from %2$s to %3$s"), a.value, 1, host::kMaxColumns);
      } else if (a.name == "max") {
        max = IntAttribute(base::N_("column max %1$s is not a number from %2$s to %3$s"), a.value, 1, host::kMaxColumns);
      } else if (a.name == "width") {
        const auto width = ParseXmlNumber(a.value);
        if (!width || *width < 0 || *width > 255) {
          return Fail({base::N_("column width %1$s out of range"), {host::QuotedText(a.value)}});
        }
        info.width = *width;
      } else if (a.name == "customWidth") {
        info.custom_width = a.value == "1" || a.value == "true";
      } else if (a.name == "hidden") {
        info.hidden = a.value == "1" || a.value == "true";
      } else if (a.name == "style") {
        style = IntAttribute(base::N_("column style %1$s is not a number from %2$s to %3$s"), a.value, 0, INT32_MAX);
      }
    }
    if (min == 0 || max == 0 || min > max) return Fail(base::N_("a column definition without a valid min and max"));
    column_definitions_ += max - min + 1;
    if (column_definitions_ > kMaxColumnDefinitions) return Fail(base::N_("more column definitions than any sheet needs"));
    info.style = builder_.StyleOfXf(style);
    for (int64_t c = min; c <= max; ++c) sheet_.SetColumnInfo(static_cast<int32_t>(c), info);
  }

  workbook::MemorySheet& sheet_;
  SheetParts& parts_;
  RowParser cells_;
  SheetBuilder builder_;

  int depth_ = 0;
  bool recording_ = false, kept_ = false, in_views_ = false;
  int views_ = 0;
  std::string active_pane_;
  Recorder recorder_;
  std::string current_local_;
  std::vector<host::Block> refs_;
  bool in_data_ = false, seen_data_ = false, in_cols_ = false;
  int64_t data_start_ = -1;
  int64_t column_definitions_ = 0;
};

struct PartContext {
  ZipReader& zip;
  const std::string& file;
  const std::string& part;
  const base::Message& stage;
  workbook::MemorySheet& sheet;
  SheetParts& parts;
  const std::vector<std::string>& strings;
  const std::vector<workbook::CellStyle>& xf_styles;
  const ReadOptions& options;
};

class ProgressOfPart {
 public:
  ProgressOfPart(const PartContext& c) : c_(c), total_(c.zip.DeclaredSize(c.part)) {}
  void Add(size_t bytes, const SheetReader& reader) {
    done_ += bytes;
    const bool big = reader.dimension_rows > kProgressRows || (reader.dimension_rows == 0 && total_ > kProgressBytesWithoutDimension);
    if (c_.options.progress && total_ > 0 && big) c_.options.progress(c_.stage, std::min(1.0, static_cast<double>(done_) / total_));
  }

 private:
  const PartContext& c_;
  uint64_t total_, done_ = 0;
};

// The array formulas of a part read whole, `bytes` of it.
void StoreArrays(SheetBuilder& builder, const PartContext& c, uint64_t bytes) {
  try {
    builder.StoreArrays(bytes);
  } catch (const SheetFault& fault) {
    throw ReadError(InPart(c.file, c.part, fault.message()));
  }
}

// The whole part through one parser, on this thread.
void ReadInOneStream(const PartContext& c) {
  SheetReader reader(c.file, c.part, c.sheet, c.parts, c.strings, c.xf_styles);
  ProgressOfPart progress(c);
  uint64_t bytes = 0;
  c.zip.Stream(c.part, [&](std::string_view chunk) {
    reader.Feed(chunk);
    bytes += chunk.size();
    progress.Add(chunk.size(), reader);
  });
  reader.Finish();
  StoreArrays(reader.builder(), c, bytes);
}

// The part's head and tail through one parser; the rows between them cut into pieces that
// worker threads read while the part is still being inflated, and that go into the sheet in
// their order. Throws ReadAgainInOneStream when the pieces do not read as the whole would.
class PieceFeeder {
 public:
  PieceFeeder(const PartContext& c, int threads, size_t piece_bytes)
      : c_(c), reader_(c.file, c.part, c.sheet, c.parts, c.strings, c.xf_styles), pool_(threads, c.options.thread_note),
        piece_bytes_(piece_bytes),
        most_in_flight_(static_cast<size_t>(2 * pool_.size())) {}

  void Consume(std::string_view chunk) {
    switch (stage_) {
      case Stage::OneStream:
        reader_.Feed(chunk);
        return;
      case Stage::Head:
        buffer_.append(chunk);
        TakeHead();
        if (stage_ == Stage::Rows) CutRows();
        return;
      case Stage::Rows:
        buffer_.append(chunk);
        CutRows();
        return;
    }
  }

  void Finish() {
    if (stage_ == Stage::Head) {
      reader_.Feed(buffer_);
      stage_ = Stage::OneStream;
    }
    if (stage_ == Stage::Rows) {
      const size_t end = cutter_->DataEnd(buffer_);
      if (end == std::string::npos) throw ReadAgainInOneStream();
      if (end > 0) HandOut(0, end);
      buffer_.erase(0, end);
      while (!in_flight_.empty()) ApplyOldest();
      reader_.SkipLines(lines_);
      reader_.Feed(buffer_);
      for (Piece& piece : spare_pieces_) pool_.Submit([done = std::move(piece)] {});
      spare_pieces_.clear();
    }
    reader_.Finish();
  }

  const SheetReader& reader() const { return reader_; }
  SheetBuilder& builder() { return reader_.builder(); }

 private:
  enum class Stage { Head, Rows, OneStream };

  void TakeHead() {
    const auto tag = FindDataStart(buffer_);
    if (!tag && buffer_.size() < (size_t{16} << 20)) return;  // not yet
    if (!tag || tag->empty) {
      stage_ = Stage::OneStream;
      reader_.Feed(buffer_);
      buffer_.clear();
      return;
    }
    reader_.Feed(std::string_view(buffer_).substr(0, tag->end));
    // The reader must have seen the very tag that was found, or the part is read in one stream.
    if (reader_.data_start() != static_cast<int64_t>(tag->begin)) {
      stage_ = Stage::OneStream;
      reader_.Feed(std::string_view(buffer_).substr(tag->end));
      buffer_.clear();
      return;
    }
    lines_ = 0;
    buffer_.erase(0, tag->end);
    cutter_.emplace(c_.parts.prefix);
    stage_ = Stage::Rows;
  }

  // Hands out a piece for each piece's worth of bytes, cut at the first row start after it.
  void CutRows() {
    size_t start = 0;
    while (buffer_.size() - start > piece_bytes_) {
      const size_t cut = cutter_->RowStart(buffer_, start + piece_bytes_);
      if (cut == std::string::npos) break;
      HandOut(start, cut - start);
      start = cut;
    }
    buffer_.erase(0, start);
    // Far more than a piece without a row start (a row of thousands of cells, or no rows of the
    // prefix): the rest goes through the one parser, which has seen everything up to this row
    // start, so that memory stays bounded by the pieces.
    if (buffer_.size() > 128 * piece_bytes_) {
      while (!in_flight_.empty()) ApplyOldest();
      reader_.SkipLines(lines_);
      reader_.Feed(buffer_);
      buffer_.clear();
      stage_ = Stage::OneStream;
    }
  }

  // The bytes of buffer_ from `start` on, `length` of them, as a piece: one applied before
  // when there is one, so that its text, its cells and their freeing are a worker's job and
  // no fresh memory.
  void HandOut(size_t start, size_t length) {
    Piece piece;
    if (!spare_pieces_.empty()) {
      piece = std::move(spare_pieces_.back());
      spare_pieces_.pop_back();
    }
    // Pieces differ a little in length: room for a longer one than this, so that the buffer
    // is not allocated afresh when it is read into again.
    if (piece.text.capacity() < length) piece.text.reserve(length + length / 4);
    piece.text.assign(buffer_, start, length);
    in_flight_.push_back(pool_.Submit([piece = std::move(piece), &strings = c_.strings]() mutable {
      return ReadPiece(std::move(piece), strings);
    }));
    while (in_flight_.size() > most_in_flight_) ApplyOldest();
  }

  void ApplyOldest() {
    Piece piece = in_flight_.front().get();
    in_flight_.pop_front();
    ApplyPiece(piece, reader_.builder());
    lines_ += piece.lines;
    // One piece or two to read into again are enough while the part streams in; freeing the
    // others is a worker's job, done while this thread applies the pieces after them.
    if (spare_pieces_.size() < 2) {
      spare_pieces_.push_back(std::move(piece));
    } else {
      pool_.Submit([done = std::move(piece)] {});
    }
  }

  const PartContext& c_;
  SheetReader reader_;
  ThreadPool pool_;
  size_t piece_bytes_, most_in_flight_;
  std::deque<std::future<Piece>> in_flight_;
  std::vector<Piece> spare_pieces_;
  Stage stage_ = Stage::Head;
  std::string buffer_;  // bytes not yet handed on
  std::optional<Cutter> cutter_;
  int64_t lines_ = 0;   // line ends in the pieces applied
};

void ReadSheetPartOnce(ZipReader& zip, const std::string& file, const std::string& part, const base::Message& stage,
                       workbook::MemorySheet& sheet, SheetParts& parts, const std::vector<std::string>& strings,
                       const std::vector<workbook::CellStyle>& xf_styles, const ReadOptions& options) {
  const PartContext c{zip, file, part, stage, sheet, parts, strings, xf_styles, options};
  const int threads = options.threads > 0 ? options.threads : DefaultThreadCount();
  // Pieces of about a quarter of a megabyte unless the caller asks for others: enough work per
  // thread, little held at once.
  constexpr size_t kPieceBytes = size_t{256} << 10;
  const size_t largest_piece = options.piece_bytes > 0 ? options.piece_bytes : kPieceBytes;
  const uint64_t declared = zip.DeclaredSize(part);
  if (threads <= 1 || declared < 2 * largest_piece) return ReadInOneStream(c);
  // A part of a few megabytes in smaller pieces, a few for every thread: the last pieces,
  // read after the part has been inflated, are then short work.
  const size_t piece_bytes = options.piece_bytes > 0
                                 ? options.piece_bytes
                                 : static_cast<size_t>(std::clamp<uint64_t>(declared / (4 * static_cast<uint64_t>(threads)),
                                                                            kPieceBytes / 4, kPieceBytes));
  PieceFeeder feeder(c, threads, piece_bytes);
  ProgressOfPart progress(c);
  uint64_t bytes = 0;
  auto consume = [&](std::string_view chunk) {
    feeder.Consume(chunk);
    bytes += chunk.size();
    progress.Add(chunk.size(), feeder.reader());
  };
  // Inflating takes this thread's time on a part of many pieces; on one of a few megabytes, the
  // hand-over of every chunk costs more than it saves when the machine is busy.
  std::optional<InflatingThread> inflating;
  if (declared >= 64 * static_cast<uint64_t>(piece_bytes)) {
    try {
      inflating.emplace(zip, part);
    } catch (const std::system_error& e) {
      // No thread to spare: this one inflates too.
      if (options.thread_note) {
        options.thread_note({base::N_("the system refused a thread (%1$s); the part is inflated on the thread that "
                                      "reads it"),
                             {e.code().message()}});
      }
    }
  }
  if (inflating) {
    std::string chunk;
    while (inflating->Next(chunk)) consume(chunk);
  } else {
    zip.Stream(part, consume);
  }
  feeder.Finish();
  StoreArrays(feeder.builder(), c, bytes);
}

}  // namespace

void ReadSheetPart(ZipReader& zip, const std::string& file, const std::string& part, const base::Message& stage,
                   workbook::MemorySheet& sheet, SheetParts& parts, const std::vector<std::string>& strings,
                   const std::vector<workbook::CellStyle>& xf_styles, const ReadOptions& options) {
  try {
    ReadSheetPartOnce(zip, file, part, stage, sheet, parts, strings, xf_styles, options);
  } catch (const ReadError&) {
    // What the XML reader meets in a part whose deflate stream is broken is whatever the
    // broken stream made of it, and which comes first depends on how far the threads got. The
    // package's own fault, when there is one, is the one to say, whatever the threads.
    zip.CheckPart(part);
    throw;
  }
}

}  // namespace lumbrel::io
