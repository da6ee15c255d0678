#pragma once
// Numbers as text, the one place for it: the general decimal form that formulas join with "&",
// that cells in the General format show and that the commands put into generated lines; the
// reading of typed input as a number (typed into a cell, and a text taken as a number in a
// formula); and rounding done on the decimal value, as the spreadsheet rounds.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumbrel::host {

/// The general decimal form: a minus sign for negative values, no thousands separator, "." and
/// the fraction digits only when there is a fraction, at most 15 significant digits, no trailing
/// zeros: 200 -> "200", 187.5 -> "187.5", 0.1 + 200 -> "200.1", -0.0 -> "0".
/// Magnitudes from 1E+15 up and below 1E-9 take the exponent form with at least two exponent
/// digits: 1E+15, 1.5E-10. A value that is not finite gives "#NUM!".
std::string NumberText(double number);
/// NumberText appended to `out`, for lines built of several numbers.
void AppendNumberText(std::string& out, double number);

/// The shortest text in plain digits that reads back as the same double, the same whatever the
/// locale: "2000000", not "2e+06"; 0.1 + 0.2 gives "0.30000000000000004". For the drawings'
/// coordinates and grid numbers, where a reader takes every digit.
std::string ShortestPlainDigits(double number);
/// ShortestPlainDigits appended to `out`.
void AppendShortestPlainDigits(std::string& out, double number);

/// The same form as automation's number-to-text conversion gives it to a text parameter of a
/// worksheet function: the exponent form already below 1E-4 ("1E-05", "1.5E-07"), otherwise as
/// NumberText.
std::string AutomationNumberText(double number);

/// `number` rounded to `digits` decimals (negative: to tens, hundreds, ...), halves away from
/// zero, decided on the number's 15-digit decimal value: 0.285 -> 0.29, -1.5 -> -2. Digits at
/// or beyond the fifteenth significant one give that 15-digit value: (0.1 + 0.2, 15) -> 0.3,
/// (999999999999999.4, 0) -> 999999999999999.
double RoundDecimal(double number, int digits);

/// Whether FixedText puts "," between thousands.
enum class DigitGrouping : uint8_t { None, Thousands };
/// Fixed-point text with exactly `decimals` fraction digits, rounded as RoundDecimal does:
/// (1234.5, 2, Thousands) -> "1,234.50". A value that rounds to zero shows no minus sign.
std::string FixedText(double number, int decimals, DigitGrouping grouping);

}  // namespace lumbrel::host
