#pragma once
// ClsFunction as the in-memory workbook's formula evaluator sees it: the functions its own
// evaluator does not know, looked up by name. Install it with MemoryWorkbook::SetFunctionProvider.

#include <string_view>
#include <vector>

#include "functions/cls_function.h"
#include "host/functions.h"

namespace lumbrel::functions {

class ClsFunctionProvider : public host::FunctionProvider {
 public:
  /// Rand0 draws from `random`: the component-wide generator unless a test passes another.
  explicit ClsFunctionProvider(RandomSource& random = ComponentRandom()) : random_(random) {}

  /// GetPoint, Pl, Rand0, RangeAddress, FWJ, JL and ViewF, in any mix of case.
  bool Has(std::string_view name) const override;
  /// The member's result; #VALUE! when the call fails (an unknown name, an argument that cannot
  /// be converted, or a failure inside the member).
  host::Value Call(std::string_view name, std::vector<host::FormulaArgument>& args, host::Application& app) override;

 private:
  RandomSource& random_;
};

}  // namespace lumbrel::functions
