#include "host/a1_address.h"

#include <algorithm>

#include "host/ascii.h"

namespace lumbrel::host {
namespace {

// Reads "$"? letters at `pos`; 0 letters read gives nullopt and leaves `pos`.
std::optional<int32_t> ReadColumn(std::string_view text, size_t& pos) {
  size_t p = pos;
  if (p < text.size() && text[p] == '$') ++p;
  const size_t start = p;
  while (p < text.size() && IsAsciiLetter(text[p]) && p - start < 4) ++p;
  if (p == start) return std::nullopt;
  auto column = ParseColumnLetters(text.substr(start, p - start));
  if (!column) return std::nullopt;
  pos = p;
  return column;
}

std::optional<int32_t> ReadRow(std::string_view text, size_t& pos) {
  size_t p = pos;
  if (p < text.size() && text[p] == '$') ++p;
  const size_t start = p;
  int64_t row = 0;
  while (p < text.size() && IsAsciiDigit(text[p])) {
    row = row * 10 + (text[p] - '0');
    if (row > kMaxRows) return std::nullopt;
    ++p;
  }
  if (p == start || row < 1) return std::nullopt;
  pos = p;
  return static_cast<int32_t>(row);
}

// One end of an address: a cell, a column alone or a row alone.
struct End {
  std::optional<int32_t> row;
  std::optional<int32_t> column;
};

std::optional<End> ReadEnd(std::string_view text, size_t& pos) {
  End end;
  end.column = ReadColumn(text, pos);
  end.row = ReadRow(text, pos);
  if (!end.row && !end.column) return std::nullopt;
  return end;
}

}  // namespace

std::optional<int32_t> ParseColumnLetters(std::string_view letters) {
  if (letters.empty() || letters.size() > 3) return std::nullopt;
  int32_t column = 0;
  for (char c : letters) {
    if (!IsAsciiLetter(c)) return std::nullopt;
    const int32_t digit = (c >= 'a' ? c - 'a' : c - 'A') + 1;
    column = column * 26 + digit;
  }
  if (column > kMaxColumns) return std::nullopt;
  return column;
}

size_t WriteColumnLetters(int32_t column, char* out) {
  // Bijective base 26: A..Z are 1..26, so each step takes one off before it divides.
  char reversed[kMaxColumnLetters];
  size_t n = 0;
  while (column > 0) {
    reversed[n++] = static_cast<char>('A' + (column - 1) % 26);
    column = (column - 1) / 26;
  }
  for (size_t i = 0; i < n; ++i) out[i] = reversed[n - 1 - i];
  return n;
}

std::string ColumnLetters(int32_t column) {
  char letters[kMaxColumnLetters];
  return std::string(letters, WriteColumnLetters(column, letters));
}

std::optional<CellRef> ParseA1(std::string_view text) {
  size_t pos = 0;
  auto end = ReadEnd(text, pos);
  if (!end || pos != text.size() || !end->row || !end->column) return std::nullopt;
  return CellRef{*end->row, *end->column};
}

std::optional<Block> ParseBlock(std::string_view text) {
  size_t pos = 0;
  auto first = ReadEnd(text, pos);
  if (!first) return std::nullopt;
  End last = *first;
  if (pos < text.size()) {
    if (text[pos] != ':') return std::nullopt;
    ++pos;
    auto second = ReadEnd(text, pos);
    if (!second) return std::nullopt;
    last = *second;
  }
  if (pos != text.size()) return std::nullopt;
  const bool first_cell = first->row && first->column;
  const bool last_cell = last.row && last.column;
  Block block;
  if (first_cell && last_cell) {
    block.first = {*first->row, *first->column};
    block.last = {*last.row, *last.column};
  } else if (!first->row && !last.row && first->column && last.column) {
    // "F:F", "I:P": whole columns; a single "F" is no address.
    if (text.find(':') == std::string_view::npos) return std::nullopt;
    block.first = {1, *first->column};
    block.last = {kMaxRows, *last.column};
  } else if (!first->column && !last.column && first->row && last.row) {
    if (text.find(':') == std::string_view::npos) return std::nullopt;
    block.first = {*first->row, 1};
    block.last = {*last.row, kMaxColumns};
  } else {
    return std::nullopt;
  }
  // The host takes the corners in either order.
  if (block.first.row > block.last.row) std::swap(block.first.row, block.last.row);
  if (block.first.column > block.last.column) std::swap(block.first.column, block.last.column);
  return block;
}

std::string BlockA1(const Block& block) {
  if (block.IsSingleCell()) return ToA1(block.first);
  return ToA1(block.first) + ":" + ToA1(block.last);
}

std::string ToA1(CellRef ref) { return ColumnLetters(ref.column) + std::to_string(ref.row); }

std::string AbsoluteAddress(const Block& block) {
  std::string text;
  auto column = [&](int32_t c) {
    text += '$';
    text += ColumnLetters(c);
  };
  auto row = [&](int32_t r) {
    text += '$';
    text += std::to_string(r);
  };
  if (block.IsWholeRows()) {
    row(block.first.row);
    text += ':';
    row(block.last.row);
  } else if (block.IsWholeColumns()) {
    column(block.first.column);
    text += ':';
    column(block.last.column);
  } else {
    column(block.first.column);
    row(block.first.row);
    if (!block.IsSingleCell()) {
      text += ':';
      column(block.last.column);
      row(block.last.row);
    }
  }
  return text;
}

}  // namespace lumbrel::host
