#include "host/formula_references.h"

#include <algorithm>
#include <iterator>
#include <charconv>
#include <cstring>
#include <utility>

#include "host/ascii.h"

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
      p += WriteColumnLetters(AbsoluteColumn(e, at), p);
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

namespace {

// Functions whose result depends on their arguments alone: not on the cell they stand in (ROW,
// COLUMN, CELL), on cells their arguments only point at (OFFSET, INDIRECT, INDEX), on the time or
// chance (NOW, TODAY, RAND), nor on anything outside the workbook. In alphabetical order.
constexpr std::string_view kArgumentOnlyFunctions[] = {
    "ABS",      "ACOS",     "AND",       "ASIN",      "ATAN",      "ATAN2",    "AVERAGE", "CEILING",
    "CHAR",     "CHOOSE",   "CLEAN",     "CODE",      "CONCAT",    "CONCATENATE", "COS",  "DEGREES",
    "EVEN",     "EXACT",    "EXP",       "FACT",      "FIND",      "FIXED",    "FLOOR",   "IF",
    "IFERROR",  "IFNA",     "IFS",       "INT",       "ISBLANK",   "ISERR",    "ISERROR", "ISEVEN",
    "ISLOGICAL", "ISNA",    "ISNONTEXT", "ISNUMBER",  "ISODD",     "ISTEXT",   "LEFT",    "LEN",
    "LN",       "LOG",      "LOG10",     "LOWER",     "MAX",       "MID",      "MIN",     "MOD",
    "MROUND",   "N",        "NOT",       "ODD",       "OR",        "PI",       "POWER",   "PRODUCT",
    "PROPER",   "RADIANS",  "REPLACE",   "REPT",      "RIGHT",     "ROUND",    "ROUNDDOWN", "ROUNDUP",
    "SEARCH",   "SIGN",     "SIN",       "SQRT",      "SUBSTITUTE", "SUM",     "TAN",     "TRIM",
    "TRUNC",    "UPPER",
};
static_assert(std::is_sorted(std::begin(kArgumentOnlyFunctions), std::end(kArgumentOnlyFunctions)));

bool DependsOnArgumentsOnly(std::string_view name) {
  // A file may write newer functions behind the prefix of their version.
  constexpr std::string_view kNewerFunction = "_xlfn.";
  if (name.size() > kNewerFunction.size() && StartsWithIgnoringAsciiCase(name, kNewerFunction)) {
    name.remove_prefix(kNewerFunction.size());
  }
  if (name.size() > 16) return false;
  char upper[16];
  for (size_t i = 0; i < name.size(); ++i) upper[i] = AsciiUpper(name[i]);
  return std::binary_search(std::begin(kArgumentOnlyFunctions), std::end(kArgumentOnlyFunctions),
                            std::string_view(upper, name.size()));
}

}  // namespace

bool RefInOwnRow(const FormulaRef& ref, bool has_sheet_part, int32_t column, int32_t first, int32_t last) {
  if (has_sheet_part || ref.lost || ref.shape != RefShape::Cell || ref.first.row_absolute || ref.first.row != 0) {
    return false;
  }
  const int32_t c = ref.first.column_absolute ? ref.first.column : column + ref.first.column;
  return first <= c && c <= last;
}

bool ReadsOnlyOwnRow(std::string_view body, CellRef at, int32_t first, int32_t last) {
  const auto tokens = Tokenize(body, at);
  if (!tokens) return false;
  for (const TokenView& token : *tokens) {
    switch (token.kind) {
      case TokenKind::Space:
      case TokenKind::Number:
      case TokenKind::Text:
      case TokenKind::Logical:
      case TokenKind::Error:
      case TokenKind::Operator:
      case TokenKind::Open:
      case TokenKind::Close:
      case TokenKind::Comma:
        break;
      case TokenKind::Ref:
        if (!RefInOwnRow(token.ref, !token.sheet.empty(), at.column, first, last)) return false;
        break;
      case TokenKind::Function:
        if (!DependsOnArgumentsOnly(token.text)) return false;
        break;
      case TokenKind::Name:
      case TokenKind::Other:
        return false;
    }
  }
  return true;
}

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
