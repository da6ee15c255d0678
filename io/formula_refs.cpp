#include "io/formula_refs.h"

#include <cctype>

namespace lumbrel::io {
namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Characters that continue a name, so that a reference cannot start or end next to them.
bool IsNameChar(char c) {
  return IsLetter(c) || IsDigit(c) || c == '_' || c == '.' || c == '\\' || static_cast<unsigned char>(c) >= 0x80;
}

struct Part {
  bool absolute = false;
  int32_t number = 0;  // a column (1 = A) or a row
  size_t end = 0;      // index just past the part
};

std::optional<Part> ColumnPart(std::string_view s, size_t i) {
  Part p;
  if (i < s.size() && s[i] == '$') {
    p.absolute = true;
    ++i;
  }
  size_t start = i;
  int32_t column = 0;
  while (i < s.size() && IsLetter(s[i]) && i - start < 3) {
    column = column * 26 + (std::toupper(static_cast<unsigned char>(s[i])) - 'A' + 1);
    ++i;
  }
  if (i == start || column > host::kMaxColumns) return std::nullopt;
  p.number = column;
  p.end = i;
  return p;
}

std::optional<Part> RowPart(std::string_view s, size_t i) {
  Part p;
  if (i < s.size() && s[i] == '$') {
    p.absolute = true;
    ++i;
  }
  size_t start = i;
  int64_t row = 0;
  while (i < s.size() && IsDigit(s[i]) && i - start < 8) {
    row = row * 10 + (s[i] - '0');
    ++i;
  }
  if (i == start || row < 1 || row > host::kMaxRows) return std::nullopt;
  p.number = static_cast<int32_t>(row);
  p.end = i;
  return p;
}

// A reference ends where no name continues and no call or sheet qualifier follows.
bool EndsReference(std::string_view s, size_t end) {
  return end >= s.size() || (!IsNameChar(s[end]) && s[end] != '(' && s[end] != '!' && s[end] != '$');
}

// Moves one part; false when it leaves the sheet.
bool Move(Part& p, int32_t delta, int32_t limit) {
  if (p.absolute) return true;
  int64_t moved = static_cast<int64_t>(p.number) + delta;
  if (moved < 1 || moved > limit) return false;
  p.number = static_cast<int32_t>(moved);
  return true;
}

void AppendColumn(std::string& out, const Part& p) {
  if (p.absolute) out += '$';
  out += host::ColumnLetters(p.number);
}

void AppendRow(std::string& out, const Part& p) {
  if (p.absolute) out += '$';
  out += std::to_string(p.number);
}

}  // namespace

std::string ShiftFormula(std::string_view s, int32_t rows, int32_t columns) {
  std::string out;
  out.reserve(s.size() + 8);
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == '"' || c == '\'') {
      // A text or a quoted sheet name, with its quote doubled inside.
      size_t j = i + 1;
      while (j < s.size()) {
        if (s[j] == c) {
          if (j + 1 < s.size() && s[j + 1] == c) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      j = j < s.size() ? j + 1 : j;
      out.append(s.substr(i, j - i));
      i = j;
      continue;
    }
    if (c == '[') {
      // A structured reference or a link to another workbook: copied as it stands.
      int depth = 0;
      size_t j = i;
      for (; j < s.size(); ++j) {
        if (s[j] == '[') ++depth;
        if (s[j] == ']' && --depth == 0) break;
      }
      j = j < s.size() ? j + 1 : j;
      out.append(s.substr(i, j - i));
      i = j;
      continue;
    }
    bool starts_token = i == 0 || !IsNameChar(s[i - 1]);
    if (starts_token && (IsLetter(c) || c == '$' || IsDigit(c))) {
      // A cell (A1), a column range (A:C) or a row range (1:3).
      if (auto col = ColumnPart(s, i)) {
        if (auto row = RowPart(s, col->end); row && EndsReference(s, row->end)) {
          Part cp = *col, rp = *row;
          if (!Move(cp, columns, host::kMaxColumns) || !Move(rp, rows, host::kMaxRows)) {
            out += "#REF!";
          } else {
            AppendColumn(out, cp);
            AppendRow(out, rp);
          }
          i = row->end;
          continue;
        }
        if (col->end < s.size() && s[col->end] == ':') {
          if (auto col2 = ColumnPart(s, col->end + 1); col2 && EndsReference(s, col2->end)) {
            Part a = *col, b = *col2;
            if (!Move(a, columns, host::kMaxColumns) || !Move(b, columns, host::kMaxColumns)) {
              out += "#REF!";
            } else {
              AppendColumn(out, a);
              out += ':';
              AppendColumn(out, b);
            }
            i = col2->end;
            continue;
          }
        }
      } else if (auto row = RowPart(s, i); row && row->end < s.size() && s[row->end] == ':') {
        if (auto row2 = RowPart(s, row->end + 1); row2 && EndsReference(s, row2->end)) {
          Part a = *row, b = *row2;
          if (!Move(a, rows, host::kMaxRows) || !Move(b, rows, host::kMaxRows)) {
            out += "#REF!";
          } else {
            AppendRow(out, a);
            out += ':';
            AppendRow(out, b);
          }
          i = row2->end;
          continue;
        }
      }
      // A name, a function or a number: copied whole, so that nothing inside it reads as a reference.
      size_t j = i;
      while (j < s.size() && (IsNameChar(s[j]) || s[j] == '$')) ++j;
      if (j == i) j = i + 1;
      out.append(s.substr(i, j - i));
      i = j;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

std::optional<host::Block> ShiftBlock(const host::Block& block, int32_t rows, int32_t columns) {
  host::Block b = block;
  for (host::CellRef* r : {&b.first, &b.last}) {
    int64_t row = static_cast<int64_t>(r->row) + rows;
    int64_t column = static_cast<int64_t>(r->column) + columns;
    if (row < 1 || row > host::kMaxRows || column < 1 || column > host::kMaxColumns) return std::nullopt;
    r->row = static_cast<int32_t>(row);
    r->column = static_cast<int32_t>(column);
  }
  return b;
}

std::string BlockText(const host::Block& block) {
  if (block.IsSingleCell()) return host::ToA1(block.first);
  return host::ToA1(block.first) + ":" + host::ToA1(block.last);
}

}  // namespace lumbrel::io
