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

/// The same form as automation's number-to-text conversion gives it to a text parameter of a
/// worksheet function: the exponent form already below 1E-4 ("1E-05", "1.5E-07"), otherwise as
/// NumberText.
std::string AutomationNumberText(double number);

/// Whether `text` reads as a plain number, as typed input does: optional spaces around, an
/// optional sign, digits with at most one ".", an optional exponent ("1e3", "-5", ".5", "12.").
/// "12abc", "", "." and numbers beyond the double range do not.
std::optional<double> ParseTypedNumber(std::string_view text);

/// A typed text read as a number, and the number format the spreadsheet gives a General cell
/// that it is typed into ("General" when the cell keeps its format).
struct TypedNumber {
  double value = 0;
  std::string_view number_format = "General";
  friend bool operator==(const TypedNumber&, const TypedNumber&) = default;
};

/// How the spreadsheet's input parser reads a text as a number, in its default (en-US) reading;
/// the same reading turns a text into a number in a formula's arithmetic. Optional spaces around:
/// - a plain number as ParseTypedNumber reads it ("1e3" stays General);
/// - thousands separators between groups of three digits, the first group not starting with 0
///   ("1,000" and "1,234.5" -> #,##0 or #,##0.00; "1,5", "0,500" and "12,34" do not read);
/// - a "$" before the number, after its sign or after it ("$5", "-$5", "$-5", "5$"), with or
///   without separators -> the currency format with 0 or 2 decimals;
/// - a "%" after it: a hundredth ("12%" -> 0.12 as 0%, "12.5%" as 0.00%);
/// - a negative in parentheses ("(5)", "($1,000)") -> General;
/// - an ISO date yyyy-mm-dd or yyyy/mm/dd from 1900 to 9999 as its day number (m/d/yyyy), a time
///   h:mm or h:mm:ss (optionally with fraction seconds, optionally " AM"/" PM") as the fraction of
///   a day (h:mm, h:mm:ss, or their AM/PM forms), and a date followed by a time (m/d/yyyy h:mm);
///   a date as m/d/yyyy too, the form the date format shows, with the year whole;
/// Anything else, such as "1/2" or "15.01.2024", does not read and stays a text.
std::optional<TypedNumber> ReadTypedNumber(std::string_view text);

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
