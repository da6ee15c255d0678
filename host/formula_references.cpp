#include "host/formula_references.h"

#include <charconv>
#include <cstring>
#include <utility>

namespace lumbrel::host {
namespace {

int32_t AbsoluteRow(const RefEnd& end, CellRef at) { return end.row_absolute ? end.row : at.row + end.row; }
int32_t AbsoluteColumn(const RefEnd& end, CellRef at) {
  return end.column_absolute ? end.column : at.column + end.column;
}

void AppendNumber(std::string& out, int32_t number) {
  char buffer[16];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
  out.append(buffer, result.ptr);
}

void AppendEndR1C1(std::string& out, RefShape shape, const RefEnd& end) {
  if (HasRows(shape)) {
    out += end.row_absolute ? "R" : "R[";
    AppendNumber(out, end.row);
    if (!end.row_absolute) out += ']';
  }
  if (HasColumns(shape)) {
    out += end.column_absolute ? "C" : "C[";
    AppendNumber(out, end.column);
    if (!end.column_absolute) out += ']';
  }
}

// The parts of a reference and of a cell that lie along one axis, so that one rule serves
// rows and columns.
struct AxisParts {
  int32_t RefEnd::*offset;  // the relative offset, or the absolute line
  bool RefEnd::*absolute;
  int32_t CellRef::*line;
  int32_t lines;  // of the sheet
  bool (*has)(RefShape);
};
constexpr AxisParts PartsOf(Axis axis) {
  switch (axis) {
    case Axis::Rows: return {&RefEnd::row, &RefEnd::row_absolute, &CellRef::row, kMaxRows, &HasRows};
    case Axis::Columns: return {&RefEnd::column, &RefEnd::column_absolute, &CellRef::column, kMaxColumns, &HasColumns};
  }
  return {&RefEnd::row, &RefEnd::row_absolute, &CellRef::row, kMaxRows, &HasRows};
}

template <typename Token>
bool DependsOnPosition(const Token& token, Axis axis) {
  if (token.kind != TokenKind::Ref || token.ref.lost) return false;
  const AxisParts a = PartsOf(axis);
  const FormulaRef& r = token.ref;
  if (!a.has(r.shape)) return false;
  // Another sheet's cells stay where they are while the formula moves.
  if (!token.sheet.empty()) return true;
  return r.first.*a.absolute || r.first.*a.offset != 0 || r.last.*a.absolute || r.last.*a.offset != 0;
}

}  // namespace

std::optional<Block> ResolveRef(const FormulaRef& ref, CellRef at) {
  if (ref.lost) return std::nullopt;
  Block block;
  switch (ref.shape) {
    case RefShape::Columns:
      block.first = {1, AbsoluteColumn(ref.first, at)};
      block.last = {kMaxRows, AbsoluteColumn(ref.last, at)};
      break;
    case RefShape::Rows:
      block.first = {AbsoluteRow(ref.first, at), 1};
      block.last = {AbsoluteRow(ref.last, at), kMaxColumns};
      break;
    case RefShape::Cell:
    case RefShape::Area:
      block.first = {AbsoluteRow(ref.first, at), AbsoluteColumn(ref.first, at)};
      block.last = {AbsoluteRow(ref.last, at), AbsoluteColumn(ref.last, at)};
      break;
  }
  auto inside = [](CellRef c) { return c.row >= 1 && c.row <= kMaxRows && c.column >= 1 && c.column <= kMaxColumns; };
  if (!inside(block.first) || !inside(block.last)) return std::nullopt;
  if (block.first.row > block.last.row) std::swap(block.first.row, block.last.row);
  if (block.first.column > block.last.column) std::swap(block.first.column, block.last.column);
  return block;
}

size_t RenderRefA1(const FormulaRef& ref, CellRef at, char* out) {
  if (!ResolveRef(ref, at)) {
    std::memcpy(out, "#REF!", 5);
    return 5;
  }
  char* p = out;
  auto end = [&](const RefEnd& e) {
    if (HasColumns(ref.shape)) {
      if (e.column_absolute) *p++ = '$';
      int32_t column = AbsoluteColumn(e, at);
      char letters[4];
      int n = 0;
      while (column > 0) {
        letters[n++] = static_cast<char>('A' + (column - 1) % 26);
        column = (column - 1) / 26;
      }
      while (n > 0) *p++ = letters[--n];
    }
    if (HasRows(ref.shape)) {
      if (e.row_absolute) *p++ = '$';
      p = std::to_chars(p, p + 8, AbsoluteRow(e, at)).ptr;
    }
  };
  end(ref.first);
  if (ref.shape != RefShape::Cell) {
    *p++ = ':';
    end(ref.last);
  }
  return static_cast<size_t>(p - out);
}

void AppendRefA1(std::string& out, const FormulaRef& ref, CellRef at) {
  char buffer[kMaxRefA1];
  out.append(buffer, RenderRefA1(ref, at, buffer));
}

void AppendRefR1C1(std::string& out, const FormulaRef& ref) {
  if (ref.lost) {
    out += "#REF!";
    return;
  }
  AppendEndR1C1(out, ref.shape, ref.first);
  if (ref.shape != RefShape::Cell) {
    out += ':';
    AppendEndR1C1(out, ref.shape, ref.last);
  }
}

FormulaRef RefAfterInsert(const FormulaRef& ref, bool points_at_moved_sheet, Axis axis, int32_t position,
                          int32_t count, CellRef old_at, CellRef new_at) {
  if (!ResolveRef(ref, old_at)) return ref;  // already off the sheet: stays "#REF!"
  FormulaRef moved = ref;
  const AxisParts a = PartsOf(axis);
  if (!a.has(ref.shape)) return moved;
  for (RefEnd* end : {&moved.first, &moved.last}) {
    int32_t line = end->*a.absolute ? end->*a.offset : old_at.*a.line + end->*a.offset;
    if (points_at_moved_sheet && line >= position) line += count;
    if (line > a.lines) moved.lost = true;
    end->*a.offset = end->*a.absolute ? line : line - new_at.*a.line;
  }
  if (moved.shape == RefShape::Cell) moved.last = moved.first;
  return moved;
}

bool RefDependsOnPosition(const TokenView& token, Axis axis) { return DependsOnPosition(token, axis); }
bool RefDependsOnPosition(const FormulaToken& token, Axis axis) { return DependsOnPosition(token, axis); }

std::string CopiedFormulaBody(std::string_view body, CellRef from, CellRef to) {
  const auto tokens = Tokenize(body, from);
  if (!tokens) return std::string(body);
  std::string out;
  out.reserve(body.size() + 8);
  for (const TokenView& token : *tokens) {
    if (token.kind != TokenKind::Ref) {
      out += token.text;
      continue;
    }
    out += token.sheet;
    AppendRefA1(out, token.ref, to);
  }
  return out;
}

}  // namespace lumbrel::host
