#pragma once
// Computes a parsed formula for the cell it stands in, reading the sheet through a
// FormulaContext. Errors of the formula are error values, never exceptions.

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "host/a1_address.h"
#include "workbook/formula_parser.h"
#include "host/formula_tokens.h"
#include "host/functions.h"
#include "host/value.h"

namespace lumbrel::workbook {

/// What a formula needs from the sheet it is computed on.
class FormulaContext {
 public:
  virtual ~FormulaContext() = default;
  /// The name of the sheet the formula stands on, which its sheet-qualified references may name.
  virtual std::string_view SheetName() = 0;
  /// The value of one cell, computing its formula if needed.
  virtual host::Value CellValue(host::CellRef ref) = 0;
  /// Calls `visit` for each non-empty cell value in the block (for SUM and the like).
  virtual void VisitValues(const host::Block& block, const std::function<void(const host::Value&)>& visit) = 0;
  /// Whether a function the evaluator does not know is provided from outside.
  virtual bool HasFunction(std::string_view name) = 0;
  /// Calls such a function; the formula's own cell is `at`.
  virtual host::Value CallFunction(std::string_view name, std::vector<host::FormulaArgument>& args, host::CellRef at) = 0;
  /// A range object for a reference argument of an outside function.
  virtual std::unique_ptr<host::Range> MakeRange(const host::Block& block) = 0;
  /// Compares two texts as the sheet does (case ignored): <0, 0, >0.
  virtual int CompareTexts(std::string_view a, std::string_view b) = 0;
};

/// A node's outcome: a value, or the block a reference names.
struct EvalResult {
  host::Value value;
  std::optional<host::Block> block;
};

class Evaluator {
 public:
  Evaluator(const std::vector<host::FormulaToken>& tokens, const std::vector<FormulaNode>& nodes, host::CellRef at,
            FormulaContext& context)
      : tokens_(tokens), nodes_(nodes), at_(at), context_(context) {}

  /// The formula's result from its root node: as Scalar, except that a sum or difference that
  /// is the formula's last operation (not in parentheses) and ends within the last bits of zero
  /// gives 0, as the spreadsheet gives for =0.5-0.4-0.1.
  host::Value Result(int32_t root);
  EvalResult Eval(int32_t index);
  /// The node as one value: a single cell's value for a reference to one cell; #VALUE! for a block.
  host::Value Scalar(int32_t index);
  host::Value Scalar(const EvalResult& r);

  const FormulaNode& node(int32_t index) const { return nodes_[static_cast<size_t>(index)]; }
  FormulaContext& context() { return context_; }

 private:
  // Whether a binary operation is the formula's last one.
  enum class Operation : uint8_t { Inner, Last };
  host::Value Binary(const FormulaNode& n, Operation operation);
  host::Value Apply(BinaryOp op, Operation operation, const host::Value& a, const host::Value& b);
  EvalResult Call(const FormulaNode& n);

  const std::vector<host::FormulaToken>& tokens_;
  const std::vector<FormulaNode>& nodes_;
  host::CellRef at_;
  FormulaContext& context_;
};

}  // namespace lumbrel::workbook
