#pragma once
// One call of a worksheet function from typed texts, as `lumbrel fn NAME ARG...` makes it.

#include <string>
#include <string_view>
#include <vector>

#include "functions/cls_function.h"
#include "functions/dispatch.h"
#include "host/value.h"

namespace lumbrel::cli {

/// Types each argument into a cell of its own on a scratch sheet, as a user types cell input
/// ("12.5" becomes a number, "abc" a text), except that an argument beginning with "=" is kept
/// as text. The member receives each cell's value, and ViewF the cell itself, so ViewF shows
/// the argument as the cell holds it. There is no calling cell: RangeAddress fails.
host::CallResult CallWithTypedArguments(std::string_view name, const std::vector<std::string>& typed,
                                  functions::RandomSource& random = functions::ComponentRandom());

/// A result as one output line shows it: a text as it is, a number in general form with at
/// most 15 significant digits.
std::string ResultText(const host::Value& value);

}  // namespace lumbrel::cli
