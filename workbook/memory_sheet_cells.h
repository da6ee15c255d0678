#pragma once
// A read-only look at the stored cells of an in-memory sheet, row by row, for a writer that
// formats rows on several threads at once. Nothing read through it computes a formula: a
// formula's value is its last result, so the sheet's results are brought up to date first
// (MemorySheet::UpdateFormulaResults) and the sheet is left unchanged while the look is used.

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "workbook/memory_workbook.h"
#include "host/value.h"

namespace lumbrel::workbook {

class Formula;

/// One used cell as stored: its value (a formula's last result; what a cell of an array
/// formula's block shows), its formula and its style. Texts point into the sheet's storage.
struct StoredCell {
  int32_t column = 0;
  StyleId style = 0;  // its own, else its row's, else its column's
  host::ValueKind kind = host::ValueKind::Empty;
  bool logical = false;
  host::CellError error = host::CellError::Null;
  double number = 0;
  std::string_view text;
  const Formula* formula = nullptr;  // of a formula cell (an array formula's top-left cell too)
};

/// Made on the thread that owns the sheet; then any number of threads may read through it at
/// once, as long as nobody changes the sheet or its workbook meanwhile.
class SheetCells {
 public:
  explicit SheetCells(const MemorySheet& sheet);

  /// The rows that may hold cells: 1..RowCount().
  int32_t RowCount() const { return static_cast<int32_t>(physical_.size()) - 1; }
  /// How many cells of the row ReadRow gives.
  uint32_t CellCount(int32_t row) const;
  /// The row's tag (MemorySheet::GetRowTag).
  uint32_t RowTag(int32_t row) const;
  /// The row's own definition (MemorySheet::GetRowInfo).
  RowInfo GetRowInfo(int32_t row) const;
  /// The used cells of the row in column order (what MemorySheet::ForEachCellInRow visits),
  /// into `out`, which is cleared first.
  void ReadRow(int32_t row, std::vector<StoredCell>& out) const;

 private:
  const MemorySheet::Impl& sheet_;
  std::vector<uint32_t> physical_;                     // by row: its physical id, 0 = none
  std::vector<std::pair<int32_t, uint32_t>> columns_;  // (logical, physical), in order
  // The sheet's index of used cells by row, when it keeps one (a sheet much wider than its cells
  // are many): by physical row its first entry, the entries' physical columns, their logical ones.
  const uint32_t* index_start_ = nullptr;
  const uint32_t* index_cells_ = nullptr;
  const int32_t* index_logical_ = nullptr;
};

}  // namespace lumbrel::workbook
