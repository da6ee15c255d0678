#pragma once
// Displayed text of a cell value under a number format, as Range.Text shows it.

#include <string>
#include <string_view>

#include "host/value.h"

namespace lumbrel::workbook {

/// The value as a cell with `number_format` shows it. Numbers: "General" and "@" give the general
/// decimal form (NumberText); custom formats show digit placeholders (0 # ?), the point, grouping
/// and scaling commas, percent, exponents (0.00E+00), quoted and escaped literals ("K"0+000 shows
/// 1240 as K1+240), up to four sections (positive;negative;zero;text) and [$...] currency texts,
/// rounding halves away from zero. Dates, times, fractions and conditions show the general form.
/// Texts show as they are (or through a text section), logicals as TRUE/FALSE, error values as
/// their text, empty as "".
std::string FormatValue(const host::Value& value, std::string_view number_format);

}  // namespace lumbrel::workbook
