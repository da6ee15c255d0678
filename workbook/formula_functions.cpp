#include "workbook/formula_functions.h"

#include <cmath>
#include <iterator>
#include <optional>
#include <string>

#include "workbook/formula_values.h"
#include "host/number_text.h"
#include "host/utf.h"

namespace lumbrel::workbook {
namespace {

using Node = FormulaNode;

EvalResult FnIf(Evaluator& e, const Node& n) {
  const auto yes = ToLogical(e.Scalar(n.args[0]));
  if (!yes) return {yes.error(), {}};
  if (*yes) {
    if (e.node(n.args[1]).kind == Node::Kind::Missing) return {0.0, {}};
    return e.Eval(n.args[1]);
  }
  if (n.args.size() < 3) return {false, {}};
  if (e.node(n.args[2]).kind == Node::Kind::Missing) return {0.0, {}};
  return e.Eval(n.args[2]);
}

EvalResult FnRound(Evaluator& e, const Node& n) {
  const auto number = ToNumber(e.Scalar(n.args[0]));
  if (!number) return {number.error(), {}};
  const auto digits = ToNumber(e.Scalar(n.args[1]));
  if (!digits) return {digits.error(), {}};
  const double clamped = std::fmin(400, std::fmax(-400, *digits));
  return {NumberResult(host::RoundDecimal(*number, static_cast<int>(std::trunc(clamped)))), {}};
}

EvalResult FnSum(Evaluator& e, const Node& n) {
  double sum = 0;
  std::optional<host::CellError> error;
  for (int32_t arg : n.args) {
    if (e.node(arg).kind == Node::Kind::Missing) continue;
    EvalResult r = e.Eval(arg);
    if (r.block) {
      // In a block only numbers count; the first error value wins.
      e.context().VisitValues(*r.block, [&](const host::Value& v) {
        if (error) return;
        if (v.IsNumber()) sum += v.Number();
        if (v.IsError()) error = v.Error();
      });
      if (error) return {*error, {}};
      continue;
    }
    const auto number = ToNumber(r.value);
    if (!number) return {number.error(), {}};
    sum += *number;
  }
  return {NumberResult(sum), {}};
}

EvalResult FnAbs(Evaluator& e, const Node& n) {
  const auto number = ToNumber(e.Scalar(n.args[0]));
  if (!number) return {number.error(), {}};
  return {std::fabs(*number), {}};
}

EvalResult FnInt(Evaluator& e, const Node& n) {
  const auto number = ToNumber(e.Scalar(n.args[0]));
  if (!number) return {number.error(), {}};
  return {std::floor(*number), {}};
}

EvalResult FnNot(Evaluator& e, const Node& n) {
  const auto logical = ToLogical(e.Scalar(n.args[0]));
  if (!logical) return {logical.error(), {}};
  return {!*logical, {}};
}

enum class Junction : uint8_t { All, Any };

EvalResult AndOr(Evaluator& e, const Node& n, Junction junction) {
  bool result = junction == Junction::All;
  bool any = false;
  std::optional<host::CellError> error;
  auto take = [&](bool logical) {
    any = true;
    result = junction == Junction::All ? (result && logical) : (result || logical);
  };
  for (int32_t arg : n.args) {
    EvalResult r = e.Eval(arg);
    if (r.block) {
      e.context().VisitValues(*r.block, [&](const host::Value& v) {
        if (error) return;
        if (v.IsError()) error = v.Error();
        if (v.IsNumber()) take(v.Number() != 0);
        if (v.IsLogical()) take(v.Logical());
      });
      if (error) return {*error, {}};
      continue;
    }
    const auto logical = ToLogical(r.value);
    if (!logical) return {logical.error(), {}};
    take(*logical);
  }
  if (!any) return {host::CellError::Value, {}};
  return {result, {}};
}
EvalResult FnAnd(Evaluator& e, const Node& n) { return AndOr(e, n, Junction::All); }
EvalResult FnOr(Evaluator& e, const Node& n) { return AndOr(e, n, Junction::Any); }

EvalResult FnLen(Evaluator& e, const Node& n) {
  const auto text = ToText(e.Scalar(n.args[0]));
  if (!text) return {text.error(), {}};
  return {static_cast<double>(host::CodePointCount(*text)), {}};
}

EvalResult FnConcatenate(Evaluator& e, const Node& n) {
  std::string joined;
  for (int32_t arg : n.args) {
    const auto text = ToText(e.Scalar(arg));
    if (!text) return {text.error(), {}};
    joined += *text;
  }
  return {std::move(joined), {}};
}

struct Builtin {
  std::string_view name;
  size_t min_args;
  size_t max_args;
  EvalResult (*call)(Evaluator& e, const Node& n);
};

constexpr Builtin kBuiltins[] = {
    {"IF", 2, 3, &FnIf},       {"ROUND", 2, 2, &FnRound}, {"SUM", 1, 255, &FnSum}, {"ABS", 1, 1, &FnAbs},
    {"INT", 1, 1, &FnInt},     {"NOT", 1, 1, &FnNot},     {"AND", 1, 255, &FnAnd}, {"OR", 1, 255, &FnOr},
    {"LEN", 1, 1, &FnLen},     {"CONCATENATE", 1, 255, &FnConcatenate},
};

}  // namespace

int32_t FindBuiltin(std::string_view upper_name) {
  for (size_t i = 0; i < std::size(kBuiltins); ++i) {
    if (kBuiltins[i].name == upper_name) return static_cast<int32_t>(i);
  }
  return -1;
}

bool BuiltinTakes(int32_t index, size_t arguments) {
  const Builtin& b = kBuiltins[static_cast<size_t>(index)];
  return arguments >= b.min_args && arguments <= b.max_args;
}

EvalResult CallBuiltin(int32_t index, Evaluator& e, const FormulaNode& n) {
  return kBuiltins[static_cast<size_t>(index)].call(e, n);
}

}  // namespace lumbrel::workbook
