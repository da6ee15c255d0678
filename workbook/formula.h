#pragma once
// Cell formulas inside the in-memory workbook: a formula is kept as the tokens it was written
// with (spacing included), its references relative to the formula's own cell unless they carry
// "$", so that one stored formula serves every cell with the same R1C1 form and moves with its
// cell when rows are sorted or inserted. Its tokens are parsed into an expression tree and
// evaluated against a FormulaContext.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/a1_address.h"
#include "workbook/formula_evaluator.h"
#include "workbook/formula_parser.h"
#include "host/formula_tokens.h"
#include "host/value.h"

namespace lumbrel::workbook {

/// A formula as stored: tokens with relative references, and its expression tree.
class Formula {
 public:
  /// Tokenizes and parses `text` (with its leading "=") written in the cell `at`. Never fails:
  /// a text that does not tokenize is kept as one piece and does not compute.
  static std::unique_ptr<Formula> FromA1(std::string_view text, host::CellRef at);
  /// The same formula with other tokens (after references were moved).
  static std::unique_ptr<Formula> FromTokens(std::vector<host::FormulaToken> tokens);

  /// The identity of the formula across cells: its text with references in R1C1 form.
  static std::string KeyOf(std::string_view text, host::CellRef at);
  const std::string& key() const { return key_; }
  const std::vector<host::FormulaToken>& tokens() const { return tokens_; }

  /// The A1 text, "=" included, for the formula standing in `at`.
  std::string ToA1(host::CellRef at) const;
  /// ToA1(at) appended to `out`.
  void AppendA1(std::string& out, host::CellRef at) const;
  /// Whether `text` is exactly ToA1(at), found without building it: a formula copied down a
  /// column is recognised as the one stored before.
  bool MatchesA1(std::string_view text, host::CellRef at) const;

  /// Whether moving the formula's cell along `axis` (an insert before it) can change a
  /// reference: one to another row (column), an absolute one, or one that names a sheet.
  bool DependsOnPosition(host::Axis axis) const {
    return axis == host::Axis::Rows ? row_sensitive_ : column_sensitive_;
  }
  /// Whether inserting rows or columns leaves the result as it is: the references (adjusted
  /// along) are single cells of its own sheet and every function is the evaluator's own.
  bool insert_stable() const { return insert_stable_; }
  /// How deep its evaluation goes (nesting of operators and calls), at least 1.
  int32_t height() const { return parsed_.height; }
  /// Whether it does not compute because it nests deeper than kMaxFormulaNesting.
  bool too_deep() const { return parsed_.too_deep; }
  /// About how many bytes of memory it takes: its tokens, its tree and their texts.
  size_t StorageBytes() const;
  /// Whether, standing in `column`, the formula reads only cells of its own row between the
  /// columns `first` and `last` with the evaluator's own functions, so that moving whole rows
  /// of that block leaves its result as it is.
  bool RowLocal(int32_t column, int32_t first, int32_t last) const;

  /// The tokens after inserting `count` lines along `axis` before line `position` of the sheet
  /// `sheet`, for the formula that stood at `old_at` on that sheet and now stands at `new_at`;
  /// nullopt when no reference changes. References to other sheets keep pointing where they did.
  std::optional<std::vector<host::FormulaToken>> AfterInsert(host::Axis axis, int32_t position, int32_t count, host::CellRef old_at,
                                                       host::CellRef new_at, std::string_view sheet) const;

  /// The result for the formula standing in `at`; nullopt when the formula cannot be computed
  /// here (it does not parse, it names a function nobody provides, or it reads another sheet),
  /// so the cell keeps the value it has. Errors of the formula are error values, never exceptions.
  std::optional<host::Value> Evaluate(host::CellRef at, FormulaContext& context) const;

 private:
  Formula() = default;
  void Parse();

  std::vector<host::FormulaToken> tokens_;
  std::string key_;
  ParsedFormula parsed_;
  std::vector<std::string> sheets_;  // the sheet parts its references are written with, once each
  bool row_sensitive_ = false;
  bool column_sensitive_ = false;
  bool insert_stable_ = false;
};

}  // namespace lumbrel::workbook
