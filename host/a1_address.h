#pragma once
// A1 addresses as the commands build them: cells ("F12"), blocks ("A1:H900"), whole rows
// ("17:17") and whole columns ("F:F", "I:P"), with or without "$".

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumbrel::host {

inline constexpr int32_t kMaxRows = 1'048'576;
inline constexpr int32_t kMaxColumns = 16'384;  // XFD

struct CellRef {
  int32_t row = 1;     // 1-based, as the sheet shows it
  int32_t column = 1;  // 1 = A
  friend auto operator<=>(const CellRef&, const CellRef&) = default;
};

/// Rows or columns: the lines an insert moves.
enum class Axis : uint8_t { Rows, Columns };

/// A rectangular block, corners included; a whole row or column is a block that spans the sheet.
struct Block {
  CellRef first;
  CellRef last;
  friend auto operator<=>(const Block&, const Block&) = default;
  int32_t Rows() const { return last.row - first.row + 1; }
  int32_t Columns() const { return last.column - first.column + 1; }
  bool IsSingleCell() const { return first == last; }
  bool IsWholeRows() const { return first.column == 1 && last.column == kMaxColumns; }
  bool IsWholeColumns() const { return first.row == 1 && last.row == kMaxRows; }
};

/// "F12" -> {12, 6}; nullopt for anything that is no cell inside the sheet's limits.
std::optional<CellRef> ParseA1(std::string_view text);
/// Any address form above; nullopt when it is malformed or beyond the sheet's limits.
std::optional<Block> ParseBlock(std::string_view text);

/// 6 -> "F", 16384 -> "XFD".
std::string ColumnLetters(int32_t column);
/// The same into `out`, which has room for kMaxColumnLetters characters (the letters of any
/// int32_t column); returns how many it wrote, none for a column below 1. For the writers that
/// build an address without allocating.
inline constexpr size_t kMaxColumnLetters = 7;
size_t WriteColumnLetters(int32_t column, char* out);
/// "F" -> 6; nullopt for anything else or beyond XFD.
std::optional<int32_t> ParseColumnLetters(std::string_view letters);

/// {12, 6} -> "F12".
std::string ToA1(CellRef ref);
/// "$F$12", or "$B$3:$C$5" for a block, as the host's Address gives it; whole rows "$17:$17",
/// whole columns "$F:$F".
std::string AbsoluteAddress(const Block& block);
/// "B3:C5", or "B3" for a single cell: the form of a file's ref and sqref attributes.
std::string BlockA1(const Block& block);

}  // namespace lumbrel::host
