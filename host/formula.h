#pragma once
// Cell formulas inside the in-memory workbook: a formula is kept as the tokens it was written
// with (spacing included), with every reference held relative to the formula's own cell unless
// it carries "$", so that one stored formula serves every cell with the same R1C1 form and moves
// with its cell when rows are sorted or inserted. It is parsed into a small expression tree and
// evaluated against a FormulaContext.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/a1_address.h"
#include "host/functions.h"
#include "host/value.h"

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

enum class RefShape : uint8_t { Cell, Area, Columns, Rows };

struct FormulaRef {
  RefShape shape = RefShape::Cell;
  RefEnd first;
  RefEnd last;      // equals `first` for a single cell
  bool lost = false;  // the cell it named was pushed off the sheet: "#REF!"
  friend bool operator==(const FormulaRef&, const FormulaRef&) = default;
};

struct FormulaToken {
  enum class Kind : uint8_t {
    Space, Number, Text, Logical, Error, Ref, Function, Name, Operator, Open, Close, Comma, Other
  };
  Kind kind = Kind::Other;
  std::string text;  // as written; for a Ref, the text it was written with
  FormulaRef ref;    // for Kind::Ref
};

/// Where a reference resolves to, for the formula at `at`; nullopt when it lies off the sheet.
std::optional<Block> ResolveRef(const FormulaRef& ref, CellRef at);

/// What a formula needs from the sheet it is computed on.
class FormulaContext {
 public:
  virtual ~FormulaContext() = default;
  /// The value of one cell, computing its formula if needed.
  virtual Value CellValue(CellRef ref) = 0;
  /// Calls `visit` for each non-empty cell value in the block (for SUM and the like).
  virtual void VisitValues(const Block& block, const std::function<void(const Value&)>& visit) = 0;
  /// Whether a function the evaluator does not know is provided from outside.
  virtual bool HasFunction(std::string_view name) = 0;
  /// Calls such a function; the formula's own cell is `at`.
  virtual Value CallFunction(std::string_view name, std::vector<FormulaArgument>& args, CellRef at) = 0;
  /// A range object for a reference argument of an outside function.
  virtual std::unique_ptr<Range> MakeRange(const Block& block) = 0;
  /// Compares two texts as the sheet does (case ignored): <0, 0, >0.
  virtual int CompareTexts(std::string_view a, std::string_view b) = 0;
};

/// A formula as stored: tokens with relative references, and its expression tree.
class Formula {
 public:
  /// Tokenizes and parses `text` (with its leading "=") written in the cell `at`. Never fails:
  /// a text that does not tokenize is kept as one piece and does not compute.
  static std::unique_ptr<Formula> FromA1(std::string_view text, CellRef at);
  /// The same formula with other tokens (after references were moved).
  static std::unique_ptr<Formula> FromTokens(std::vector<FormulaToken> tokens);

  /// The identity of the formula across cells: its text with references in R1C1 form.
  static std::string KeyOf(std::string_view text, CellRef at);
  const std::string& key() const { return key_; }

  /// The A1 text, "=" included, for the formula standing in `at`.
  std::string ToA1(CellRef at) const;
  /// Whether `text` is exactly ToA1(at), found without building it: a formula copied down a
  /// column is recognised as the one stored before.
  bool MatchesA1(std::string_view text, CellRef at) const;

  /// Whether any reference could change when rows (or columns) are inserted: a relative
  /// reference to another row, or an absolute row.
  bool row_sensitive() const { return row_sensitive_; }
  bool column_sensitive() const { return column_sensitive_; }
  /// Whether inserting rows or columns leaves the result as it is: the references (adjusted
  /// along) are single cells and every function is the evaluator's own.
  bool insert_stable() const { return insert_stable_; }
  /// Height of the expression tree (nesting of operators and calls), at least 1.
  int32_t height() const { return height_; }
  /// Whether, standing in `column`, the formula reads only cells of its own row between the
  /// columns `first` and `last` with the evaluator's own functions, so that moving whole rows
  /// of that block leaves its result as it is.
  bool RowLocal(int32_t column, int32_t first, int32_t last) const;

  /// The tokens after inserting `count` rows (or columns when `columns`) before `position`,
  /// for the formula that stood at `old_at` and now stands at `new_at`; nullopt when no
  /// reference changes.
  std::optional<std::vector<FormulaToken>> AfterInsert(bool columns, int32_t position, int32_t count, CellRef old_at,
                                                       CellRef new_at) const;

  /// The result for the formula standing in `at`; nullopt when the formula cannot be computed
  /// here (it does not parse, or it names a function nobody provides), so the cell keeps the
  /// value it has. Errors of the formula are error values, never exceptions.
  std::optional<Value> Evaluate(CellRef at, FormulaContext& context) const;

  struct Node;

 private:
  Formula() = default;
  void Parse();

  std::vector<FormulaToken> tokens_;
  std::string key_;
  std::vector<Node> nodes_;
  int32_t root_ = -1;  // -1: does not compute
  std::vector<std::string> outside_functions_;  // upper-case names the evaluator lacks
  bool row_sensitive_ = false;
  bool column_sensitive_ = false;
  bool insert_stable_ = false;
  int32_t height_ = 1;
  bool has_outside_names_ = false;  // functions the evaluator lacks, or other sheets' references
};

struct Formula::Node {
  enum class Kind : uint8_t { Number, Text, Logical, Error, Ref, Missing, Negate, Plus, Percent, Binary, Call };
  Kind kind = Kind::Number;
  char op = 0;          // Binary: + - * / ^ & = < > and 'l' (<=) 'g' (>=) 'n' (<>)
  double number = 0;
  std::string text;     // Text literal, or the upper-case function name of a Call
  bool logical = false;
  CellError error = CellError::Value;
  int32_t token = -1;   // Ref: index into tokens_
  std::vector<int32_t> args;  // operands or arguments
  int32_t builtin = -1;       // Call: index into the evaluator's own functions, -1 outside
};

}  // namespace lumbrel::host
