// Formulas entered over a block at once: the block lives with its top-left cell, its other
// cells show the one value, and writes, inserts and sorts that would tear it apart fail.
#include "workbook/memory_workbook_impl.h"

namespace lumbrel::workbook {

// The array formula whose block holds `ref`, or arrays.end().
MemorySheet::Impl::ArrayMap::const_iterator MemorySheet::Impl::ArrayHolding(host::CellRef ref) const {
  if (arrays.empty()) return arrays.end();
  if (auto it = arrays.find(ref); it != arrays.end()) return it;
  const Cell* c = Find(ref);
  if (!c || (c->flags & kArrayPart) == 0 || c->formula >= array_anchors.size()) return arrays.end();
  auto it = arrays.find(array_anchors[c->formula]);
  return it != arrays.end() && Contains(it->second.block, ref) ? it : arrays.end();
}

// Sets a moved array formula's block and files it under its new top-left cell.
void MemorySheet::Impl::FileArray(ArrayMap& into, const ArrayBlock& array) {
  array_anchors[array.id] = array.block.first;
  into.emplace(array.block.first, array);
}

// A cell of an array formula's block shows the formula's value: compute it first, which
// fills the block when the value is not current.
host::Value MemorySheet::Impl::ArrayPartValue(host::CellRef ref) {
  const auto it = ArrayHolding(ref);
  if (it != arrays.end()) {
    const Cell* anchor = Find(it->first);
    // The formula reads its own block.
    if (anchor && (anchor->flags & kPending) != 0) return host::CellError::Ref;
    Evaluate(it->first);
  }
  const Cell* c = Find(ref);
  return Decode(c->kind, c->payload);
}

void MemorySheet::Impl::FillArray(const ArrayBlock& array, const host::Value& value) {
  ForEachCellOf(array.block, [&](host::CellRef ref) {
    if (ref == array.block.first) return;
    Cell& c = Ensure(ref);
    Encode(value, c.kind, c.payload);
    c.formula = array.id;
    c.flags |= kArrayPart;
  });
}

// The block's other cells keep what they show, as constants.
void MemorySheet::Impl::DropArray(ArrayMap::const_iterator it) {
  ForEachCellOf(it->second.block, [&](host::CellRef ref) {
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
uint32_t MemorySheet::Impl::NewArrayId(host::CellRef anchor) {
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
std::vector<host::CellRef> MemorySheet::Impl::ArraysOverlapping(const host::Block& block) const {
  std::vector<host::CellRef> found;
  if (arrays.empty()) return found;
  if (CellCount(block) <= static_cast<int64_t>(arrays.size())) {
    ForEachCellOf(block, [&](host::CellRef ref) {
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

void MemorySheet::Impl::DropArraysOverlapping(const host::Block& block) {
  for (host::CellRef anchor : ArraysOverlapping(block)) DropArray(arrays.find(anchor));
}

// A write over part of an array formula's block fails; the ones it covers whole become
// plain cells before it.
void MemorySheet::Impl::ReleaseArrays(std::string_view operation, const host::Block& block) {
  const std::vector<host::CellRef> overlapping = ArraysOverlapping(block);
  for (host::CellRef anchor : overlapping) {
    const host::Block& array = arrays.find(anchor)->second.block;
    if (!Contains(block, array)) {
      throw host::HostError(std::string(operation), host::AbsoluteAddress(block),
                      {base::N_("cannot change part of the array formula over %1$s"), {host::AbsoluteAddress(array)}});
    }
  }
  for (host::CellRef anchor : overlapping) DropArray(arrays.find(anchor));
}

void MemorySheet::SetArrayFormula(const host::Block& block, std::string_view a1_text, const host::Value& cached) {
  if (!Inside(block.first) || !Inside(block.last) || block.first.row > block.last.row ||
      block.first.column > block.last.column) {
    throw host::HostError("SetArrayFormula", "R" + std::to_string(block.first.row) + "C" + std::to_string(block.first.column),
                    base::N_("the block lies outside the sheet"));
  }
  if (CellCount(block) > kMaxCellsWritten) {
    throw host::HostError("SetArrayFormula", host::AbsoluteAddress(block), base::N_("the block has too many cells to fill"));
  }
  impl_->DropArraysOverlapping(block);
  SetCellFormula(block.first, a1_text, cached);
  // The other cells keep the values they may already show until the formula is computed;
  // a formula of their own gives way to the block's.
  const uint32_t id = block.IsSingleCell() ? 0 : impl_->NewArrayId(block.first);
  ForEachCellOf(block, [&](host::CellRef ref) {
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

std::optional<host::Block> MemorySheet::ArrayBlockAt(host::CellRef anchor) const {
  auto it = impl_->arrays.find(anchor);
  if (it == impl_->arrays.end()) return std::nullopt;
  return it->second.block;
}

}  // namespace lumbrel::workbook
