#pragma once
// The fixed number patterns of the drawing output: "0.000" for the centre-line elevation and
// "0.###" for the label height. Both round half away from zero on the number's decimal value
// (its 15 significant digits), as the spreadsheet's Format does, not on the binary fraction.

#include <string>

namespace lumbrel::host {

/// "0.000": 12.3456 -> "12.346", 2.0005 -> "2.001", 1 -> "1.000", -0.5 -> "-0.500".
/// A value that rounds to zero is written without a sign ("0.000").
std::string FormatThreeDecimals(double value);

/// "0.###": at most three decimals, trailing zeros dropped, the point always written:
/// 1 -> "1.", 2.5 -> "2.5", 0.1234 -> "0.123", 10 -> "10.".
std::string FormatUpToThreeDecimals(double value);

}  // namespace lumbrel::host
