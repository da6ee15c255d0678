#pragma once
// The seam through which cell formulas reach worksheet functions that the host's own
// evaluator does not know (the add-in's automation class). The evaluator asks the provider by name.

#include <memory>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "host/value.h"

namespace lumbrel::host {

/// One argument of a function call in a cell formula.
struct FormulaArgument {
  /// The evaluated argument; for a cell reference, the value of its top-left cell.
  Value value;
  /// Set when the argument is a reference (a cell or a block), so that a function that takes
  /// a range receives the range itself.
  std::unique_ptr<Range> range;
  /// True for an argument left out (=GetPoint(A1,"x",) or fewer arguments than parameters).
  bool omitted = false;
};

class FunctionProvider {
 public:
  virtual ~FunctionProvider() = default;
  /// Whether the provider has a function of this name (matched without regard to case).
  virtual bool Has(std::string_view name) const = 0;
  /// Calls it. A failed call gives the host's error value (#VALUE!) as its result; while the
  /// call runs, `app.Caller()` is the cell (or block) whose formula is being computed.
  virtual Value Call(std::string_view name, std::vector<FormulaArgument>& args, Application& app) = 0;
};

}  // namespace lumbrel::host
