#pragma once
// Texts typed into a cell read as numbers, as the spreadsheet's input parser reads them: plain
// numbers, and those with separators, currency, percent, fractions, dates and times, each with
// the number format it gives a General cell.

#include <cstdint>
#include <optional>
#include <string_view>

namespace lumbrel::host {

/// Whether `text` reads as a plain number, as typed input does: optional spaces around, an
/// optional sign, digits with at most one ".", an optional exponent ("1e3", "-5", ".5", "12.").
/// "12abc", "", "." and numbers beyond the double range do not.
std::optional<double> ParseTypedNumber(std::string_view text);

/// A typed text read as a number, and the number format the spreadsheet gives a General cell
/// that it is typed into ("General" when the cell keeps its format).
struct TypedNumber {
  double value = 0;
  std::string_view number_format = "General";
  /// The text is a date without its year ("1/15", "15-Jan"), which is a day of the year it was
  /// read in: the same text read in another year is another number.
  bool current_year = false;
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
/// - a whole number and a fraction ("1 1/2", "0 3/16") -> # ?/? or # ??/??;
/// - a date as its day number in the 1900 date system, the month first where it is a number:
///   m/d/yyyy and m/d/yy ("/" or "-"; years 0-29 are 2000-2029, 30-99 1930-1999), yyyy-mm-dd
///   and yyyy/mm/dd -> m/d/yyyy; with a month name in English, whole or in three letters
///   ("15-Jan-2024", "15 January 2024", "Jan 15, 2024") -> d-mmm-yy; a month and a day without
///   the year ("1/15", "1/2", "15-Jan", "Jan 15") -> d-mmm, a day of `current_year`; a month
///   and a year ("1/2024", "Jan-2024", and "1/32" or "Feb-30", whose number is no day of the
///   month) -> mmm-yy, its first day;
/// - a time as the fraction of a day: h:mm, h:mm:ss (optionally with fraction seconds), with
///   " AM"/" PM" (h:mm AM/PM, h:mm:ss AM/PM) or an hour with AM/PM alone ("12 PM", h AM/PM);
///   without AM/PM up to 9999 hours, 24 and more as [h]:mm:ss ("25:30" is 1.0625);
/// - a date followed by a time of day (m/d/yyyy h:mm).
/// Anything else, such as "1,2", "13/5" or "15.01.2024", does not read and stays a text.
/// `current_year` 0 takes the year of the local clock.
std::optional<TypedNumber> ReadTypedNumber(std::string_view text, int32_t current_year);
/// ReadTypedNumber with the year of the local clock.
std::optional<TypedNumber> ReadTypedNumber(std::string_view text);

}  // namespace lumbrel::host
