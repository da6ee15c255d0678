#pragma once
// The one list of host operations that every command uses. The commands reach cells only
// through these, by A1 addresses built as text, exactly as they would through the spreadsheet
// program's object model. The in-memory workbook (memory_workbook.h) stands behind them here;
// the Windows shell puts the real program behind them.
//
// Every operation that fails throws HostError naming the operation and the address.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/value.h"

namespace lumbrel::host {

/// Insert's Shift argument, with the host's own numbers.
enum class InsertShift : int32_t { Down = -4121, ToRight = -4161 };

enum class SortOrder : int32_t { Ascending = 1, Descending = 2 };
/// 0 lets the host guess whether the block's first row is a heading; 1 yes; 2 no.
enum class SortHeader : int32_t { Guess = 0, Yes = 1, No = 2 };
enum class SortOrientation : int32_t { TopToBottom = 1, LeftToRight = 2 };
enum class SortMethod : int32_t { PinYin = 1, Stroke = 2 };
enum class SortCase : int32_t { Ignore = 0, Match = 1 };

/// The options of Range.Sort as the commands pass them.
struct SortOptions {
  SortOrder order = SortOrder::Ascending;
  SortHeader header = SortHeader::Guess;
  int32_t order_custom = 1;  // 1 = the normal order
  SortCase match_case = SortCase::Ignore;
  SortOrientation orientation = SortOrientation::TopToBottom;
  SortMethod method = SortMethod::PinYin;
  int32_t data_option = 0;  // normal
};

/// "F" and 12 -> "F12": a cell's address from its column letters and its row in plain digits.
inline std::string CellAddress(std::string_view column, int32_t row) {
  return std::string(column) + std::to_string(row);
}

/// A cell or a block of cells on one worksheet, as Range("...") gives it.
class Range {
 public:
  virtual ~Range() = default;

  /// The address in absolute form with "$" and no sheet name: "$B$3", "$B$3:$C$5".
  virtual std::string Address() const = 0;
  virtual int32_t RowCount() const = 0;
  virtual int32_t ColumnCount() const = 0;

  /// The value of the block's top-left cell: number, text, logical, error value or empty.
  virtual Value GetValue() const = 0;
  /// The top-left cell's value as the cell displays it, with its number format.
  virtual std::string GetText() const = 0;
  /// The formula text of every cell, row by row: a formula as written ("=IF(E12=...)"),
  /// the text of a constant ("12.5"), or "" for an empty cell. One entry for a single cell.
  virtual std::vector<std::string> GetFormula() const = 0;

  /// Writes into every cell of the block as typed input: a text that reads as a number
  /// ("12.5", "1,234", "12%", "2024-01-15": ReadTypedNumber) becomes that number, and a General
  /// cell takes the format it was typed in; a text beginning with "=" becomes a formula; unless
  /// the cell's number format is "@" (text), where a text stays text. Numbers, logicals and empty
  /// are stored as they are.
  virtual void SetValue(const Value& value) = 0;
  /// Stores the value of the other range's top-left cell (not its formula).
  virtual void SetValueFrom(const Range& other) = 0;
  /// Values and formulas gone; formats stay.
  virtual void ClearContents() = 0;

  /// Makes this range the application's selection.
  virtual void Select() = 0;
  /// Inserts empty cells in the place of this range (whole rows or columns when it is one):
  /// Down moves the cells below down, ToRight moves the cells to the right. The new cells take
  /// the formats of the row above or the column on the left. Afterwards the selection is the
  /// inserted block. Fails, changing nothing, when a non-empty cell would be pushed off the sheet.
  virtual void Insert(InsertShift shift) = 0;
  /// Reorders the rows of this block by the column of `key` (a single cell; it may lie outside
  /// the block's rows, but its column decides). Whole rows of the block move together; stable.
  virtual void Sort(const Range& key, const SortOptions& options) = 0;

  /// Number format of every cell of the block (and of the whole columns for a column block).
  virtual void SetNumberFormatLocal(const std::string& format) = 0;
  virtual std::string GetNumberFormatLocal() const = 0;
  virtual void SetFontSize(double points) = 0;
  /// The host's colour value, red + 256 * green + 65536 * blue, possibly negative as the host
  /// passes it (-10477568 is red 0, green 32, blue 96).
  virtual void SetFontColor(int32_t color) = 0;
  /// EntireColumn.AutoFit: widths from the longest displayed text in each column.
  virtual void AutoFitColumns() = 0;
  /// EntireColumn.Hidden.
  virtual void SetColumnsHidden(bool hidden) = 0;
};

/// A worksheet of the workbook.
class Worksheet {
 public:
  virtual ~Worksheet() = default;
  virtual std::string Name() const = 0;
  /// UsedRange.Rows.Count: rows from the first used row to the last; 1 for an empty sheet.
  virtual int32_t UsedRowCount() const = 0;
  /// Range(address); fails for a malformed address or one beyond the sheet.
  virtual std::unique_ptr<Range> GetRange(std::string_view address) = 0;

  // One cell by its column letters and row, as the commands walk a column row by row: the
  // same as GetRange of that address followed by GetValue or SetValue, which is all these do
  // here. A host that reaches a cell without building its address and a range object answers
  // them itself, with the same values, effects and failures.
  virtual Value GetValueAt(std::string_view column, int32_t row) { return GetRange(CellAddress(column, row))->GetValue(); }
  virtual void SetValueAt(std::string_view column, int32_t row, const Value& value) {
    GetRange(CellAddress(column, row))->SetValue(value);
  }

  /// Whether a cell of the column may hold a formula, directly or as part of a formula over a
  /// block. A column that holds none keeps its values until the column itself is written, so a
  /// command walking it again may keep what it read. True where the host cannot tell cheaply.
  virtual bool MayHoldFormulas(std::string_view column) {
    (void)column;
    return true;
  }
};

/// The spreadsheet application object the add-in keeps for the whole connection.
class Application {
 public:
  virtual ~Application() = default;
  /// The active sheet; fails when it is no worksheet (a chart sheet, or no workbook open).
  virtual Worksheet& ActiveSheet() = 0;
  virtual void SetScreenUpdating(bool on) = 0;
  virtual bool ScreenUpdating() const = 0;
  /// The current selection on the active sheet.
  virtual std::unique_ptr<Range> Selection() = 0;
  /// The range whose formula is being computed; fails outside a cell formula.
  virtual std::unique_ptr<Range> Caller() = 0;
};

}  // namespace lumbrel::host
