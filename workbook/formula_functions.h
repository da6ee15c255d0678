#pragma once
// The evaluator's own worksheet functions (IF, ROUND, SUM, ...); every other name goes to the
// workbook's function provider.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "workbook/formula_evaluator.h"

namespace lumbrel::workbook {

/// The index of the function of this upper-case name; -1 when the evaluator has none.
int32_t FindBuiltin(std::string_view upper_name);
/// Whether the function takes that many arguments.
bool BuiltinTakes(int32_t index, size_t arguments);
/// Calls it for the call node `n`.
EvalResult CallBuiltin(int32_t index, Evaluator& e, const FormulaNode& n);

}  // namespace lumbrel::workbook
