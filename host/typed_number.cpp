#include "host/typed_number.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "host/ascii.h"
#include "host/date_serial.h"

namespace lumbrel::host {

std::optional<double> ParseTypedNumber(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  std::string_view s = text.substr(begin, end - begin);
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // Check the shape ourselves: from_chars would accept "inf", "nan" and hexadecimal forms.
  size_t i = 0, mantissa_digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++mantissa_digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++mantissa_digits;
  }
  if (mantissa_digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exponent_digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exponent_digits;
    if (exponent_digits == 0) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  double value = 0;
  const auto result = std::from_chars(s.data(), s.data() + s.size(), value);
  if (result.ec != std::errc() || result.ptr != s.data() + s.size() || !std::isfinite(value)) return std::nullopt;
  return negative ? -value : value;
}

namespace {

// The formats typed input gives a General cell, as the spreadsheet's built-in formats write them.
constexpr std::string_view kGeneral = "General";
constexpr std::string_view kGrouped0 = "#,##0";
constexpr std::string_view kGrouped2 = "#,##0.00";
constexpr std::string_view kCurrency0 = "\"$\"#,##0_);(\"$\"#,##0)";
constexpr std::string_view kCurrency2 = "\"$\"#,##0.00_);(\"$\"#,##0.00)";
constexpr std::string_view kPercent0 = "0%";
constexpr std::string_view kPercent2 = "0.00%";
constexpr std::string_view kDate = "m/d/yyyy";
constexpr std::string_view kDateTime = "m/d/yyyy h:mm";
constexpr std::string_view kDayMonthYear = "d-mmm-yy";
constexpr std::string_view kDayMonth = "d-mmm";
constexpr std::string_view kMonthYear = "mmm-yy";
constexpr std::string_view kTime = "h:mm";
constexpr std::string_view kTimeSeconds = "h:mm:ss";
constexpr std::string_view kTime12 = "h:mm AM/PM";
constexpr std::string_view kTime12Seconds = "h:mm:ss AM/PM";
constexpr std::string_view kHour12 = "h AM/PM";
constexpr std::string_view kElapsedTime = "[h]:mm:ss";
constexpr std::string_view kFraction1 = "# ?/?";
constexpr std::string_view kFraction2 = "# ?\?/?\?";
constexpr std::string_view kFraction3 = "# ??\?/??\?";

std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Reads `min` to `max` digits at `i` as a number; nullopt when there are fewer, or more follow.
std::optional<int32_t> ReadDigits(std::string_view s, size_t& i, size_t min, size_t max) {
  size_t n = 0;
  int32_t value = 0;
  while (i < s.size() && IsAsciiDigit(s[i]) && n < max) {
    value = value * 10 + (s[i] - '0');
    ++i;
    ++n;
  }
  if (n < min || (i < s.size() && IsAsciiDigit(s[i]))) return std::nullopt;
  return value;
}

// "AM", "PM", "A" or "P" in either case: true for the afternoon; nullopt for anything else.
std::optional<bool> ReadAmPm(std::string_view s) {
  if (s.empty() || s.size() > 2 || (s.size() == 2 && AsciiLower(s[1]) != 'm')) return std::nullopt;
  const char c = AsciiLower(s[0]);
  if (c != 'a' && c != 'p') return std::nullopt;
  return c == 'p';
}

struct TimeOfDay {
  double fraction = 0;  // of a day; 1 and more for 24 hours and more
  std::string_view format;
};

// A time, the whole of `s`: h:mm, h:mm:ss or h:mm:ss.fff, optionally followed by AM or PM (A or
// P); or an hour with AM or PM alone ("12 PM", "3pm"). Without AM/PM the hours may pass 23, up
// to 9999 as the spreadsheet takes them ("25:30" is a day and an hour and a half, [h]:mm:ss).
std::optional<TimeOfDay> ReadTime(std::string_view s) {
  size_t i = 0;
  const auto hours = ReadDigits(s, i, 1, 4);
  if (!hours) return std::nullopt;
  int32_t minutes = 0;
  double seconds = 0;
  bool colon = false, with_seconds = false;
  if (i < s.size() && s[i] == ':') {
    colon = true;
    ++i;
    const auto m = ReadDigits(s, i, 2, 2);
    if (!m || *m > 59) return std::nullopt;
    minutes = *m;
    if (i < s.size() && s[i] == ':') {
      ++i;
      const auto whole = ReadDigits(s, i, 2, 2);
      if (!whole || *whole > 59) return std::nullopt;
      seconds = *whole;
      with_seconds = true;
      if (i < s.size() && s[i] == '.') {
        const size_t start = i;
        ++i;
        while (i < s.size() && IsAsciiDigit(s[i])) ++i;
        if (i == start + 1) return std::nullopt;
        double fraction = 0;
        std::from_chars(s.data() + start + 1, s.data() + i, fraction);
        for (size_t k = start + 1; k < i; ++k) fraction /= 10;
        seconds += fraction;
      }
    }
  }
  int32_t h = *hours;
  const std::string_view rest = TrimSpaces(s.substr(i));
  TimeOfDay t;
  if (!rest.empty()) {
    // Nothing but AM or PM may follow the time.
    const auto pm = ReadAmPm(rest);
    if (!pm || h > 12) return std::nullopt;
    if (h == 12) h = 0;
    if (*pm) h += 12;
    t.format = !colon ? kHour12 : with_seconds ? kTime12Seconds : kTime12;
  } else if (!colon) {
    return std::nullopt;  // a number alone is no time
  } else {
    t.format = h >= 24 ? kElapsedTime : with_seconds ? kTimeSeconds : kTime;
  }
  t.fraction = (h * 3600.0 + minutes * 60.0 + seconds) / 86400.0;
  return t;
}

// "Jan" or "January" in any case: the month's number; 0 for anything else.
int32_t MonthOfName(std::string_view word) {
  if (word.size() < 3) return 0;
  constexpr std::string_view kNames[] = {"january", "february", "march",     "april",   "may",      "june",
                                         "july",    "august",   "september", "october", "november", "december"};
  for (int32_t m = 0; m < 12; ++m) {
    const std::string_view name = kNames[m];
    if (EqualsIgnoringAsciiCase(word, name) || (word.size() == 3 && EqualsIgnoringAsciiCase(word, name.substr(0, 3)))) {
      return m + 1;
    }
  }
  return 0;
}

// A year as typed: four digits from 1900 on, or one or two digits, which the spreadsheet takes
// within the window of its system's default: 0 to 29 for 2000 to 2029, 30 to 99 for 1930 to 1999.
std::optional<int32_t> YearOf(int32_t value, size_t digits) {
  if (digits == 4) return value;
  if (digits == 1 || digits == 2) return value < 30 ? 2000 + value : 1900 + value;
  return std::nullopt;
}

struct TypedDate {
  int32_t serial = 0;
  std::string_view format;
  bool current_year = false;
};

// The parts of a date as typed: numbers and month names, and what stands between them.
struct DateWord {
  int32_t value = 0;  // the number, or the month of a name
  size_t digits = 0;  // 0 for a month name
  bool IsName() const { return digits == 0; }
};

// A date, the whole of `s`, in the forms the en-US reading takes (the month first where it is a
// number): m/d/yyyy and m/d/yy (also with "-"), yyyy-mm-dd and yyyy/mm/dd, d-mmm-yyyy, d mmm
// yyyy, mmm d, yyyy, and without a year (m/d, d-mmm, mmm d: a day of `current_year`) or without
// a day (m/yyyy, mmm-yy, mmm yyyy: the first of the month). A month and a number that is no day
// of it takes the number for the year: "1/32" and "Feb-30" are January 1932 and February 1930,
// as Microsoft's knowledge base articles Q65904 (month/number) and Q180952 ("Dec 32" is
// December 1, 1932) describe the program's reading.
std::optional<TypedDate> ReadDate(std::string_view s, int32_t current_year) {
  // The clock is asked only for a date typed without its year.
  auto this_year = [&] { return current_year != 0 ? current_year : CurrentYear(); };
  DateWord words[3];
  char separators[2] = {0, 0};
  size_t count = 0;
  size_t i = 0;
  while (i < s.size()) {
    if (count == 3) return std::nullopt;
    DateWord& w = words[count];
    const size_t start = i;
    if (IsAsciiDigit(s[i])) {
      while (i < s.size() && IsAsciiDigit(s[i])) ++i;
      w.digits = i - start;
      if (w.digits > 4) return std::nullopt;
      for (size_t k = start; k < i; ++k) w.value = w.value * 10 + (s[k] - '0');
    } else if (IsAsciiLetter(s[i])) {
      while (i < s.size() && IsAsciiLetter(s[i])) ++i;
      w.value = MonthOfName(s.substr(start, i - start));
      if (w.value == 0) return std::nullopt;
    } else {
      return std::nullopt;
    }
    ++count;
    if (i == s.size()) break;
    // One separator: "/", "-" or a space; a comma after a month name's day, with or without a space.
    char separator = s[i];
    if (separator == ',') {
      if (i + 1 < s.size() && s[i + 1] == ' ') ++i;
    } else if (separator != '/' && separator != '-' && separator != ' ') {
      return std::nullopt;
    }
    ++i;
    if (count > 2 || i == s.size()) return std::nullopt;
    separators[count - 1] = separator;
  }
  auto date = [](std::optional<int32_t> serial, std::string_view format, bool current = false) -> std::optional<TypedDate> {
    if (!serial) return std::nullopt;
    return TypedDate{*serial, format, current};
  };
  auto is_day_of = [&](const DateWord& w, int32_t month) {
    return w.digits >= 1 && w.digits <= 2 && DateSerial(this_year(), month, w.value).has_value();
  };
  const DateWord& a = words[0];
  const DateWord& b = words[1];
  const DateWord& c = words[2];
  if (count == 3) {
    const bool numeric = !a.IsName() && !b.IsName() && !c.IsName();
    if (numeric) {
      if (separators[0] != separators[1] || separators[0] == ' ' || separators[0] == ',') return std::nullopt;
      if (a.digits == 4) {  // yyyy-mm-dd, yyyy/mm/dd
        if (b.digits > 2 || c.digits > 2) return std::nullopt;
        return date(DateSerial(a.value, b.value, c.value), kDate);
      }
      const auto year = YearOf(c.value, c.digits);
      if (a.digits > 2 || b.digits > 2 || !year) return std::nullopt;
      return date(DateSerial(*year, a.value, b.value), kDate);
    }
    if (!a.IsName() && b.IsName() && !c.IsName()) {  // d-mmm-yyyy, d mmm yyyy
      const auto year = YearOf(c.value, c.digits);
      if (separators[0] != separators[1] || separators[0] == ',' || a.digits > 2 || !year) return std::nullopt;
      return date(DateSerial(*year, b.value, a.value), kDayMonthYear);
    }
    if (a.IsName() && !b.IsName() && !c.IsName()) {  // mmm d, yyyy; mmm d yyyy
      const auto year = YearOf(c.value, c.digits);
      if (separators[0] != ' ' || (separators[1] != ',' && separators[1] != ' ') || b.digits > 2 || !year) {
        return std::nullopt;
      }
      return date(DateSerial(*year, a.value, b.value), kDayMonthYear);
    }
    return std::nullopt;
  }
  if (count != 2 || separators[0] == ',') return std::nullopt;
  if (!a.IsName() && !b.IsName()) {  // m/d or m/yy
    if (separators[0] == ' ' || a.digits > 2) return std::nullopt;
    if (is_day_of(b, a.value)) return date(DateSerial(this_year(), a.value, b.value), kDayMonth, true);
    const auto year = YearOf(b.value, b.digits);
    if (!year) return std::nullopt;
    return date(DateSerial(*year, a.value, 1), kMonthYear);
  }
  if (!a.IsName() && b.IsName()) {  // d-mmm
    if (!is_day_of(a, b.value)) return std::nullopt;
    return date(DateSerial(this_year(), b.value, a.value), kDayMonth, true);
  }
  if (a.IsName() && !b.IsName()) {  // mmm d, or mmm-yy
    if (is_day_of(b, a.value)) return date(DateSerial(this_year(), a.value, b.value), kDayMonth, true);
    const auto year = YearOf(b.value, b.digits);
    if (!year) return std::nullopt;
    return date(DateSerial(*year, a.value, 1), kMonthYear);
  }
  return std::nullopt;
}

// Where the time of "date time" begins: at the first word holding ":", else at an hour with AM
// or PM at the end ("3 PM", "3pm"); npos when there is no time.
size_t TimeStart(std::string_view s) {
  const size_t colon = s.find(':');
  if (colon != std::string_view::npos) {
    const size_t space = s.rfind(' ', colon);
    return space == std::string_view::npos ? 0 : space + 1;
  }
  size_t end = s.size();
  size_t letters = end;
  while (letters > 0 && IsAsciiLetter(s[letters - 1])) --letters;
  if (letters == end || !ReadAmPm(s.substr(letters))) return std::string_view::npos;
  size_t digits = letters;
  while (digits > 0 && s[digits - 1] == ' ') --digits;
  const size_t hour_end = digits;
  while (digits > 0 && IsAsciiDigit(s[digits - 1])) --digits;
  if (digits == hour_end || (digits > 0 && s[digits - 1] != ' ')) return std::string_view::npos;
  return digits;
}

std::optional<TypedNumber> ReadDateOrTime(std::string_view s, int32_t current_year) {
  const size_t time_start = TimeStart(s);
  if (time_start == 0) {
    const auto time = ReadTime(s);
    if (!time) return std::nullopt;
    return TypedNumber{time->fraction, time->format};
  }
  const auto date = ReadDate(TrimSpaces(s.substr(0, time_start)), current_year);
  if (!date) return std::nullopt;
  if (time_start == std::string_view::npos) {
    return TypedNumber{static_cast<double>(date->serial), date->format, date->current_year};
  }
  // A date with a time of day, not more hours than a day has.
  const auto time = ReadTime(s.substr(time_start));
  if (!time || time->fraction >= 1) return std::nullopt;
  return TypedNumber{date->serial + time->fraction, kDateTime, date->current_year};
}

// A whole number and a fraction, "1 1/2" or "-0 3/16": the way a fraction is typed, since a
// fraction alone ("1/2") reads as a date. The format shows the fraction with as many digits as
// its denominator was typed with.
std::optional<TypedNumber> ReadMixedFraction(std::string_view s) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  const size_t whole_begin = i;
  while (i < s.size() && IsAsciiDigit(s[i])) ++i;
  const size_t whole_end = i;
  if (whole_end == whole_begin || whole_end - whole_begin > 15 || i >= s.size() || s[i] != ' ') return std::nullopt;
  ++i;
  const size_t numerator_begin = i;
  while (i < s.size() && IsAsciiDigit(s[i])) ++i;
  const size_t numerator_end = i;
  if (numerator_end == numerator_begin || numerator_end - numerator_begin > 15 || i >= s.size() || s[i] != '/') {
    return std::nullopt;
  }
  ++i;
  const size_t denominator_begin = i;
  while (i < s.size() && IsAsciiDigit(s[i])) ++i;
  const size_t denominator_digits = i - denominator_begin;
  if (denominator_digits == 0 || denominator_digits > 15 || i != s.size()) return std::nullopt;
  double whole = 0, numerator = 0, denominator = 0;
  std::from_chars(s.data() + whole_begin, s.data() + whole_end, whole);
  std::from_chars(s.data() + numerator_begin, s.data() + numerator_end, numerator);
  std::from_chars(s.data() + denominator_begin, s.data() + i, denominator);
  if (denominator == 0) return std::nullopt;
  const double value = whole + numerator / denominator;
  const std::string_view format = denominator_digits == 1 ? kFraction1 : denominator_digits == 2 ? kFraction2 : kFraction3;
  return TypedNumber{negative ? -value : value, format};
}

// A number with thousands separators, a currency sign, a percent sign or parentheses.
std::optional<TypedNumber> ReadDecoratedNumber(std::string_view s) {
  bool negative = false, parentheses = false, currency = false, percent = false;
  if (s.size() >= 2 && s.front() == '(' && s.back() == ')') {
    parentheses = negative = true;
    s = s.substr(1, s.size() - 2);
  }
  size_t i = 0;
  bool signed_already = false;
  auto take_sign = [&] {
    if (parentheses || signed_already || i >= s.size() || (s[i] != '+' && s[i] != '-')) return;
    negative = s[i] == '-';
    signed_already = true;
    ++i;
  };
  take_sign();
  if (i < s.size() && s[i] == '$') {
    currency = true;
    ++i;
    take_sign();  // "$-5" as well as "-$5"
  }
  // The digits, without their separators, into `mantissa`.
  std::string mantissa;
  bool grouped = false;
  size_t group = 0;  // digits since the start or the last separator
  const size_t first_digit = i;
  while (i < s.size() && (IsAsciiDigit(s[i]) || s[i] == ',')) {
    if (s[i] == ',') {
      // The first group has one to three digits and no leading zero, every later one three.
      if (grouped ? group != 3 : (group == 0 || group > 3 || s[first_digit] == '0')) return std::nullopt;
      grouped = true;
      group = 0;
    } else {
      mantissa += s[i];
      ++group;
    }
    ++i;
  }
  if (grouped && group != 3) return std::nullopt;
  size_t decimals = 0;
  if (i < s.size() && s[i] == '.') {
    mantissa += '.';
    ++i;
    while (i < s.size() && IsAsciiDigit(s[i])) {
      mantissa += s[i];
      ++i;
      ++decimals;
    }
  }
  if (mantissa.empty() || mantissa == ".") return std::nullopt;
  if (!currency && i < s.size() && s[i] == '$') {
    currency = true;
    ++i;
  }
  if (!currency && i < s.size() && s[i] == '%') {
    percent = true;
    ++i;
  }
  if (i != s.size() || !(grouped || currency || percent || parentheses)) return std::nullopt;
  // A hundredth by the exponent, so that 12% is the double nearest 0.12, as 0.12 typed is.
  if (percent) mantissa += "e-2";
  double value = 0;
  const auto r = std::from_chars(mantissa.data(), mantissa.data() + mantissa.size(), value);
  if (r.ec != std::errc() || r.ptr != mantissa.data() + mantissa.size() || !std::isfinite(value)) return std::nullopt;
  TypedNumber typed{negative ? -value : value, kGeneral};
  if (percent) typed.number_format = decimals > 0 ? kPercent2 : kPercent0;
  else if (currency) typed.number_format = decimals > 0 ? kCurrency2 : kCurrency0;
  else if (grouped) typed.number_format = decimals > 0 ? kGrouped2 : kGrouped0;
  return typed;
}

}  // namespace

std::optional<TypedNumber> ReadTypedNumber(std::string_view text, int32_t current_year) {
  if (const auto plain = ParseTypedNumber(text)) return TypedNumber{*plain, kGeneral};
  const std::string_view s = TrimSpaces(text);
  // Only texts made of what a number, a date or a time can hold are read further.
  if (s.empty()) return std::nullopt;
  const char first = s.front();
  if (IsAsciiLetter(first)) {
    // Of the texts that begin with a letter only dates with a month name read; most are
    // names of points, which the first letter tells apart.
    switch (AsciiLower(first)) {
      case 'j': case 'f': case 'm': case 'a': case 's': case 'o': case 'n': case 'd':
        return ReadDateOrTime(s, current_year);
      default:
        return std::nullopt;
    }
  }
  if (IsAsciiDigit(first) && (s.find_first_of(":-/ ") != std::string_view::npos || IsAsciiLetter(s.back()))) {
    if (const auto date_or_time = ReadDateOrTime(s, current_year)) return date_or_time;
  } else if (!IsAsciiDigit(first) && first != '-' && first != '+' && first != '$' && first != '(' && first != '.') {
    return std::nullopt;
  }
  if (s.find('/') != std::string_view::npos) return ReadMixedFraction(s);
  return ReadDecoratedNumber(s);
}

std::optional<TypedNumber> ReadTypedNumber(std::string_view text) { return ReadTypedNumber(text, 0); }

}  // namespace lumbrel::host
