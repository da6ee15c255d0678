#include "workbook/formula_evaluator.h"

#include <cmath>

#include "workbook/formula_functions.h"
#include "host/formula_references.h"
#include "workbook/formula_values.h"

namespace lumbrel::workbook {

host::Value Evaluator::Scalar(int32_t index) {
  // The common case, a single cell, read straight away.
  const FormulaNode& n = node(index);
  if (n.kind == FormulaNode::Kind::Ref) {
    const host::FormulaRef& ref = tokens_[static_cast<size_t>(n.token)].ref;
    if (ref.shape == host::RefShape::Cell && !ref.lost) {
      const host::CellRef cell{ref.first.row_absolute ? ref.first.row : at_.row + ref.first.row,
                         ref.first.column_absolute ? ref.first.column : at_.column + ref.first.column};
      if (cell.row < 1 || cell.row > host::kMaxRows || cell.column < 1 || cell.column > host::kMaxColumns) return host::CellError::Ref;
      return context_.CellValue(cell);
    }
  }
  return Scalar(Eval(index));
}

host::Value Evaluator::Scalar(const EvalResult& r) {
  if (!r.block) return r.value;
  if (r.block->IsSingleCell()) return context_.CellValue(r.block->first);
  return host::CellError::Value;
}

namespace {

// Both sides as numbers, or the first error value.
template <typename Apply>
host::Value Arithmetic(const host::Value& a, const host::Value& b, Apply&& apply) {
  const auto x = ToNumber(a);
  if (!x) return x.error();
  const auto y = ToNumber(b);
  if (!y) return y.error();
  return apply(*x, *y);
}

// A sum or difference whose operands cancel but for the last bits of their binary forms is
// the error of those forms, not a value: 0.5-0.4-0.1 gives -2.8E-17. Within 2^-48 of the larger
// operand it is taken as 0, as the spreadsheet does for a formula's last operation.
double CancelledToZero(double result, double x, double y) {
  constexpr double kLastBits = 1.0 / (16777216.0 * 16777216.0);  // 2^-48
  return std::fabs(result) < std::fmax(std::fabs(x), std::fabs(y)) * kLastBits ? 0.0 : result;
}

}  // namespace

host::Value Evaluator::Result(int32_t root) {
  const FormulaNode& n = node(root);
  if (n.kind == FormulaNode::Kind::Binary && !n.parenthesised) return Binary(n, Operation::Last);
  return Scalar(root);
}

host::Value Evaluator::Binary(const FormulaNode& n, Operation operation) {
  if (node(n.args[0]).kind != FormulaNode::Kind::Binary) {
    const host::Value a = Scalar(n.args[0]);
    return Apply(n.op, operation, a, Scalar(n.args[1]));
  }
  // Operators group from the left, so a long chain (=1+1+...+1, thousands of terms within the
  // 8,192 characters a formula may have) hangs down its left side: walk along it instead of
  // recursing down it, left operand first as before. Only the top of the chain can be the
  // formula's last operation.
  std::vector<const FormulaNode*> spine{&n};
  while (node(spine.back()->args[0]).kind == FormulaNode::Kind::Binary) spine.push_back(&node(spine.back()->args[0]));
  host::Value a = Scalar(spine.back()->args[0]);
  for (auto it = spine.rbegin(); it != spine.rend(); ++it) {
    a = Apply((*it)->op, *it == &n ? operation : Operation::Inner, a, Scalar((*it)->args[1]));
  }
  return a;
}

host::Value Evaluator::Apply(BinaryOp op, Operation operation, const host::Value& a, const host::Value& b) {
  // Comparisons pass an error value on; otherwise the sheet's order decides.
  auto compare = [&](auto holds) -> host::Value {
    if (a.IsError()) return a;
    if (b.IsError()) return b;
    return holds(CompareValues(a, b, [&](std::string_view x, std::string_view y) { return context_.CompareTexts(x, y); }));
  };
  switch (op) {
    case BinaryOp::Equal: return compare([](int c) { return c == 0; });
    case BinaryOp::NotEqual: return compare([](int c) { return c != 0; });
    case BinaryOp::Less: return compare([](int c) { return c < 0; });
    case BinaryOp::Greater: return compare([](int c) { return c > 0; });
    case BinaryOp::LessEqual: return compare([](int c) { return c <= 0; });
    case BinaryOp::GreaterEqual: return compare([](int c) { return c >= 0; });
    case BinaryOp::Concat: {
      const auto left = ToText(a);
      if (!left) return left.error();
      const auto right = ToText(b);
      if (!right) return right.error();
      return *left + *right;
    }
    case BinaryOp::Add:
    case BinaryOp::Subtract:
      return Arithmetic(a, b, [&](double x, double y) {
        const double result = op == BinaryOp::Add ? x + y : x - y;
        return NumberResult(operation == Operation::Last ? CancelledToZero(result, x, y) : result);
      });
    case BinaryOp::Multiply: return Arithmetic(a, b, [](double x, double y) { return NumberResult(x * y); });
    case BinaryOp::Divide:
      return Arithmetic(a, b, [](double x, double y) { return y == 0 ? host::Value(host::CellError::Div0) : NumberResult(x / y); });
    case BinaryOp::Power:
      return Arithmetic(a, b, [](double x, double y) {
        if (x == 0 && y == 0) return host::Value(host::CellError::Num);
        if (x == 0 && y < 0) return host::Value(host::CellError::Div0);
        return NumberResult(std::pow(x, y));
      });
  }
  return host::CellError::Value;
}

EvalResult Evaluator::Call(const FormulaNode& n) {
  if (n.builtin >= 0) return CallBuiltin(n.builtin, *this, n);
  std::vector<host::FormulaArgument> args;
  args.reserve(n.args.size());
  for (int32_t arg : n.args) {
    host::FormulaArgument& a = args.emplace_back();
    if (node(arg).kind == FormulaNode::Kind::Missing) {
      a.omitted = true;
      continue;
    }
    EvalResult r = Eval(arg);
    if (r.block) {
      a.value = context_.CellValue(r.block->first);
      a.range = context_.MakeRange(*r.block);
    } else {
      a.value = std::move(r.value);
    }
  }
  return {context_.CallFunction(n.text, args, at_), {}};
}

EvalResult Evaluator::Eval(int32_t index) {
  const FormulaNode& n = node(index);
  using NK = FormulaNode::Kind;
  switch (n.kind) {
    case NK::Number: return {n.number, {}};
    case NK::Text: return {n.text, {}};
    case NK::Logical: return {n.logical, {}};
    case NK::Error: return {n.error, {}};
    case NK::Missing: return {host::Value(), {}};
    case NK::Ref: {
      const auto block = host::ResolveRef(tokens_[static_cast<size_t>(n.token)].ref, at_);
      if (!block) return {host::CellError::Ref, {}};
      return {host::Value(), block};
    }
    // A plus sign changes nothing: a text stays a text, an empty cell stays empty.
    case NK::Plus: return Eval(n.args[0]);
    case NK::Negate: {
      const auto x = ToNumber(Scalar(n.args[0]));
      if (!x) return {x.error(), {}};
      return {NumberResult(-*x), {}};
    }
    case NK::Percent: {
      // 1%%%...: the percents one after another, counted rather than recursed into.
      int32_t operand = n.args[0];
      int32_t percents = 1;
      while (node(operand).kind == NK::Percent) {
        operand = node(operand).args[0];
        ++percents;
      }
      const auto x = ToNumber(Scalar(operand));
      if (!x) return {x.error(), {}};
      host::Value result = *x;
      for (int32_t k = 0; k < percents && result.IsNumber(); ++k) result = NumberResult(result.Number() / 100);
      return {result, {}};
    }
    case NK::Binary: return {Binary(n, Operation::Inner), {}};
    case NK::Call: return Call(n);
  }
  return {host::CellError::Value, {}};
}

}  // namespace lumbrel::workbook
