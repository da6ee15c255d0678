#pragma once
// The one reader of formula text. Everything that looks into a formula (the evaluator, the
// reference adjustment of inserts, the .xlsx reader's shared formulas) sees it through these
// tokens, so that a name, a text or another sheet's reference is told from a cell reference
// by one rule everywhere.
//
// A reference is held relative to the formula's own cell unless it carries "$", so that one
// stored formula serves every cell with the same R1C1 form. A reference may carry the sheet
// it was written with ("Points!K9", "'Sheet 2'!A1:B3"); whether that is the formula's own
// sheet is decided where the sheet is known (PrefixNamesSheet).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/a1_address.h"

namespace lumbrel::host {

/// One end of a reference. A relative part is the offset from the formula's cell; an absolute
/// part ("$") is the row or column number itself.
struct RefEnd {
  int32_t row = 0;
  int32_t column = 0;
  bool row_absolute = false;
  bool column_absolute = false;
  friend bool operator==(const RefEnd&, const RefEnd&) = default;
};

/// A1, A1:B2, A:B, 1:2.
enum class RefShape : uint8_t { Cell, Area, Columns, Rows };

constexpr bool HasRows(RefShape shape) { return shape != RefShape::Columns; }
constexpr bool HasColumns(RefShape shape) { return shape != RefShape::Rows; }

struct FormulaRef {
  RefShape shape = RefShape::Cell;
  RefEnd first;
  RefEnd last;        // equals `first` for a single cell
  bool lost = false;  // the cell it named was pushed off the sheet: "#REF!"
  friend bool operator==(const FormulaRef&, const FormulaRef&) = default;
};

enum class TokenKind : uint8_t {
  Space,     // blanks and line ends, kept as written
  Number,    // 12, 1.5E3, .5
  Text,      // "a ""quoted"" text", quotes included
  Logical,   // TRUE, FALSE
  Error,     // #N/A, #REF!, ...
  Ref,       // a cell, block, whole rows or columns, with or without a sheet
  Function,  // a name followed by "("
  Name,      // a defined name, with or without a sheet: 数据K9, Rates, Sheet2!Total
  Operator,  // + - * / ^ & = < > <= >= <> %
  Open,
  Close,
  Comma,
  Other,     // arrays, structured references, other separators: kept, not computed
};

/// A token with its text as a view into the formula it was read from.
struct TokenView {
  TokenKind kind = TokenKind::Other;
  std::string_view text;   // as written; for a Ref, its sheet included
  std::string_view sheet;  // Ref only: the sheet as written, with its "!" ("Points!"); "" for none
  FormulaRef ref;          // Ref only
};

/// A token as a stored formula keeps it.
struct FormulaToken {
  TokenKind kind = TokenKind::Other;
  std::string text;
  std::string sheet;
  FormulaRef ref;
  friend bool operator==(const FormulaToken&, const FormulaToken&) = default;
};

/// Splits a formula's body (the text after "=") written in the cell `at` into tokens; nullopt
/// when it cannot be split (a text or a quoted sheet name left open). Joining the tokens' texts
/// gives the body back exactly.
std::optional<std::vector<TokenView>> Tokenize(std::string_view body, CellRef at);

/// The one sheet a reference's sheet part names: "Points!" -> "Points", "'It''s'!" -> "It's";
/// nullopt for a sheet of another workbook ("[1]Data!") or a span of sheets ("S1:S3!").
std::optional<std::string> SheetOfPrefix(std::string_view prefix);

/// Whether a reference with this sheet part points at cells of `sheet`: it has none, or it
/// names that sheet (ASCII letters without regard to case, as sheet names are compared).
bool PrefixNamesSheet(std::string_view prefix, std::string_view sheet);

/// The formula's body: `text` without its leading "=".
constexpr std::string_view FormulaBody(std::string_view text) {
  if (!text.empty() && text[0] == '=') text.remove_prefix(1);
  return text;
}

}  // namespace lumbrel::host
