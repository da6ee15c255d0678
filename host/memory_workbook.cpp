#include "host/memory_workbook.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <ranges>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "host/ascii.h"
#include "host/formula.h"
#include "host/host_error.h"
#include "host/number_format.h"
#include "host/number_text.h"
#include "host/text_order.h"

namespace lumbrel::host {
namespace {

// ---------------------------------------------------------------------------------------------
// Cells

enum class CellKind : uint8_t { Empty, Number, Text, Logical, Error, Formula };
constexpr uint8_t kOwnStyle = 1;  // the cell has a style of its own, else its column's applies
constexpr uint8_t kPending = 2;   // the cell's formula is being computed (to find cycles)
constexpr uint8_t kArrayPart = 4;  // a cell of an array formula's block other than its top-left one

// A text of up to 7 bytes is kept in the payload itself, its last byte 0x80 + length; a longer
// one is an index into the workbook's strings, the last byte 0.
union Payload {
  double number;
  uint32_t text;
  bool logical;
  CellError error;
  unsigned char bytes[8];
};
constexpr size_t kInlineText = 7;

// 24 bytes. A formula cell keeps its last result (or the value its file gave) in `result` and
// `payload`, valid while `epoch` is recent enough (see Impl::CacheValid). A cell of an array
// formula's block other than its top-left one holds the value shown and, in `formula`, the
// array's id.
struct Cell {
  CellKind kind = CellKind::Empty;
  CellKind result = CellKind::Empty;
  uint8_t flags = 0;
  uint32_t style = 0;
  uint32_t formula = 0;
  uint32_t epoch = 0;
  Payload payload{0.0};
};
static_assert(sizeof(Cell) == 24, "a cell stays compact");

bool Used(const Cell& c) { return c.kind != CellKind::Empty || (c.flags & (kOwnStyle | kArrayPart)) != 0; }

// ---------------------------------------------------------------------------------------------
// Rows: logical row -> physical row id, in chunks, so that inserting a row costs one chunk's
// worth of moving plus one number per chunk, not a move of every row below.

class RowMap {
 public:
  static constexpr size_t kChunk = 1024;

  int32_t size() const { return size_; }

  uint32_t Get(int32_t row) const {
    if (row < 1 || row > size_) return 0;
    const size_t c = FindChunk(row);
    return chunks_[c][static_cast<size_t>(row - starts_[c])];
  }

  // The id slot of a row that lies within size().
  uint32_t& At(int32_t row) {
    const size_t c = FindChunk(row);
    return chunks_[c][static_cast<size_t>(row - starts_[c])];
  }

  void Extend(int32_t rows) {
    while (size_ < rows) {
      if (chunks_.empty() || chunks_.back().size() >= kChunk) {
        chunks_.emplace_back();
        chunks_.back().reserve(kChunk);
        starts_.push_back(size_ + 1);
      }
      auto& chunk = chunks_.back();
      const size_t add = std::min(kChunk - chunk.size(), static_cast<size_t>(rows - size_));
      chunk.insert(chunk.end(), add, 0);
      size_ += static_cast<int32_t>(add);
    }
  }

  // Inserts `count` rows without an id before `row` (1 <= row <= size()).
  void Insert(int32_t row, int32_t count) {
    const size_t c = FindChunk(row);
    auto& chunk = chunks_[c];
    chunk.insert(chunk.begin() + (row - starts_[c]), static_cast<size_t>(count), 0);
    for (size_t i = c + 1; i < starts_.size(); ++i) starts_[i] += count;
    size_ += count;
    if (chunk.size() > 2 * kChunk) Split(c);
  }

  void Truncate(int32_t rows) {
    if (rows >= size_) return;
    while (!chunks_.empty() && starts_.back() > rows) {
      chunks_.pop_back();
      starts_.pop_back();
    }
    if (!chunks_.empty()) chunks_.back().resize(static_cast<size_t>(rows - starts_.back() + 1));
    size_ = rows;
    hint_ = 0;
  }

  // visit(row, id) for each row in [first, last] within size().
  template <typename Visit>
  void ForRange(int32_t first, int32_t last, Visit&& visit) const {
    first = std::max(first, 1);
    last = std::min(last, size_);
    if (first > last) return;
    size_t c = FindChunk(first);
    int32_t row = first;
    while (row <= last) {
      const auto& chunk = chunks_[c];
      const int32_t start = starts_[c];
      const int32_t end = std::min(last, start + static_cast<int32_t>(chunk.size()) - 1);
      for (; row <= end; ++row) visit(row, chunk[static_cast<size_t>(row - start)]);
      ++c;
    }
  }

 private:
  size_t FindChunk(int32_t row) const {
    // Reads mostly walk along the rows; try the last chunk first.
    if (hint_ < starts_.size() && starts_[hint_] <= row &&
        row < starts_[hint_] + static_cast<int32_t>(chunks_[hint_].size())) {
      return hint_;
    }
    auto it = std::upper_bound(starts_.begin(), starts_.end(), row);
    hint_ = static_cast<size_t>(it - starts_.begin()) - 1;
    return hint_;
  }

  void Split(size_t c) {
    std::vector<uint32_t> whole = std::move(chunks_[c]);
    const int32_t start = starts_[c];
    std::vector<std::vector<uint32_t>> pieces;
    std::vector<int32_t> piece_starts;
    for (size_t i = 0; i < whole.size(); i += kChunk) {
      const size_t end = std::min(whole.size(), i + kChunk);
      pieces.emplace_back(whole.begin() + static_cast<std::ptrdiff_t>(i), whole.begin() + static_cast<std::ptrdiff_t>(end));
      piece_starts.push_back(start + static_cast<int32_t>(i));
    }
    chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(c));
    starts_.erase(starts_.begin() + static_cast<std::ptrdiff_t>(c));
    chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(c), std::make_move_iterator(pieces.begin()),
                   std::make_move_iterator(pieces.end()));
    starts_.insert(starts_.begin() + static_cast<std::ptrdiff_t>(c), piece_starts.begin(), piece_starts.end());
    hint_ = 0;
  }

  std::vector<std::vector<uint32_t>> chunks_;
  std::vector<int32_t> starts_;  // first logical row of each chunk
  int32_t size_ = 0;
  mutable size_t hint_ = 0;
};

// A column's cells by physical row id, in blocks allocated as they are first written, so that
// growing a column never copies it and a sparse column costs only its used blocks.
class ColumnCells {
 public:
  static constexpr uint32_t kBlockBits = 12;
  static constexpr uint32_t kBlock = 1u << kBlockBits;

  const Cell* Get(uint32_t pr) const {
    const size_t b = pr >> kBlockBits;
    if (b >= blocks_.size() || !blocks_[b]) return nullptr;
    return &blocks_[b][pr & (kBlock - 1)];
  }
  Cell* GetMutable(uint32_t pr) { return const_cast<Cell*>(std::as_const(*this).Get(pr)); }
  Cell& At(uint32_t pr) {
    const size_t b = pr >> kBlockBits;
    if (b >= blocks_.size()) blocks_.resize(b + 1);
    if (!blocks_[b]) blocks_[b] = std::make_unique<Cell[]>(kBlock);
    return blocks_[b][pr & (kBlock - 1)];
  }
  // visit(pr, cell) for every allocated cell.
  template <typename Visit>
  void ForEach(Visit&& visit) {
    for (size_t b = 0; b < blocks_.size(); ++b) {
      if (!blocks_[b]) continue;
      for (uint32_t i = 0; i < kBlock; ++i) visit(static_cast<uint32_t>(b * kBlock + i), blocks_[b][i]);
    }
  }
  template <typename Visit>
  void ForEach(Visit&& visit) const {
    for (size_t b = 0; b < blocks_.size(); ++b) {
      if (!blocks_[b]) continue;
      for (uint32_t i = 0; i < kBlock; ++i) visit(static_cast<uint32_t>(b * kBlock + i), blocks_[b][i]);
    }
  }

 private:
  std::vector<std::unique_ptr<Cell[]>> blocks_;
};

struct Column {
  ColumnCells cells;
  bool has_formulas = false;
  ColumnInfo info;
  bool has_info = false;
  bool row_sensitive = false;  // may hold formulas that a row insertion changes
};

// Texts, each stored once for the whole workbook: the bytes in one arena, found again through
// an open-addressing table of ids, so that a million distinct texts cost little beyond their bytes.
class StringPool {
 public:
  StringPool() { Intern(""); }

  uint32_t Intern(std::string_view text) {
    const uint32_t hash = Hash(text);
    if ((spans_.size() + 1) * 4 > slots_.size() * 3) Grow();
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      const uint32_t slot = slots_[i];
      if (slot == 0) {
        const auto id = static_cast<uint32_t>(spans_.size());
        spans_.push_back({bytes_.size(), text.size()});
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        hashes_.push_back(hash);
        slots_[i] = id + 1;
        return id;
      }
      if (hashes_[slot - 1] == hash && Get(slot - 1) == text) return slot - 1;
    }
  }

  std::string_view Get(uint32_t id) const {
    const Span& span = spans_[id];
    return {bytes_.data() + span.offset, span.length};
  }

 private:
  struct Span {
    size_t offset;
    size_t length;
  };

  static uint32_t Hash(std::string_view text) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return static_cast<uint32_t>(h ^ (h >> 32));
  }

  void Grow() {
    std::vector<uint32_t> slots(slots_.empty() ? 1024 : slots_.size() * 2, 0);
    const size_t mask = slots.size() - 1;
    for (uint32_t id = 0; id < spans_.size(); ++id) {
      size_t i = hashes_[id] & mask;
      while (slots[i] != 0) i = (i + 1) & mask;
      slots[i] = id + 1;
    }
    slots_ = std::move(slots);
  }

  std::vector<char> bytes_;
  std::vector<Span> spans_;
  std::vector<uint32_t> hashes_;  // each text's hash, to skip most comparisons and to grow
  std::vector<uint32_t> slots_;   // id + 1, or 0 for a free slot
};

// An address as a message can show it: on one line and not too long.
std::string Shorten(std::string_view text) {
  std::string shown(text.substr(0, 40));
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  if (text.size() > 40) shown += "...";
  return shown;
}

// Writing a value into more cells than this at once is refused rather than left to run for hours.
constexpr int64_t kMaxCellsWritten = 32LL * kMaxRows;

int64_t CellCount(const Block& block) { return static_cast<int64_t>(block.Rows()) * block.Columns(); }

bool Inside(CellRef ref) { return ref.row >= 1 && ref.row <= kMaxRows && ref.column >= 1 && ref.column <= kMaxColumns; }

bool Overlap(const Block& a, const Block& b) {
  return a.first.row <= b.last.row && b.first.row <= a.last.row && a.first.column <= b.last.column &&
         b.first.column <= a.last.column;
}
bool Contains(const Block& outer, const Block& inner) {
  return outer.first.row <= inner.first.row && inner.last.row <= outer.last.row &&
         outer.first.column <= inner.first.column && inner.last.column <= outer.last.column;
}
bool Contains(const Block& block, CellRef ref) { return Contains(block, Block{ref, ref}); }

// Visits every cell of `block` in row order, rows by rows.
template <typename Visit>
void ForEachCellOf(const Block& block, Visit&& visit) {
  for (int32_t r = block.first.row; r <= block.last.row; ++r) {
    for (int32_t c = block.first.column; c <= block.last.column; ++c) visit(CellRef{r, c});
  }
}

// Levels of formula trees that may be in computation at once (see EvaluateOnce).
constexpr int kEvaluationBudget = 2000;

}  // namespace

// ---------------------------------------------------------------------------------------------

struct MemoryWorkbook::Impl {
  MemoryWorkbook& self;
  std::vector<std::unique_ptr<MemorySheet>> sheets;
  int32_t active = 0;

  std::vector<CellStyle> styles{CellStyle{}};
  std::map<std::tuple<int32_t, std::string, double, int32_t>, StyleId> style_ids;

  StringPool strings;
  std::vector<std::unique_ptr<Formula>> formulas;  // id 0 stands for none
  std::unordered_map<std::string, uint32_t> formula_ids;

  FunctionProvider* provider = nullptr;
  MemoryApplication* app = nullptr;
  std::unique_ptr<MemoryApplication> own_app;

  // Edit counters: a formula's stored result is valid when it was computed after the last
  // change of values and, unless the formula is insert_stable, after the last change of structure.
  uint32_t epoch = 1;
  uint32_t last_value_change = 1;
  uint32_t last_structure_change = 1;

  struct CallerFrame {
    MemorySheet* sheet;
    Block block;  // the formula's cell, or an array formula's whole block
  };
  std::vector<CallerFrame> callers;
  int evaluation_depth = 0;

  explicit Impl(MemoryWorkbook& book) : self(book) { formulas.emplace_back(); }

  enum class Change { Value, Structure, Format };
  void Touch(Change change);

  uint32_t InternFormula(std::unique_ptr<Formula> formula) {
    auto it = formula_ids.find(formula->key());
    if (it != formula_ids.end()) return it->second;
    formulas.push_back(std::move(formula));
    const auto id = static_cast<uint32_t>(formulas.size() - 1);
    formula_ids.emplace(formulas.back()->key(), id);
    return id;
  }
  uint32_t InternFormulaText(std::string_view text, CellRef at) {
    // Commands write the same formula into row after row; try the last one first.
    if (last_formula != 0 && formulas[last_formula]->MatchesA1(text, at)) return last_formula;
    auto it = formula_ids.find(Formula::KeyOf(text, at));
    last_formula = it != formula_ids.end() ? it->second : InternFormula(Formula::FromA1(text, at));
    return last_formula;
  }
  uint32_t last_formula = 0;

  bool CacheValid(const Cell& c) const { return CacheValidAt(c, last_value_change, last_structure_change); }
  // A stored result survives an insertion only when no formula anywhere could change with it,
  // since a formula may read another formula's cell.
  bool CacheValidAt(const Cell& c, uint32_t value_change, uint32_t structure_change) const {
    if (c.epoch == 0 || c.epoch < value_change) return false;
    return c.epoch >= structure_change || (!has_unstable_formulas && formulas[c.formula]->insert_stable());
  }
  bool has_unstable_formulas = false;

  TextCollator& Collator() { return SortCollator(SortMethod::PinYin, SortCase::Ignore); }
  // Opening a collation costs more than a small sort; keep each one asked for.
  TextCollator& SortCollator(SortMethod method, SortCase match_case) {
    auto& slot = collators[{static_cast<int>(method), static_cast<int>(match_case)}];
    if (!slot) slot = std::make_unique<TextCollator>(method, match_case);
    return *slot;
  }
  std::map<std::pair<int, int>, std::unique_ptr<TextCollator>> collators;

  Application& App();
};

struct MemorySheet::Impl {
  MemorySheet& self;
  MemoryWorkbook& book;
  std::string name;
  Kind kind;

  RowMap rows;
  uint32_t physical_rows = 0;                // ids 1..physical_rows are given out
  std::vector<uint32_t> column_map;          // logical column -> physical column, 0 = none
  std::vector<Column> columns;               // physical; [0] unused
  std::vector<uint32_t> row_tags;            // by physical row id

  Block selection{{1, 1}, {1, 1}};
  std::vector<StructuralChange> changes;

  // Array formulas by their top-left cell; inserts and sorts rebuild the map. The block's other
  // cells carry kArrayPart and, in place of a formula id, the array's id, which finds the
  // top-left cell through array_anchors wherever the block has moved.
  struct ArrayBlock {
    Block block;
    uint32_t id;
  };
  std::map<CellRef, ArrayBlock> arrays;
  std::vector<CellRef> array_anchors{CellRef{}};  // by id; [0] unused
  std::vector<uint32_t> free_array_ids;

  // UsedRange is asked for once per command, but each answer scans; keep it per edit.
  mutable uint32_t used_epoch = 0;
  mutable int32_t used_first = 0, used_last = 0;

  Impl(MemorySheet& sheet, MemoryWorkbook& workbook, std::string sheet_name, Kind sheet_kind)
      : self(sheet), book(workbook), name(std::move(sheet_name)), kind(sheet_kind),
        column_map(static_cast<size_t>(kMaxColumns) + 1, 0), columns(1) {}

  MemoryWorkbook::Impl& wb() const { return *book.impl_; }

  const Cell* Find(CellRef ref) const {
    const uint32_t pr = rows.Get(ref.row);
    if (pr == 0 || ref.column < 1 || ref.column > kMaxColumns) return nullptr;
    const uint32_t pc = column_map[static_cast<size_t>(ref.column)];
    if (pc == 0) return nullptr;
    return columns[pc].cells.Get(pr);
  }
  Cell* Find(CellRef ref) { return const_cast<Cell*>(std::as_const(*this).Find(ref)); }

  uint32_t EnsureRow(int32_t row) {
    if (row > rows.size()) rows.Extend(row);
    uint32_t& id = rows.At(row);
    if (id == 0) id = ++physical_rows;
    return id;
  }
  uint32_t EnsureColumn(int32_t column) {
    uint32_t& pc = column_map[static_cast<size_t>(column)];
    if (pc == 0) {
      columns.emplace_back();
      pc = static_cast<uint32_t>(columns.size() - 1);
      ordered_dirty = true;
    }
    return pc;
  }
  Cell& Ensure(CellRef ref) {
    const uint32_t pr = EnsureRow(ref.row);
    const uint32_t pc = EnsureColumn(ref.column);
    return columns[pc].cells.At(pr);
  }

  // The physical columns in logical order, with their logical numbers; kept between changes
  // of the column map, since most operations walk them.
  const std::vector<std::pair<int32_t, uint32_t>>& AllColumns() const {
    OrderedColumns(1, 0);
    return ordered;
  }
  std::vector<std::pair<int32_t, uint32_t>> OrderedColumns(int32_t first = 1, int32_t last = kMaxColumns) const {
    if (ordered_dirty) {
      ordered.clear();
      for (int32_t c = 1; c <= kMaxColumns; ++c) {
        const uint32_t pc = column_map[static_cast<size_t>(c)];
        if (pc != 0) ordered.emplace_back(c, pc);
      }
      ordered_dirty = false;
    }
    auto begin = std::lower_bound(ordered.begin(), ordered.end(), std::make_pair(first, uint32_t{0}));
    auto end = std::upper_bound(ordered.begin(), ordered.end(), std::make_pair(last, UINT32_MAX));
    if (end <= begin) return {};
    return {begin, end};
  }
  mutable std::vector<std::pair<int32_t, uint32_t>> ordered;
  mutable bool ordered_dirty = true;

  StyleId EffectiveStyle(const Cell* cell, int32_t column) const {
    if (cell && (cell->flags & kOwnStyle)) return cell->style;
    const uint32_t pc = column_map[static_cast<size_t>(column)];
    if (pc != 0 && columns[pc].has_info) return columns[pc].info.style;
    return 0;
  }
  const CellStyle& EffectiveCellStyle(const Cell* cell, int32_t column) const {
    return wb().styles[EffectiveStyle(cell, column)];
  }

  Value Decode(CellKind kind, const Payload& p) const {
    switch (kind) {
      case CellKind::Empty: return Value();
      case CellKind::Number: return p.number;
      case CellKind::Text:
        if (p.bytes[7] & 0x80) return Value(std::string_view(reinterpret_cast<const char*>(p.bytes), p.bytes[7] & 0x7F));
        return Value(wb().strings.Get(p.text));
      case CellKind::Logical: return p.logical;
      case CellKind::Error: return p.error;
      case CellKind::Formula: return Value();
    }
    return Value();
  }
  void Encode(const Value& v, CellKind& kind, Payload& p) {
    switch (v.kind()) {
      case ValueKind::Empty: kind = CellKind::Empty; p.number = 0; break;
      case ValueKind::Number: kind = CellKind::Number; p.number = v.Number(); break;
      case ValueKind::Text: {
        kind = CellKind::Text;
        const std::string& text = v.Text();
        std::memset(p.bytes, 0, sizeof p.bytes);
        if (text.size() <= kInlineText) {
          std::memcpy(p.bytes, text.data(), text.size());
          p.bytes[7] = static_cast<unsigned char>(0x80 | text.size());
        } else {
          p.text = wb().strings.Intern(text);
        }
        break;
      }
      case ValueKind::Logical: kind = CellKind::Logical; p.logical = v.Logical(); break;
      case ValueKind::Error: kind = CellKind::Error; p.error = v.Error(); break;
    }
  }

  void SetFormulaId(Cell& c, uint32_t column_pc, uint32_t formula_id) {
    c.kind = CellKind::Formula;
    c.formula = formula_id;
    c.epoch = 0;
    const Formula& formula = *wb().formulas[formula_id];
    columns[column_pc].has_formulas = true;
    if (formula.DependsOnPosition(Axis::Rows)) columns[column_pc].row_sensitive = true;
    if (!formula.insert_stable()) wb().has_unstable_formulas = true;
  }

  // Thrown when a chain of formulas gets too deep for the stack: the outermost evaluation
  // computes the cell named here first and then starts again, so long chains still compute.
  struct TooDeep {
    Impl* sheet;
    CellRef cell;
  };
  Value Evaluate(CellRef ref);
  Value EvaluateOnce(CellRef ref);
  Value ValueAt(CellRef ref) {
    const Cell* c = Find(ref);
    if (!c) return Value();
    if (c->kind == CellKind::Formula) return Evaluate(ref);
    if ((c->flags & kArrayPart) != 0) return ArrayPartValue(ref);
    return Decode(c->kind, c->payload);
  }

  // The array formula whose block holds `ref`, or arrays.end().
  std::map<CellRef, ArrayBlock>::const_iterator ArrayHolding(CellRef ref) const {
    if (arrays.empty()) return arrays.end();
    if (auto it = arrays.find(ref); it != arrays.end()) return it;
    const Cell* c = Find(ref);
    if (!c || (c->flags & kArrayPart) == 0 || c->formula >= array_anchors.size()) return arrays.end();
    auto it = arrays.find(array_anchors[c->formula]);
    return it != arrays.end() && Contains(it->second.block, ref) ? it : arrays.end();
  }

  // Sets a moved array formula's block and files it under its new top-left cell.
  void FileArray(std::map<CellRef, ArrayBlock>& into, const ArrayBlock& array) {
    array_anchors[array.id] = array.block.first;
    into.emplace(array.block.first, array);
  }

  // A cell of an array formula's block shows the formula's value: compute it first, which
  // fills the block when the value is not current.
  Value ArrayPartValue(CellRef ref) {
    const auto it = ArrayHolding(ref);
    if (it != arrays.end()) {
      const Cell* anchor = Find(it->first);
      // The formula reads its own block.
      if (anchor && (anchor->flags & kPending) != 0) return CellError::Ref;
      Evaluate(it->first);
    }
    const Cell* c = Find(ref);
    return Decode(c->kind, c->payload);
  }

  void FillArray(const ArrayBlock& array, const Value& value) {
    ForEachCellOf(array.block, [&](CellRef ref) {
      if (ref == array.block.first) return;
      Cell& c = Ensure(ref);
      Encode(value, c.kind, c.payload);
      c.formula = array.id;
      c.flags |= kArrayPart;
    });
  }

  // The block's other cells keep what they show, as constants.
  void DropArray(std::map<CellRef, ArrayBlock>::const_iterator it) {
    ForEachCellOf(it->second.block, [&](CellRef ref) {
      Cell* c = Find(ref);
      if (c && (c->flags & kArrayPart) != 0) {
        c->flags &= static_cast<uint8_t>(~kArrayPart);
        c->formula = 0;
      }
    });
    if (it->second.id != 0) free_array_ids.push_back(it->second.id);
    arrays.erase(it);
  }

  // A block of one cell needs no id: it has no other cells.
  uint32_t NewArrayId(CellRef anchor) {
    if (free_array_ids.empty()) {
      array_anchors.push_back(anchor);
      return static_cast<uint32_t>(array_anchors.size() - 1);
    }
    const uint32_t id = free_array_ids.back();
    free_array_ids.pop_back();
    array_anchors[id] = anchor;
    return id;
  }

  // The array formulas whose blocks overlap `block`, found through the block's cells or by
  // going through all of them, whichever is fewer.
  std::vector<CellRef> ArraysOverlapping(const Block& block) const {
    std::vector<CellRef> found;
    if (arrays.empty()) return found;
    if (CellCount(block) <= static_cast<int64_t>(arrays.size())) {
      ForEachCellOf(block, [&](CellRef ref) {
        auto it = ArrayHolding(ref);
        if (it != arrays.end() && std::find(found.begin(), found.end(), it->first) == found.end()) {
          found.push_back(it->first);
        }
      });
    } else {
      for (const auto& [anchor, array] : arrays) {
        if (Overlap(array.block, block)) found.push_back(anchor);
      }
    }
    return found;
  }
  void DropArraysOverlapping(const Block& block) {
    for (CellRef anchor : ArraysOverlapping(block)) DropArray(arrays.find(anchor));
  }

  // A write over part of an array formula's block fails; the ones it covers whole become
  // plain cells before it.
  void ReleaseArrays(std::string_view operation, const Block& block) {
    const std::vector<CellRef> overlapping = ArraysOverlapping(block);
    for (CellRef anchor : overlapping) {
      const Block& array = arrays.find(anchor)->second.block;
      if (!Contains(block, array)) {
        throw HostError(std::string(operation), AbsoluteAddress(block),
                        "cannot change part of the array formula over " + AbsoluteAddress(array));
      }
    }
    for (CellRef anchor : overlapping) DropArray(arrays.find(anchor));
  }

  void CheckWritable(std::string_view operation, const Block& block) const {
    if (wb().evaluation_depth > 0) {
      throw HostError(std::string(operation), AbsoluteAddress(block), "a cell formula cannot change the sheet");
    }
  }

  // A cell of an array formula's block keeps the array's id.
  void StoreValue(CellRef ref, const Value& value) {
    if (value.IsEmpty()) {
      if (Cell* c = Find(ref)) {
        c->kind = CellKind::Empty;
        if ((c->flags & kArrayPart) == 0) c->formula = 0;
      }
      return;
    }
    Cell& c = Ensure(ref);
    Encode(value, c.kind, c.payload);
    if ((c.flags & kArrayPart) == 0) c.formula = 0;
  }

  // Typed input into one cell, with the formula (if the text is one) already interned.
  void StoreTyped(CellRef ref, std::string_view typed, uint32_t formula_id) {
    const Cell* existing = Find(ref);
    const bool text_format = EffectiveCellStyle(existing, ref.column).number_format == "@";
    if (typed.empty()) {
      StoreValue(ref, Value());
      return;
    }
    if (text_format) {
      StoreValue(ref, Value(typed));
      return;
    }
    if (formula_id != 0) {
      Cell& c = Ensure(ref);
      SetFormulaId(c, column_map[static_cast<size_t>(ref.column)], formula_id);
      // Until it is computed, and for good when it names a function nobody provides (or does
      // not parse), a typed formula shows #NAME?, as the spreadsheet shows it.
      Encode(Value(CellError::Name), c.result, c.payload);
      return;
    }
    StoreValue(ref, TypedValue(typed));
  }

  static Value TypedValue(std::string_view typed) {
    if (const auto number = ParseTypedNumber(typed)) return *number;
    if (EqualsIgnoringAsciiCase(typed, "TRUE")) return true;
    if (EqualsIgnoringAsciiCase(typed, "FALSE")) return false;
    if (const auto error = ParseErrorText(typed)) return *error;
    return Value(typed);
  }
  static bool IsFormulaText(std::string_view typed) { return typed.size() > 1 && typed[0] == '='; }

  void ComputeUsedRows() const {
    if (used_epoch == wb().epoch) return;
    used_first = used_last = 0;
    const auto& cols = AllColumns();
    auto row_used = [&](uint32_t pr) {
      if (pr == 0) return false;
      for (const auto& [c, pc] : cols) {
        const Cell* cell = columns[pc].cells.Get(pr);
        if (cell && Used(*cell)) return true;
      }
      return false;
    };
    rows.ForRange(1, rows.size(), [&](int32_t row, uint32_t pr) {
      if (row_used(pr)) {
        if (used_first == 0) used_first = row;
        used_last = row;
      }
    });
    used_epoch = wb().epoch;
  }

  void InsertRows(int32_t at, int32_t count, const std::string& address);
  void InsertColumns(int32_t at, int32_t count, const std::string& address);
  void SortRows(const Block& block, int32_t key_column, const SortOptions& options, const std::string& address);
  void ClearBlock(const Block& block);
  void ApplyStyle(const Block& block, const std::function<void(CellStyle&)>& change);
  void AutoFit(int32_t first_column, int32_t last_column);

  void TouchValues() { wb().Touch(MemoryWorkbook::Impl::Change::Value); }

  class Context;
};

// ---------------------------------------------------------------------------------------------
// Formula context: what a formula on this sheet reads.

class MemorySheet::Impl::Context : public FormulaContext {
 public:
  explicit Context(MemorySheet::Impl& sheet) : sheet_(sheet) {}

  std::string_view SheetName() override { return sheet_.name; }
  Value CellValue(CellRef ref) override { return sheet_.ValueAt(ref); }

  void VisitValues(const Block& block, const std::function<void(const Value&)>& visit) override {
    const auto cols = sheet_.OrderedColumns(block.first.column, block.last.column);
    sheet_.rows.ForRange(block.first.row, block.last.row, [&](int32_t row, uint32_t pr) {
      if (pr == 0) return;
      for (const auto& [c, pc] : cols) {
        const Cell* cell = sheet_.columns[pc].cells.Get(pr);
        if (!cell || (cell->kind == CellKind::Empty && (cell->flags & kArrayPart) == 0)) continue;
        visit(sheet_.ValueAt({row, c}));
      }
    });
  }

  bool HasFunction(std::string_view name) override {
    auto* provider = sheet_.wb().provider;
    return provider != nullptr && provider->Has(name);
  }

  Value CallFunction(std::string_view name, std::vector<FormulaArgument>& args, CellRef at) override;

  std::unique_ptr<Range> MakeRange(const Block& block) override;

  int CompareTexts(std::string_view a, std::string_view b) override {
    return sheet_.wb().Collator().Compare(a, b);
  }

 private:
  MemorySheet::Impl& sheet_;
};

Value MemorySheet::Impl::Evaluate(CellRef ref) {
  auto& book_impl = wb();
  if (book_impl.evaluation_depth > 0) return EvaluateOnce(ref);
  std::vector<TooDeep> deferred;
  for (;;) {
    try {
      if (deferred.empty()) return EvaluateOnce(ref);
      const TooDeep next = deferred.back();
      next.sheet->EvaluateOnce(next.cell);
      deferred.pop_back();
    } catch (const TooDeep& deep) {
      bool seen = false;
      for (const auto& d : deferred) seen = seen || (d.sheet == deep.sheet && d.cell == deep.cell);
      if (seen || deferred.size() > 1'000'000) {
        // Only a cycle longer than the stack limit comes back to a cell already waiting.
        Cell* c = deep.sheet->Find(deep.cell);
        c->result = CellKind::Error;
        c->payload.error = CellError::Ref;
        c->epoch = book_impl.epoch;
      } else {
        deferred.push_back(deep);
      }
    }
  }
}

Value MemorySheet::Impl::EvaluateOnce(CellRef ref) {
  Cell* c = Find(ref);
  auto& book_impl = wb();
  if (book_impl.CacheValid(*c) && (c->flags & kPending) == 0) return Decode(c->result, c->payload);
  // A formula that reads itself, directly or through others, gives an error value.
  if ((c->flags & kPending) != 0) return CellError::Ref;
  const Formula& formula = *book_impl.formulas[c->formula];
  // The stack holds a few frames per level of each formula's tree along the chain of cells
  // being computed; beyond the budget the outermost evaluation takes this cell first.
  if (book_impl.evaluation_depth > 0 && book_impl.evaluation_depth + formula.height() > kEvaluationBudget) {
    throw TooDeep{this, ref};
  }
  c->flags |= kPending;
  std::optional<Value> result;
  struct Unwind {
    MemorySheet::Impl& sheet;
    CellRef ref;
    int32_t height;
    ~Unwind() {
      sheet.wb().evaluation_depth -= height;
      if (Cell* cell = sheet.Find(ref)) cell->flags &= static_cast<uint8_t>(~kPending);
    }
  };
  {
    book_impl.evaluation_depth += formula.height();
    Unwind unwind{*this, ref, formula.height()};
    try {
      Context context(*this);
      result = formula.Evaluate(ref, context);
    } catch (const TooDeep&) {
      throw;
    } catch (...) {
      result = Value(CellError::Value);
    }
  }
  c = Find(ref);
  if (result) Encode(*result, c->result, c->payload);
  c->epoch = book_impl.epoch;
  if (result && !arrays.empty()) {
    // One value fills the whole block, as the host shows a single result entered over a block.
    if (auto it = arrays.find(ref); it != arrays.end()) {
      const Value value = Decode(c->result, c->payload);
      FillArray(it->second, value);
      return value;
    }
  }
  return Decode(c->result, c->payload);
}

// ---------------------------------------------------------------------------------------------
// Ranges

class MemoryRange : public Range {
 public:
  MemoryRange(MemorySheet& sheet, const Block& block) : sheet_(sheet), block_(block) {}

  std::string Address() const override { return AbsoluteAddress(block_); }
  int32_t RowCount() const override { return block_.Rows(); }
  int32_t ColumnCount() const override { return block_.Columns(); }

  Value GetValue() const override { return sheet_.GetCellValue(block_.first); }
  std::string GetText() const override { return sheet_.GetCellText(block_.first); }
  std::vector<std::string> GetFormula() const override;

  void SetValue(const Value& value) override;
  void SetValueFrom(const Range& other) override;
  void ClearContents() override {
    impl().CheckWritable("ClearContents", block_);
    impl().ReleaseArrays("ClearContents", block_);
    impl().ClearBlock(block_);
  }
  void Select() override { impl().selection = block_; }
  void Insert(InsertShift shift) override;
  void Sort(const Range& key, const SortOptions& options) override;

  void SetNumberFormatLocal(const std::string& format) override {
    impl().CheckWritable("NumberFormatLocal", block_);
    impl().ApplyStyle(block_, [&](CellStyle& s) { s.number_format = format.empty() ? "General" : format; });
  }
  std::string GetNumberFormatLocal() const override {
    const auto& i = impl();
    return i.EffectiveCellStyle(i.Find(block_.first), block_.first.column).number_format;
  }
  void SetFontSize(double points) override {
    if (!(points >= 1 && points <= 409)) {
      throw HostError("Font.Size", Address(), "font size " + NumberText(points) + " is not between 1 and 409");
    }
    impl().CheckWritable("Font.Size", block_);
    impl().ApplyStyle(block_, [&](CellStyle& s) { s.font_size = points; });
  }
  void SetFontColor(int32_t color) override {
    impl().CheckWritable("Font.Color", block_);
    impl().ApplyStyle(block_, [&](CellStyle& s) { s.font_color = color; });
  }
  void AutoFitColumns() override {
    impl().CheckWritable("AutoFit", block_);
    impl().AutoFit(block_.first.column, block_.last.column);
  }
  void SetColumnsHidden(bool hidden) override {
    impl().CheckWritable("Hidden", block_);
    for (int32_t c = block_.first.column; c <= block_.last.column; ++c) {
      ColumnInfo info = sheet_.GetColumnInfo(c);
      info.hidden = hidden;
      sheet_.SetColumnInfo(c, info);
    }
  }

  MemorySheet& sheet() const { return sheet_; }
  const Block& block() const { return block_; }

 private:
  MemorySheet::Impl& impl() const { return *sheet_.impl_; }

  MemorySheet& sheet_;
  Block block_;
};

Value MemorySheet::Impl::Context::CallFunction(std::string_view name, std::vector<FormulaArgument>& args, CellRef at) {
  auto& book = sheet_.wb();
  if (book.provider == nullptr) return CellError::Name;
  Block caller{at, at};
  if (auto it = sheet_.arrays.find(at); it != sheet_.arrays.end()) caller = it->second.block;
  book.callers.push_back({&sheet_.self, caller});
  struct Pop {
    MemoryWorkbook::Impl& book;
    ~Pop() { book.callers.pop_back(); }
  } pop{book};
  try {
    return book.provider->Call(name, args, book.App());
  } catch (const TooDeep&) {
    throw;
  } catch (...) {
    // A failing worksheet function shows the host's error value in its cell.
    return CellError::Value;
  }
}

std::unique_ptr<Range> MemorySheet::Impl::Context::MakeRange(const Block& block) {
  return std::make_unique<MemoryRange>(sheet_.self, block);
}

std::vector<std::string> MemoryRange::GetFormula() const {
  std::vector<std::string> formulas;
  const int64_t cells = static_cast<int64_t>(block_.Rows()) * block_.Columns();
  if (cells > 16'000'000) throw HostError("Formula", Address(), "the block is too large to read at once");
  formulas.reserve(static_cast<size_t>(cells));
  ForEachCellOf(block_, [&](CellRef ref) {
    const Cell* c = impl().Find(ref);
    if (!c) {
      formulas.emplace_back();
      return;
    }
    if ((c->flags & kArrayPart) != 0) {
      // Every cell of an array formula's block gives the formula, as the host does.
      if (auto it = impl().ArrayHolding(ref); it != impl().arrays.end()) {
        const Cell* anchor = impl().Find(it->first);
        if (anchor && anchor->kind == CellKind::Formula) {
          formulas.push_back(impl().wb().formulas[anchor->formula]->ToA1(it->first));
          return;
        }
      }
    }
    switch (c->kind) {
      case CellKind::Formula: formulas.push_back(impl().wb().formulas[c->formula]->ToA1(ref)); break;
      case CellKind::Empty: formulas.emplace_back(); break;
      case CellKind::Number:
      case CellKind::Text:
      case CellKind::Logical:
      case CellKind::Error: formulas.push_back(FormatValue(impl().Decode(c->kind, c->payload), "General")); break;
    }
  });
  return formulas;
}

void MemoryRange::SetValue(const Value& value) {
  auto& i = impl();
  i.CheckWritable("Value", block_);
  i.ReleaseArrays("Value", block_);
  if (value.IsEmpty() || (value.IsText() && value.Text().empty())) {
    i.ClearBlock(block_);
    return;
  }
  if (CellCount(block_) > kMaxCellsWritten) {
    throw HostError("Value", Address(), "the block has too many cells to fill at once");
  }
  if (value.IsText()) {
    // A formula typed over a block is one formula, relative to the block's top-left cell.
    uint32_t formula_id = 0;
    if (MemorySheet::Impl::IsFormulaText(value.Text())) formula_id = i.wb().InternFormulaText(value.Text(), block_.first);
    ForEachCellOf(block_, [&](CellRef ref) { i.StoreTyped(ref, value.Text(), formula_id); });
  } else {
    ForEachCellOf(block_, [&](CellRef ref) { i.StoreValue(ref, value); });
  }
  i.TouchValues();
}

void MemoryRange::SetValueFrom(const Range& other) {
  impl().CheckWritable("Value", block_);
  impl().ReleaseArrays("Value", block_);
  const Value value = other.GetValue();
  // The empty text empties the cell, as it does when typed; any other text is stored as it is,
  // never read as a number or a formula.
  if (value.IsEmpty() || (value.IsText() && value.Text().empty())) {
    impl().ClearBlock(block_);
    return;
  }
  if (CellCount(block_) > kMaxCellsWritten) {
    throw HostError("Value", Address(), "the block has too many cells to fill at once");
  }
  ForEachCellOf(block_, [&](CellRef ref) { impl().StoreValue(ref, value); });
  impl().TouchValues();
}

void MemoryRange::Insert(InsertShift shift) {
  (void)shift;  // whole rows or columns move the same way whatever the shift
  auto& i = impl();
  i.CheckWritable("Insert", block_);
  if (block_.IsWholeRows()) {
    i.InsertRows(block_.first.row, block_.Rows(), Address());
  } else if (block_.IsWholeColumns()) {
    i.InsertColumns(block_.first.column, block_.Columns(), Address());
  } else {
    throw HostError("Insert", Address(), "only whole rows or whole columns can be inserted");
  }
  i.selection = block_;
}

void MemoryRange::Sort(const Range& key, const SortOptions& options) {
  auto& i = impl();
  i.CheckWritable("Sort", block_);
  const auto* key_range = dynamic_cast<const MemoryRange*>(&key);
  if (key_range == nullptr || &key_range->sheet() != &sheet_) {
    throw HostError("Sort", Address(), "the key " + key.Address() + " is not on the sorted sheet");
  }
  const int32_t key_column = key_range->block().first.column;
  if (key_column < block_.first.column || key_column > block_.last.column) {
    throw HostError("Sort", Address(), "the key column " + ColumnLetters(key_column) + " lies outside the block");
  }
  i.SortRows(block_, key_column, options, Address());
}

// ---------------------------------------------------------------------------------------------
// Structure

void MemoryWorkbook::Impl::Touch(Change change) {
  if (epoch >= 0xFFFF'FF00u) {
    // The counter is about to wrap: forget every stored result and start again.
    for (auto& sheet : sheets) {
      for (auto& column : sheet->impl_->columns) {
        column.cells.ForEach([](uint32_t, Cell& cell) { cell.epoch = 0; });
      }
    }
    epoch = last_value_change = last_structure_change = 1;
  }
  ++epoch;
  switch (change) {
    case Change::Value: last_value_change = epoch; break;
    case Change::Structure: last_structure_change = epoch; break;
    case Change::Format: break;
  }
}

Application& MemoryWorkbook::Impl::App() {
  if (app != nullptr) return *app;
  if (!own_app) own_app = std::make_unique<MemoryApplication>(self);
  return *own_app;
}

void MemorySheet::Impl::InsertRows(int32_t at, int32_t count, const std::string& address) {
  for (const auto& [anchor, entry] : arrays) {
    const Block& array = entry.block;
    if (array.first.row < at && at <= array.last.row) {
      throw HostError("Insert", address, "cannot insert rows inside the array formula over " + AbsoluteAddress(array));
    }
    if (array.first.row >= at && array.last.row > kMaxRows - count) {
      throw HostError("Insert", address,
                      "cannot insert " + std::to_string(count) + " row(s): the array formula over " +
                          AbsoluteAddress(array) + " would be pushed off the sheet");
    }
  }
  const auto cols = OrderedColumns();
  // The host refuses an insertion that would push data off the sheet, and changes nothing.
  const int32_t first_lost = kMaxRows - count + 1;
  rows.ForRange(first_lost, kMaxRows, [&](int32_t row, uint32_t pr) {
    if (pr == 0) return;
    for (const auto& [c, pc] : cols) {
      const Cell* cell = columns[pc].cells.Get(pr);
      if (cell && cell->kind != CellKind::Empty) {
        throw HostError("Insert", address,
                        "cannot insert " + std::to_string(count) + " row(s): cell " + ToA1({row, c}) +
                            " would be pushed off the sheet");
      }
    }
  });
  if (at <= rows.size()) {
    // Rows pushed off the end lose their formats; forget their cells so they count as unused.
    rows.ForRange(first_lost, kMaxRows, [&](int32_t, uint32_t pr) {
      if (pr == 0) return;
      for (const auto& [c, pc] : cols) {
        if (Cell* cell = columns[pc].cells.GetMutable(pr)) *cell = Cell{};
      }
    });
    rows.Insert(at, count);
    rows.Truncate(kMaxRows);
  }
  // References follow the cells they name: a formula whose reference crosses the inserted rows
  // gets a new form.
  auto& book_impl = wb();
  for (const auto& [c, pc] : cols) {
    if (!columns[pc].row_sensitive) continue;
    auto& cells = columns[pc].cells;
    const int32_t column = c;
    const uint32_t physical_column = pc;
    rows.ForRange(1, rows.size(), [&](int32_t row, uint32_t pr) {
      Cell* cell = pr == 0 ? nullptr : cells.GetMutable(pr);
      if (!cell || cell->kind != CellKind::Formula) return;
      const Formula& f = *book_impl.formulas[cell->formula];
      if (!f.DependsOnPosition(Axis::Rows)) return;
      const int32_t old_row = row >= at + count ? row - count : row;
      auto tokens = f.AfterInsert(Axis::Rows, at, count, {old_row, column}, {row, column}, name);
      if (!tokens) return;
      const uint32_t id = book_impl.InternFormula(Formula::FromTokens(std::move(*tokens)));
      SetFormulaId(*cell, physical_column, id);
    });
  }
  if (!arrays.empty()) {
    std::map<CellRef, ArrayBlock> moved;
    for (ArrayBlock array : std::views::values(arrays)) {
      if (array.block.first.row >= at) {
        array.block.first.row += count;
        array.block.last.row += count;
      }
      FileArray(moved, array);
    }
    arrays = std::move(moved);
  }
  changes.push_back({StructuralChange::Kind::InsertRows, {{at, 1}, {at + count - 1, kMaxColumns}}});
  book_impl.Touch(MemoryWorkbook::Impl::Change::Structure);
}

void MemorySheet::Impl::InsertColumns(int32_t at, int32_t count, const std::string& address) {
  for (const auto& [anchor, entry] : arrays) {
    const Block& array = entry.block;
    if (array.first.column < at && at <= array.last.column) {
      throw HostError("Insert", address, "cannot insert columns inside the array formula over " + AbsoluteAddress(array));
    }
    if (array.first.column >= at && array.last.column > kMaxColumns - count) {
      throw HostError("Insert", address,
                      "cannot insert " + std::to_string(count) + " column(s): the array formula over " +
                          AbsoluteAddress(array) + " would be pushed off the sheet");
    }
  }
  for (int32_t c = kMaxColumns - count + 1; c <= kMaxColumns; ++c) {
    const uint32_t pc = column_map[static_cast<size_t>(c)];
    if (pc == 0) continue;
    bool holds_data = false;
    columns[pc].cells.ForEach([&](uint32_t, const Cell& cell) { holds_data = holds_data || cell.kind != CellKind::Empty; });
    if (holds_data) {
      throw HostError("Insert", address,
                      "cannot insert " + std::to_string(count) + " column(s): column " + ColumnLetters(c) +
                          " holds data that would be pushed off the sheet");
    }
  }
  for (int32_t c = kMaxColumns - count + 1; c <= kMaxColumns; ++c) {
    const uint32_t pc = column_map[static_cast<size_t>(c)];
    if (pc != 0) columns[pc] = Column{};
  }
  column_map.insert(column_map.begin() + at, static_cast<size_t>(count), 0);
  column_map.resize(static_cast<size_t>(kMaxColumns) + 1);
  ordered_dirty = true;
  auto& book_impl = wb();
  for (const auto& [c, pc] : OrderedColumns()) {
    auto& cells = columns[pc].cells;
    const int32_t column = c;
    const int32_t old_column = column >= at + count ? column - count : column;
    const uint32_t physical_column = pc;
    rows.ForRange(1, rows.size(), [&](int32_t row, uint32_t pr) {
      Cell* cell = pr == 0 ? nullptr : cells.GetMutable(pr);
      if (!cell || cell->kind != CellKind::Formula) return;
      const Formula& f = *book_impl.formulas[cell->formula];
      if (!f.DependsOnPosition(Axis::Columns)) return;
      auto tokens = f.AfterInsert(Axis::Columns, at, count, {row, old_column}, {row, column}, name);
      if (!tokens) return;
      const uint32_t id = book_impl.InternFormula(Formula::FromTokens(std::move(*tokens)));
      SetFormulaId(*cell, physical_column, id);
    });
  }
  if (!arrays.empty()) {
    std::map<CellRef, ArrayBlock> moved;
    for (ArrayBlock array : std::views::values(arrays)) {
      if (array.block.first.column >= at) {
        array.block.first.column += count;
        array.block.last.column += count;
      }
      FileArray(moved, array);
    }
    arrays = std::move(moved);
  }
  changes.push_back({StructuralChange::Kind::InsertColumns, {{1, at}, {kMaxRows, at + count - 1}}});
  book_impl.Touch(MemoryWorkbook::Impl::Change::Structure);
}

namespace {

// The sort key of one row: numbers, then texts, logicals, error values; empty cells always last.
struct SortKey {
  uint8_t rank = 4;  // 0 number, 1 text, 2 logical, 3 error, 4 empty
  double number = 0;
  uint32_t text = 0;  // index into the collation keys
};

}  // namespace

void MemorySheet::Impl::SortRows(const Block& block, int32_t key_column, const SortOptions& options,
                                 const std::string& address) {
  if (options.orientation != SortOrientation::TopToBottom) {
    throw HostError("Sort", address, "only top-to-bottom sorting is supported");
  }
  if (options.order_custom != 1) throw HostError("Sort", address, "custom sort orders are not supported");
  int32_t first = block.first.row;
  // The heading row is never guessed: only an explicit Yes keeps the first row in place.
  if (options.header == SortHeader::Yes) ++first;
  // Rows beyond the last stored one are empty and would stay at the end anyway.
  const int32_t last = std::min(block.last.row, rows.size());
  // Rows move one by one: an array formula can go along only when it lies within one row of
  // the sorted columns.
  const Block moving{{first, block.first.column}, {last, block.last.column}};
  for (const auto& [anchor, array] : arrays) {
    const Block& b = array.block;
    if (first < last && Overlap(b, moving) && (b.Rows() > 1 || !Contains(moving, b))) {
      throw HostError("Sort", address, "cannot change part of the array formula over " + AbsoluteAddress(b));
    }
  }
  auto& book_impl = wb();
  changes.push_back({StructuralChange::Kind::SortRows, block});
  if (first >= last) {
    book_impl.Touch(MemoryWorkbook::Impl::Change::Value);
    return;
  }
  const size_t n = static_cast<size_t>(last - first + 1);

  // Each key is computed once, before anything moves.
  TextCollator& collator = book_impl.SortCollator(options.method, options.match_case);
  std::vector<SortKey> keys(n);
  std::vector<std::string> text_keys;
  for (size_t k = 0; k < n; ++k) {
    const Value v = ValueAt({first + static_cast<int32_t>(k), key_column});
    SortKey& key = keys[k];
    switch (v.kind()) {
      case ValueKind::Empty: key.rank = 4; break;
      case ValueKind::Number: key.rank = 0; key.number = v.Number(); break;
      case ValueKind::Text:
        key.rank = 1;
        key.text = static_cast<uint32_t>(text_keys.size());
        text_keys.push_back(collator.SortKey(v.Text()));
        break;
      case ValueKind::Logical: key.rank = 2; key.number = v.Logical() ? 1 : 0; break;
      case ValueKind::Error: key.rank = 3; break;
    }
  }
  const bool descending = options.order == SortOrder::Descending;
  // Each kind of value is sorted on its own, on a 64-bit key whose plain order is the value
  // order, the row index breaking ties (which keeps the sort stable); the kinds then follow each
  // other: numbers, texts, logicals, error values (reversed when descending), empty cells last.
  std::vector<uint32_t> text_rank(text_keys.size());
  {
    std::vector<uint32_t> by_text(text_keys.size());
    for (uint32_t t = 0; t < by_text.size(); ++t) by_text[t] = t;
    std::stable_sort(by_text.begin(), by_text.end(),
                     [&](uint32_t a, uint32_t b) { return text_keys[a] < text_keys[b]; });
    uint32_t rank = 0;
    for (size_t t = 0; t < by_text.size(); ++t) {
      if (t > 0 && text_keys[by_text[t]] != text_keys[by_text[t - 1]]) ++rank;
      text_rank[by_text[t]] = rank;
    }
  }
  std::vector<std::pair<uint64_t, uint32_t>> kinds[5];
  for (size_t k = 0; k < n; ++k) {
    const SortKey& key = keys[k];
    uint64_t order_key = 0;
    if (key.rank == 0) {
      // The bits of a double, flipped so that unsigned order is numeric order.
      const double number = key.number == 0 ? 0.0 : key.number;
      uint64_t bits = 0;
      std::memcpy(&bits, &number, sizeof bits);
      order_key = (bits & 0x8000'0000'0000'0000ull) ? ~bits : bits | 0x8000'0000'0000'0000ull;
    } else if (key.rank == 1) {
      order_key = text_rank[key.text];
    } else if (key.rank == 2) {
      order_key = static_cast<uint64_t>(key.number);
    }
    if (descending && key.rank != 4) order_key = ~order_key;
    kinds[key.rank].emplace_back(order_key, static_cast<uint32_t>(k));
  }
  std::vector<SortKey>().swap(keys);
  std::vector<uint32_t> order;
  order.reserve(n);
  const int kind_order[2][5] = {{0, 1, 2, 3, 4}, {3, 2, 1, 0, 4}};
  for (int kind : kind_order[descending ? 1 : 0]) {
    auto& list = kinds[kind];
    std::sort(list.begin(), list.end());
    for (const auto& entry : list) order.push_back(entry.second);
    std::vector<std::pair<uint64_t, uint32_t>>().swap(list);
  }

  bool identity = true;
  for (size_t k = 0; k < n && identity; ++k) identity = order[k] == k;
  if (!identity && !arrays.empty()) {
    std::vector<uint32_t> new_index(n);
    for (size_t k = 0; k < n; ++k) new_index[order[k]] = static_cast<uint32_t>(k);
    std::map<CellRef, ArrayBlock> moved;
    for (ArrayBlock array : std::views::values(arrays)) {
      Block& b = array.block;
      if (Overlap(b, moving)) {
        b.first.row = b.last.row = first + static_cast<int32_t>(new_index[static_cast<size_t>(b.first.row - first)]);
      }
      FileArray(moved, array);
    }
    arrays = std::move(moved);
  }
  if (!identity) {
    std::vector<uint32_t> ids(n);
    for (size_t k = 0; k < n; ++k) ids[k] = EnsureRow(first + static_cast<int32_t>(k));
    const uint32_t value_epoch_before = book_impl.last_value_change;
    const uint32_t structure_epoch_before = book_impl.last_structure_change;
    book_impl.Touch(MemoryWorkbook::Impl::Change::Value);
    const auto block_columns = OrderedColumns(block.first.column, block.last.column);
    // Most cells of a column share one formula: remember the last answer.
    uint32_t local_formula = 0;
    int32_t local_column = 0;
    bool local = false;
    auto row_local = [&](uint32_t formula_id, int32_t column) {
      if (formula_id != local_formula || column != local_column) {
        local_formula = formula_id;
        local_column = column;
        local = book_impl.formulas[formula_id]->RowLocal(column, block.first.column, block.last.column);
      }
      return local;
    };
    // Results can stay only when every formula of the block reads its own row: one that reads
    // elsewhere may change, and a row-local formula may read it.
    bool keep_results = true;
    for (const auto& [c, pc] : block_columns) {
      if (!columns[pc].has_formulas || !keep_results) continue;
      const auto& cells = columns[pc].cells;
      const int32_t column = c;
      for (size_t k = 0; k < n && keep_results; ++k) {
        const Cell* cell = cells.Get(ids[k]);
        if (cell && cell->kind == CellKind::Formula && !row_local(cell->formula, column)) keep_results = false;
      }
    }
    std::vector<Cell> moved(n);
    for (const auto& [c, pc] : block_columns) {
      auto& cells = columns[pc].cells;
      for (size_t k = 0; k < n; ++k) {
        // The rows are gathered in random order: ask for the cells a little ahead.
        if (k + 16 < n) {
          if (const Cell* ahead = cells.Get(ids[order[k + 16]])) __builtin_prefetch(ahead);
        }
        const Cell* source = cells.Get(ids[order[k]]);
        Cell cell = source ? *source : Cell{};
        // A formula that reads only its own row inside the block keeps its result: the row
        // it reads moves with it.
        if (keep_results && cell.kind == CellKind::Formula &&
            book_impl.CacheValidAt(cell, value_epoch_before, structure_epoch_before)) {
          cell.epoch = book_impl.epoch;
        }
        moved[k] = cell;
      }
      for (size_t k = 0; k < n; ++k) {
        // Empty cells need no block of their own.
        if (moved[k].kind == CellKind::Empty && moved[k].flags == 0) {
          if (Cell* target = cells.GetMutable(ids[k])) *target = moved[k];
        } else {
          cells.At(ids[k]) = moved[k];
        }
      }
    }
  } else {
    book_impl.Touch(MemoryWorkbook::Impl::Change::Value);
  }
}

void MemorySheet::Impl::ClearBlock(const Block& block) {
  for (const auto& [c, pc] : OrderedColumns(block.first.column, block.last.column)) {
    auto& cells = columns[pc].cells;
    rows.ForRange(block.first.row, block.last.row, [&](int32_t, uint32_t pr) {
      Cell* cell = pr == 0 ? nullptr : cells.GetMutable(pr);
      if (!cell) return;
      cell->kind = CellKind::Empty;
      cell->formula = 0;
      cell->payload.number = 0;
    });
  }
  wb().Touch(MemoryWorkbook::Impl::Change::Value);
}

void MemorySheet::Impl::ApplyStyle(const Block& block, const std::function<void(CellStyle&)>& change) {
  auto& book_impl = wb();
  std::map<StyleId, StyleId> restyled;
  auto restyle = [&](StyleId id) {
    auto it = restyled.find(id);
    if (it != restyled.end()) return it->second;
    CellStyle style = book_impl.styles[id];
    change(style);
    const StyleId new_id = book.InternStyle(style);
    restyled.emplace(id, new_id);
    return new_id;
  };
  if (block.IsWholeColumns() || block.IsWholeRows()) {
    if (block.IsWholeColumns()) {
      for (int32_t c = block.first.column; c <= block.last.column; ++c) {
        const uint32_t pc = EnsureColumn(c);
        columns[pc].info.style = restyle(columns[pc].info.style);
        columns[pc].has_info = true;
      }
    }
    // Cells with a style of their own take the change too; the others follow their column.
    for (const auto& [c, pc] : OrderedColumns(block.first.column, block.last.column)) {
      auto& cells = columns[pc].cells;
      rows.ForRange(block.first.row, block.last.row, [&](int32_t, uint32_t pr) {
        Cell* cell = pr == 0 ? nullptr : cells.GetMutable(pr);
        if (!cell || (cell->flags & kOwnStyle) == 0) return;
        cell->style = restyle(cell->style);
      });
    }
  } else {
    if (CellCount(block) > kMaxCellsWritten) {
      throw HostError("Format", AbsoluteAddress(block), "the block has too many cells to format one by one");
    }
    ForEachCellOf(block, [&](CellRef ref) {
      const StyleId current = EffectiveStyle(Find(ref), ref.column);
      Cell& cell = Ensure(ref);
      cell.style = restyle(current);
      cell.flags |= kOwnStyle;
    });
  }
  book_impl.Touch(MemoryWorkbook::Impl::Change::Format);
}

void MemorySheet::Impl::AutoFit(int32_t first_column, int32_t last_column) {
  for (int32_t c = first_column; c <= last_column; ++c) {
    double widest = 0;
    const uint32_t pc = column_map[static_cast<size_t>(c)];
    if (pc != 0) {
      const auto& cells = columns[pc].cells;
      rows.ForRange(1, rows.size(), [&](int32_t row, uint32_t pr) {
        const Cell* cell = pr == 0 ? nullptr : cells.Get(pr);
        if (!cell || cell->kind == CellKind::Empty) return;
        const CellStyle& style = EffectiveCellStyle(cell, c);
        // Character cells of the default 11-point font, scaled by the cell's own size.
        const double width = DisplayWidth(self.GetCellText({row, c})) * style.font_size / 11.0;
        widest = std::max(widest, width);
      });
    }
    ColumnInfo info = self.GetColumnInfo(c);
    if (widest > 0) {
      // Room for the cell's margins, as the host leaves it.
      info.width = std::min(255.0, std::ceil((widest + 0.7) * 100) / 100);
      info.custom_width = true;
    } else {
      info.width = 0;
      info.custom_width = false;
    }
    self.SetColumnInfo(c, info);
  }
}

// ---------------------------------------------------------------------------------------------
// MemorySheet

MemorySheet::MemorySheet(MemoryWorkbook& workbook, std::string name, Kind kind)
    : impl_(std::make_unique<Impl>(*this, workbook, std::move(name), kind)) {}
MemorySheet::~MemorySheet() = default;

std::string MemorySheet::Name() const { return impl_->name; }
MemorySheet::Kind MemorySheet::kind() const { return impl_->kind; }
MemoryWorkbook& MemorySheet::workbook() const { return impl_->book; }

int32_t MemorySheet::UsedRowCount() const {
  impl_->ComputeUsedRows();
  if (impl_->used_last == 0) return 1;
  return impl_->used_last - impl_->used_first + 1;
}

std::unique_ptr<Range> MemorySheet::GetRange(std::string_view address) {
  auto block = ParseBlock(address);
  if (!block) throw HostError("Range", Shorten(address), "not a valid cell address");
  return std::make_unique<MemoryRange>(*this, *block);
}

namespace {
void CheckRef(std::string_view operation, CellRef ref) {
  if (!Inside(ref)) {
    throw HostError(std::string(operation), "R" + std::to_string(ref.row) + "C" + std::to_string(ref.column),
                    "the cell lies outside the sheet");
  }
}
}  // namespace

void MemorySheet::SetCellValue(CellRef ref, const Value& value) {
  CheckRef("SetCellValue", ref);
  if (auto it = impl_->arrays.find(ref); it != impl_->arrays.end()) impl_->DropArray(it);
  impl_->StoreValue(ref, value);
  impl_->wb().Touch(MemoryWorkbook::Impl::Change::Value);
}

void MemorySheet::SetCellFormula(CellRef ref, std::string_view a1_text, const Value& cached) {
  CheckRef("SetCellFormula", ref);
  impl_->DropArraysOverlapping({ref, ref});
  std::string text(a1_text);
  if (text.empty() || text[0] != '=') text.insert(text.begin(), '=');
  const uint32_t id = impl_->wb().InternFormulaText(text, ref);
  Cell& c = impl_->Ensure(ref);
  impl_->SetFormulaId(c, impl_->column_map[static_cast<size_t>(ref.column)], id);
  impl_->Encode(cached, c.result, c.payload);
  impl_->wb().Touch(MemoryWorkbook::Impl::Change::Value);
}

void MemorySheet::SetArrayFormula(const Block& block, std::string_view a1_text, const Value& cached) {
  if (!Inside(block.first) || !Inside(block.last) || block.first.row > block.last.row ||
      block.first.column > block.last.column) {
    throw HostError("SetArrayFormula", "R" + std::to_string(block.first.row) + "C" + std::to_string(block.first.column),
                    "the block lies outside the sheet");
  }
  if (CellCount(block) > kMaxCellsWritten) {
    throw HostError("SetArrayFormula", AbsoluteAddress(block), "the block has too many cells to fill");
  }
  impl_->DropArraysOverlapping(block);
  SetCellFormula(block.first, a1_text, cached);
  // The other cells keep the values they may already show until the formula is computed;
  // a formula of their own gives way to the block's.
  const uint32_t id = block.IsSingleCell() ? 0 : impl_->NewArrayId(block.first);
  ForEachCellOf(block, [&](CellRef ref) {
    if (ref == block.first) return;
    Cell& c = impl_->Ensure(ref);
    if (c.kind == CellKind::Formula) {
      c.kind = CellKind::Empty;
      c.payload.number = 0;
    }
    c.formula = id;
    c.flags |= kArrayPart;
  });
  impl_->arrays[block.first] = {block, id};
  impl_->wb().Touch(MemoryWorkbook::Impl::Change::Value);
}

std::optional<Block> MemorySheet::ArrayBlockAt(CellRef anchor) const {
  auto it = impl_->arrays.find(anchor);
  if (it == impl_->arrays.end()) return std::nullopt;
  return it->second.block;
}

void MemorySheet::SetCellStyle(CellRef ref, StyleId style) {
  CheckRef("SetCellStyle", ref);
  if (style >= impl_->wb().styles.size()) {
    throw HostError("SetCellStyle", ToA1(ref), "style " + std::to_string(style) + " does not exist");
  }
  Cell& c = impl_->Ensure(ref);
  c.style = style;
  c.flags |= kOwnStyle;
  impl_->wb().Touch(MemoryWorkbook::Impl::Change::Format);
}

void MemorySheet::TypeInto(CellRef ref, std::string_view typed) {
  CheckRef("TypeInto", ref);
  impl_->DropArraysOverlapping({ref, ref});
  uint32_t formula_id = 0;
  if (Impl::IsFormulaText(typed)) formula_id = impl_->wb().InternFormulaText(typed, ref);
  impl_->StoreTyped(ref, typed, formula_id);
  impl_->wb().Touch(MemoryWorkbook::Impl::Change::Value);
}

CellContent MemorySheet::GetCell(CellRef ref) const {
  CellContent content;
  if (!Inside(ref)) return content;
  const Cell* c = impl_->Find(ref);
  content.style = impl_->EffectiveStyle(c, ref.column);
  if (!c) return content;
  content.value = GetCellValue(ref);
  if (c->kind == CellKind::Formula) content.formula = impl_->wb().formulas[c->formula]->ToA1(ref);
  return content;
}

Value MemorySheet::GetCellValue(CellRef ref) const {
  if (!Inside(ref)) return Value();
  return impl_->ValueAt(ref);
}

std::string MemorySheet::GetCellText(CellRef ref) const {
  if (!Inside(ref)) return "";
  const Cell* c = impl_->Find(ref);
  if (!c) return "";
  const std::string format = impl_->EffectiveCellStyle(c, ref.column).number_format;
  return FormatValue(GetCellValue(ref), format);
}

int32_t MemorySheet::LastRow() const {
  impl_->ComputeUsedRows();
  return impl_->used_last;
}

int32_t MemorySheet::FirstRow() const {
  impl_->ComputeUsedRows();
  return impl_->used_first;
}

int32_t MemorySheet::LastColumn() const {
  for (int32_t c = kMaxColumns; c >= 1; --c) {
    const uint32_t pc = impl_->column_map[static_cast<size_t>(c)];
    if (pc == 0) continue;
    const auto& cells = impl_->columns[pc].cells;
    bool used = false;
    impl_->rows.ForRange(1, impl_->rows.size(), [&](int32_t, uint32_t pr) {
      if (used || pr == 0) return;
      const Cell* cell = cells.Get(pr);
      used = cell && Used(*cell);
    });
    if (used) return c;
  }
  return 0;
}

void MemorySheet::ForEachCellInRow(int32_t row,
                                   const std::function<void(int32_t column, const CellContent&)>& visit) const {
  const uint32_t pr = impl_->rows.Get(row);
  if (pr == 0) return;
  // By index: a visitor that adds a column rebuilds the list, which must not pull it from
  // under this loop.
  for (size_t k = 0; k < impl_->AllColumns().size(); ++k) {
    const auto [c, pc] = impl_->AllColumns()[k];
    const Cell* cell = impl_->columns[pc].cells.Get(pr);
    if (!cell || !Used(*cell)) continue;
    visit(c, GetCell({row, c}));
  }
}

void MemorySheet::SetColumnInfo(int32_t column, const ColumnInfo& info) {
  if (column < 1 || column > kMaxColumns) {
    throw HostError("SetColumnInfo", std::to_string(column), "the column lies outside the sheet");
  }
  const uint32_t pc = impl_->EnsureColumn(column);
  impl_->columns[pc].info = info;
  impl_->columns[pc].has_info = true;
  impl_->wb().Touch(MemoryWorkbook::Impl::Change::Format);
}

ColumnInfo MemorySheet::GetColumnInfo(int32_t column) const {
  if (column < 1 || column > kMaxColumns) return {};
  const uint32_t pc = impl_->column_map[static_cast<size_t>(column)];
  if (pc == 0 || !impl_->columns[pc].has_info) return {};
  return impl_->columns[pc].info;
}

std::vector<int32_t> MemorySheet::DefinedColumns() const {
  std::vector<int32_t> list;
  for (const auto& [c, pc] : impl_->OrderedColumns()) {
    if (impl_->columns[pc].has_info) list.push_back(c);
  }
  return list;
}

void MemorySheet::SetRowTag(int32_t row, uint32_t tag) {
  if (row < 1 || row > kMaxRows) throw HostError("SetRowTag", std::to_string(row), "the row lies outside the sheet");
  const uint32_t pr = impl_->EnsureRow(row);
  if (impl_->row_tags.size() <= pr) impl_->row_tags.resize(static_cast<size_t>(pr) + 1, 0);
  impl_->row_tags[pr] = tag;
}

uint32_t MemorySheet::GetRowTag(int32_t row) const {
  const uint32_t pr = impl_->rows.Get(row);
  return pr < impl_->row_tags.size() ? impl_->row_tags[pr] : 0;
}

Block MemorySheet::SelectedBlock() const { return impl_->selection; }
void MemorySheet::SetSelectedBlock(const Block& block) { impl_->selection = block; }

const std::vector<StructuralChange>& MemorySheet::Changes() const { return impl_->changes; }

void MemorySheet::RecalculateAll() {
  auto& i = *impl_;
  i.wb().Touch(MemoryWorkbook::Impl::Change::Value);
  const auto cols = i.OrderedColumns();
  i.rows.ForRange(1, i.rows.size(), [&](int32_t row, uint32_t pr) {
    if (pr == 0) return;
    for (const auto& [c, pc] : cols) {
      const Cell* cell = i.columns[pc].cells.Get(pr);
      if (cell && cell->kind == CellKind::Formula) i.Evaluate({row, c});
    }
  });
}

// ---------------------------------------------------------------------------------------------
// MemoryWorkbook

MemoryWorkbook::MemoryWorkbook() : impl_(std::make_unique<Impl>(*this)) {}
MemoryWorkbook::~MemoryWorkbook() {
  // The workbook's own application object refers back to it; let it go first.
  impl_->own_app.reset();
}

MemorySheet& MemoryWorkbook::AddSheet(std::string name, MemorySheet::Kind kind) {
  impl_->sheets.push_back(std::unique_ptr<MemorySheet>(new MemorySheet(*this, std::move(name), kind)));
  return *impl_->sheets.back();
}

int32_t MemoryWorkbook::SheetCount() const { return static_cast<int32_t>(impl_->sheets.size()); }

MemorySheet& MemoryWorkbook::Sheet(int32_t index) {
  if (index < 0 || index >= SheetCount()) {
    throw HostError("Sheets", std::to_string(index + 1), "the workbook has no such sheet");
  }
  return *impl_->sheets[static_cast<size_t>(index)];
}

MemorySheet* MemoryWorkbook::FindSheet(std::string_view name) {
  for (auto& sheet : impl_->sheets) {
    if (sheet->Name() == name) return sheet.get();
  }
  return nullptr;
}

int32_t MemoryWorkbook::ActiveSheetIndex() const { return impl_->active; }

void MemoryWorkbook::SetActiveSheetIndex(int32_t index) {
  if (index < 0 || index >= SheetCount()) {
    throw HostError("Activate", std::to_string(index + 1), "the workbook has no such sheet");
  }
  impl_->active = index;
}

StyleId MemoryWorkbook::InternStyle(const CellStyle& style) {
  auto key = std::make_tuple(style.source_xf, style.number_format, style.font_size, style.font_color);
  auto it = impl_->style_ids.find(key);
  if (it != impl_->style_ids.end()) return it->second;
  if (style == CellStyle{}) return 0;
  impl_->styles.push_back(style);
  const auto id = static_cast<StyleId>(impl_->styles.size() - 1);
  impl_->style_ids.emplace(std::move(key), id);
  return id;
}

const CellStyle& MemoryWorkbook::Style(StyleId id) const {
  if (id >= impl_->styles.size()) throw HostError("Style", std::to_string(id), "no such style");
  return impl_->styles[id];
}

int32_t MemoryWorkbook::StyleCount() const { return static_cast<int32_t>(impl_->styles.size()); }

void MemoryWorkbook::SetFunctionProvider(FunctionProvider* provider) {
  impl_->provider = provider;
  impl_->Touch(Impl::Change::Value);
}

// ---------------------------------------------------------------------------------------------
// MemoryApplication

struct MemoryApplication::Impl {
  MemoryWorkbook& book;
  bool screen_updating = true;
};

MemoryApplication::MemoryApplication(MemoryWorkbook& workbook) : impl_(std::make_unique<Impl>(Impl{workbook})) {
  if (workbook.impl_->app == nullptr) workbook.impl_->app = this;
}

MemoryApplication::~MemoryApplication() {
  if (impl_->book.impl_->app == this) impl_->book.impl_->app = nullptr;
}

Worksheet& MemoryApplication::ActiveSheet() {
  auto& book = impl_->book;
  if (book.SheetCount() == 0) throw HostError("ActiveSheet", "", "no workbook is open");
  MemorySheet& sheet = book.Sheet(book.ActiveSheetIndex());
  if (sheet.kind() != MemorySheet::Kind::Worksheet) {
    throw HostError("ActiveSheet", "", "the active sheet \"" + sheet.Name() + "\" is no worksheet");
  }
  return sheet;
}

void MemoryApplication::SetScreenUpdating(bool on) { impl_->screen_updating = on; }
bool MemoryApplication::ScreenUpdating() const { return impl_->screen_updating; }

std::unique_ptr<Range> MemoryApplication::Selection() {
  auto& sheet = static_cast<MemorySheet&>(ActiveSheet());
  return std::make_unique<MemoryRange>(sheet, sheet.SelectedBlock());
}

std::unique_ptr<Range> MemoryApplication::Caller() {
  const auto& callers = impl_->book.impl_->callers;
  if (callers.empty()) throw HostError("Caller", "", "no cell formula is being computed");
  const auto& frame = callers.back();
  return std::make_unique<MemoryRange>(*frame.sheet, frame.block);
}

MemoryWorkbook& MemoryApplication::workbook() const { return impl_->book; }

// ---------------------------------------------------------------------------------------------

std::unique_ptr<MemoryWorkbook> WorkbookFromRows(const std::vector<std::vector<Value>>& rows) {
  auto book = std::make_unique<MemoryWorkbook>();
  MemorySheet& sheet = book->AddSheet("Sheet1");
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      const Value& v = rows[r][c];
      const CellRef ref{static_cast<int32_t>(r + 1), static_cast<int32_t>(c + 1)};
      if (v.IsText()) {
        if (!v.Text().empty()) sheet.TypeInto(ref, v.Text());
      } else if (!v.IsEmpty()) {
        sheet.SetCellValue(ref, v);
      }
    }
  }
  return book;
}

}  // namespace lumbrel::host
