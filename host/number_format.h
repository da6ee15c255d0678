#pragma once
// Displayed text of a cell value under a number format, as Range.Text shows it.

#include <string>
#include <string_view>

#include "host/value.h"

namespace lumbrel::host {

/// The value as a cell with `number_format` shows it. Numbers: "General" and "@" give the general
/// decimal form (NumberText); digit patterns such as "0", "0.00", "0.000", "0.###", "#,##0",
/// "#,##0.00" and "0%" round halves away from zero; any other format shows the general form.
/// Texts show as they are, logicals as TRUE/FALSE, error values as their text, empty as "".
std::string FormatValue(const Value& value, std::string_view number_format);

}  // namespace lumbrel::host
