#pragma once
// Where the in-memory workbook keeps its cells: a row map from sheet rows to stable physical row
// ids (inserting a row moves one chunk, not every row below), each column's cells in blocks by
// physical row, and one pool of the workbook's texts. Nothing here knows formulas or formats.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "workbook/memory_workbook.h"
#include "host/value.h"

namespace lumbrel::workbook {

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
  host::CellError error;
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

inline bool Used(const Cell& c) { return c.kind != CellKind::Empty || (c.flags & (kOwnStyle | kArrayPart)) != 0; }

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

// A column's cells by physical row id, in blocks of 4,096 rows allocated as they are first
// written, so that growing a column never copies it. A block keeps its cells as a list sorted by
// row while it has few of them and becomes a dense array once the list would take a third of the
// array's bytes: a sparse column, or a sheet whose cells are scattered over many columns and
// rows, costs memory in proportion to its cells, never a whole block per cell.
class ColumnCells {
 public:
  static constexpr uint32_t kBlockBits = 12;
  static constexpr uint32_t kBlock = 1u << kBlockBits;
  // 1,024 listed cells take 32 KiB; a dense block 96 KiB.
  static constexpr size_t kListedCells = kBlock / 4;

  const Cell* Get(uint32_t pr) const {
    const Block* block = FindBlock(pr >> kBlockBits);
    if (!block) return nullptr;
    const uint32_t offset = pr & (kBlock - 1);
    if (block->dense) return &block->dense[offset];
    auto it = std::lower_bound(block->listed.begin(), block->listed.end(), offset,
                               [](const Listed& l, uint32_t o) { return l.offset < o; });
    return it != block->listed.end() && it->offset == offset ? &it->cell : nullptr;
  }
  Cell* GetMutable(uint32_t pr) { return const_cast<Cell*>(std::as_const(*this).Get(pr)); }

  // The cell, stored first when it is not. Storing one may move the other listed cells of its
  // block: a pointer or reference into this column from before the call is stale after it.
  Cell& At(uint32_t pr) {
    const uint32_t index = pr >> kBlockBits;
    const uint32_t offset = pr & (kBlock - 1);
    Block* block = FindBlock(index);
    if (!block) {
      auto it = std::lower_bound(blocks_.begin(), blocks_.end(), index,
                                 [](const Block& b, uint32_t i) { return b.index < i; });
      block = &*blocks_.insert(it, Block{index, {}, nullptr});
    }
    if (block->dense) return block->dense[offset];
    auto& listed = block->listed;
    // Readers fill a column row by row: most new cells go to the end.
    if (listed.empty() || listed.back().offset < offset) {
      if (listed.size() < kListedCells) return listed.emplace_back(Listed{offset, Cell{}}).cell;
    } else {
      auto it = std::lower_bound(listed.begin(), listed.end(), offset,
                                 [](const Listed& l, uint32_t o) { return l.offset < o; });
      if (it != listed.end() && it->offset == offset) return it->cell;
      if (listed.size() < kListedCells) return listed.insert(it, Listed{offset, Cell{}})->cell;
    }
    // The list is full: the block becomes an array of all its rows.
    block->dense = std::make_unique<Cell[]>(kBlock);
    for (const Listed& l : listed) block->dense[l.offset] = l.cell;
    std::vector<Listed>().swap(listed);
    return block->dense[offset];
  }

  // visit(pr, cell) for every stored cell: each listed one, every cell of a dense block.
  template <typename Visit>
  void ForEach(Visit&& visit) {
    for (Block& block : blocks_) VisitBlock(block, visit);
  }
  template <typename Visit>
  void ForEach(Visit&& visit) const {
    for (const Block& block : blocks_) VisitBlock(block, visit);
  }

  /// How many cells are stored: the listed ones and every cell of a dense block.
  size_t StoredCells() const {
    size_t cells = 0;
    for (const Block& block : blocks_) cells += block.dense ? kBlock : block.listed.size();
    return cells;
  }

  /// The bytes the stored cells take, with the blocks' own bookkeeping.
  size_t StorageBytes() const {
    size_t bytes = blocks_.capacity() * sizeof(Block);
    for (const Block& block : blocks_) {
      bytes += block.dense ? kBlock * sizeof(Cell) : block.listed.capacity() * sizeof(Listed);
    }
    return bytes;
  }

 private:
  struct Listed {
    uint32_t offset;  // within the block
    Cell cell;
  };
  struct Block {
    uint32_t index;                // physical row id >> kBlockBits
    std::vector<Listed> listed;    // sorted by offset, while the block is not dense
    std::unique_ptr<Cell[]> dense;  // kBlock cells, once it is
  };

  // A column filled from the top has block i at position i; others are found by bisection.
  Block* FindBlock(uint32_t index) { return const_cast<Block*>(std::as_const(*this).FindBlock(index)); }
  const Block* FindBlock(uint32_t index) const {
    if (index < blocks_.size() && blocks_[index].index == index) return &blocks_[index];
    auto it = std::lower_bound(blocks_.begin(), blocks_.end(), index,
                               [](const Block& b, uint32_t i) { return b.index < i; });
    return it != blocks_.end() && it->index == index ? &*it : nullptr;
  }

  template <typename B, typename Visit>
  static void VisitBlock(B& block, Visit& visit) {
    const uint32_t base = block.index << kBlockBits;
    if (block.dense) {
      for (uint32_t i = 0; i < kBlock; ++i) visit(base + i, block.dense[i]);
    } else {
      for (auto& l : block.listed) visit(base + l.offset, l.cell);
    }
  }

  std::vector<Block> blocks_;  // by index, ascending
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

  uint32_t Intern(std::string_view text) { return Intern(text, Hash(text)); }
  // With the text's Hash worked out already (on a reader's thread).
  uint32_t Intern(std::string_view text, uint32_t hash) {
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

  static uint32_t Hash(std::string_view text) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return static_cast<uint32_t>(h ^ (h >> 32));
  }

 private:
  struct Span {
    size_t offset;
    size_t length;
  };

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
}  // namespace lumbrel::workbook
