#pragma once
// A formula's tokens read into an expression tree: operators by a table of their precedence,
// function calls with their arguments, literals and references.

#include <cstdint>
#include <string>
#include <vector>

#include "host/formula_tokens.h"
#include "host/value.h"

namespace lumbrel::workbook {

/// The binary operators, from the loosest to the tightest binding.
enum class BinaryOp : uint8_t { Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual, Concat, Add, Subtract,
                                Multiply, Divide, Power };

struct FormulaNode {
  enum class Kind : uint8_t { Number, Text, Logical, Error, Ref, Missing, Negate, Plus, Percent, Binary, Call };
  Kind kind = Kind::Number;
  BinaryOp op = BinaryOp::Add;  // Binary
  double number = 0;
  std::string text;     // Text literal, or the upper-case function name of a Call
  bool logical = false;
  host::CellError error = host::CellError::Value;
  int32_t token = -1;   // Ref: index into the formula's tokens
  std::vector<int32_t> args;  // operands or arguments; children stand before their parents
  int32_t builtin = -1;       // Call: index into the evaluator's own functions, -1 outside
  bool parenthesised = false;  // written inside parentheses of its own: "(0.5-0.4-0.1)"
};

/// How deep a formula may nest (parentheses, calls, operands of operators of rising
/// precedence) and still compute: far beyond the 64 nested functions the spreadsheet program
/// takes; a formula of 8,192 characters can only go deeper by nesting parentheses for the sake
/// of it.
inline constexpr int kMaxFormulaNesting = 1000;

struct ParsedFormula {
  std::vector<FormulaNode> nodes;
  int32_t root = -1;                           // -1: the tokens form no formula that computes
  std::vector<std::string> outside_functions;  // upper-case names the evaluator lacks, once each
  int32_t height = 1;                          // how deep its evaluation goes, at least 1
  bool too_deep = false;                       // root -1 because it nests beyond kMaxFormulaNesting
};

/// Reads the tokens into a tree (spaces skipped). A formula that does not parse, nests deeper
/// than kMaxFormulaNesting, or names a function of its own with the wrong number of arguments
/// gets root -1. Chains of operators and runs of signs or percents of any length compute.
ParsedFormula ParseFormula(const std::vector<host::FormulaToken>& tokens);

}  // namespace lumbrel::workbook
