#include "host/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "host/ascii.h"
#include "host/date_serial.h"

namespace lumbrel::host {
namespace {

// Room for the longest general form: a sign, "0.", eight zeros and fifteen digits (26), or a
// sign, fifteen digits with their point and "E-308" (22).
constexpr size_t kMaxNumberText = 32;

// A finite, non-zero magnitude as its 15 significant decimal digits: value = 0.d1d2...d15 * 10^(exponent + 1),
// i.e. d1 stands at the power 10^exponent.
struct Decimal15 {
  char digits[16];  // 15 digits and a terminating zero
  int exponent = 0;
};

// Most numbers on a survey sheet are whole or have a few decimals: a whole m below 10^15 with
// m / 10^k giving the very double back is, padded with zeros, the number's 15-digit value. (m
// and the 10^k are exact doubles, so the division is the double nearest m * 10^-k; and two
// 15-digit decimals lie too far apart to round to the same double, so no other 15-digit value
// is nearer.) False when no k up to 6 gives one.
bool FewDecimals(double magnitude, Decimal15& d) {
  static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
  constexpr double kFifteenDigits = 1e15;
  for (int k = 0; k <= 6; ++k) {
    const double scaled = magnitude * kPowers[k];
    if (!(scaled < kFifteenDigits)) return false;
    // The whole number next to it; any whole number would do, the division tells.
    const double whole = static_cast<double>(static_cast<int64_t>(scaled + 0.5));
    if (!(whole < kFifteenDigits)) return false;
    if (whole == 0 || whole / kPowers[k] != magnitude) continue;
    char* end = std::to_chars(d.digits, d.digits + 15, static_cast<uint64_t>(whole)).ptr;
    const int n = static_cast<int>(end - d.digits);
    std::memset(end, '0', static_cast<size_t>(15 - n));
    d.digits[15] = '\0';
    d.exponent = n - 1 - k;
    return true;
  }
  return false;
}

Decimal15 ToDecimal15(double magnitude) {
  if (Decimal15 d; FewDecimals(magnitude, d)) return d;
  // The shortest text that reads back as the same double is, when it has at most 15 digits,
  // also the nearest 15-digit decimal (15-digit steps are wider than a double's), and it is
  // much quicker to find than printing. Subnormal numbers carry fewer digits and take the slow way.
  if (magnitude >= std::numeric_limits<double>::min()) {
    char shortest[40];
    const auto r = std::to_chars(shortest, shortest + sizeof shortest, magnitude, std::chars_format::scientific);
    Decimal15 d;
    int n = 0;
    const char* p = shortest;
    bool fits = true;
    for (; p < r.ptr && *p != 'e'; ++p) {
      if (*p >= '0' && *p <= '9') {
        if (n == 15) {
          fits = false;
          break;
        }
        d.digits[n++] = *p;
      }
    }
    if (fits && p < r.ptr && *p == 'e') {
      while (n < 15) d.digits[n++] = '0';
      d.digits[15] = '\0';
      int exponent = 0;
      std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), r.ptr, exponent);
      d.exponent = exponent;
      return d;
    }
  }
  // Scientific with 14 decimals rounds the binary value to 15 significant digits, exactly as
  // "%.14e" does (ties to even), without the C library's formatting machinery.
  char buffer[40];
  *std::to_chars(buffer, buffer + sizeof buffer - 1, magnitude, std::chars_format::scientific, 14).ptr = '\0';
  Decimal15 d;
  int n = 0;
  const char* p = buffer;
  for (; *p != 'e' && *p != '\0'; ++p) {
    if (*p >= '0' && *p <= '9' && n < 15) d.digits[n++] = *p;
  }
  while (n < 15) d.digits[n++] = '0';
  d.digits[15] = '\0';
  d.exponent = (*p == 'e') ? std::atoi(p + 1) : 0;
  return d;
}

double FromDigits(bool negative, const std::string& digits, int exponent) {
  std::string text = negative ? "-0." : "0.";
  text += digits;
  text += 'e';
  text += std::to_string(exponent + 1);
  return std::strtod(text.c_str(), nullptr);
}

// Both forms differ only in where the small numbers turn to the exponent form. Written into
// `out`, which holds kMaxNumberText characters, without a string per piece: the commands write
// a number text into every line they generate. Returns the end of the text.
char* WriteGeneralText(char* out, double number, int smallest_plain_exponent) {
  if (!std::isfinite(number)) {
    std::memcpy(out, "#NUM!", 5);
    return out + 5;
  }
  if (number == 0) {
    *out = '0';
    return out + 1;
  }
  const Decimal15 d = ToDecimal15(std::fabs(number));
  // The significant digits without trailing zeros; at least one.
  size_t n = 15;
  while (n > 1 && d.digits[n - 1] == '0') --n;

  if (number < 0) *out++ = '-';
  if (d.exponent >= 15 || d.exponent < smallest_plain_exponent) {
    *out++ = d.digits[0];
    if (n > 1) {
      *out++ = '.';
      std::memcpy(out, d.digits + 1, n - 1);
      out += n - 1;
    }
    const int e = d.exponent;
    *out++ = 'E';
    *out++ = e < 0 ? '-' : '+';
    const int magnitude = e < 0 ? -e : e;
    if (magnitude < 10) *out++ = '0';
    return std::to_chars(out, out + 3, magnitude).ptr;
  }
  if (d.exponent >= 0) {
    const size_t whole = static_cast<size_t>(d.exponent) + 1;
    if (n <= whole) {
      std::memcpy(out, d.digits, n);
      out += n;
      std::memset(out, '0', whole - n);
      return out + (whole - n);
    }
    std::memcpy(out, d.digits, whole);
    out += whole;
    *out++ = '.';
    std::memcpy(out, d.digits + whole, n - whole);
    return out + (n - whole);
  }
  *out++ = '0';
  *out++ = '.';
  const size_t zeros = static_cast<size_t>(-d.exponent - 1);
  std::memset(out, '0', zeros);
  out += zeros;
  std::memcpy(out, d.digits, n);
  return out + n;
}

std::string GeneralText(double number, int smallest_plain_exponent) {
  char buffer[kMaxNumberText];
  return std::string(buffer, WriteGeneralText(buffer, number, smallest_plain_exponent));
}

}  // namespace

std::string NumberText(double number) { return GeneralText(number, -9); }

void AppendNumberText(std::string& out, double number) {
  char buffer[kMaxNumberText];
  out.append(buffer, WriteGeneralText(buffer, number, -9));
}

std::string AutomationNumberText(double number) { return GeneralText(number, -4); }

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
constexpr std::string_view kTime = "h:mm";
constexpr std::string_view kTimeSeconds = "h:mm:ss";
constexpr std::string_view kTime12 = "h:mm AM/PM";
constexpr std::string_view kTime12Seconds = "h:mm:ss AM/PM";

std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Reads 1 to `max` digits at `i` as a number; nullopt when there is none.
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

bool StartsWithIgnoringCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualsIgnoringAsciiCase(s.substr(0, prefix.size()), prefix);
}

struct TimeOfDay {
  double fraction = 0;
  bool seconds = false;
  bool twelve_hour = false;
};

// h:mm, h:mm:ss or h:mm:ss.fff, optionally followed by AM or PM (A or P), the whole of `s`.
std::optional<TimeOfDay> ReadTime(std::string_view s) {
  size_t i = 0;
  const auto hours = ReadDigits(s, i, 1, 2);
  if (!hours || i >= s.size() || s[i] != ':') return std::nullopt;
  ++i;
  const auto minutes = ReadDigits(s, i, 2, 2);
  if (!minutes || *minutes > 59) return std::nullopt;
  TimeOfDay t;
  double seconds = 0;
  if (i < s.size() && s[i] == ':') {
    ++i;
    const auto whole = ReadDigits(s, i, 2, 2);
    if (!whole || *whole > 59) return std::nullopt;
    seconds = *whole;
    t.seconds = true;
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
  int32_t h = *hours;
  std::string_view rest = TrimSpaces(s.substr(i));
  if (!rest.empty()) {
    // "PM" or "P"; nothing else may follow the time.
    const bool pm = StartsWithIgnoringCase(rest, "P");
    if (!pm && !StartsWithIgnoringCase(rest, "A")) return std::nullopt;
    if (rest.size() != 1 && !(rest.size() == 2 && (rest[1] == 'M' || rest[1] == 'm'))) return std::nullopt;
    if (h > 12) return std::nullopt;
    if (h == 12) h = 0;
    if (pm) h += 12;
    t.twelve_hour = true;
  } else if (h > 23) {
    return std::nullopt;
  }
  t.fraction = (h * 3600.0 + *minutes * 60.0 + seconds) / 86400.0;
  return t;
}

// yyyy-mm-dd or yyyy/mm/dd (one or two digits for month and day), the whole of `s`.
std::optional<int32_t> ReadIsoDate(std::string_view s) {
  size_t i = 0;
  const auto year = ReadDigits(s, i, 4, 4);
  if (!year || i >= s.size() || (s[i] != '-' && s[i] != '/')) return std::nullopt;
  const char separator = s[i++];
  const auto month = ReadDigits(s, i, 1, 2);
  if (!month || i >= s.size() || s[i] != separator) return std::nullopt;
  ++i;
  const auto day = ReadDigits(s, i, 1, 2);
  if (!day || i != s.size()) return std::nullopt;
  return DateSerial(*year, *month, *day);
}

// m/d/yyyy, the date as the en-US reading writes it (one or two digits for month and day, the
// year whole: "1/2" alone is no date here, it would need the current year), the whole of `s`.
std::optional<int32_t> ReadUsDate(std::string_view s) {
  size_t i = 0;
  const auto month = ReadDigits(s, i, 1, 2);
  if (!month || i >= s.size() || s[i] != '/') return std::nullopt;
  ++i;
  const auto day = ReadDigits(s, i, 1, 2);
  if (!day || i >= s.size() || s[i] != '/') return std::nullopt;
  ++i;
  const auto year = ReadDigits(s, i, 4, 4);
  if (!year || i != s.size()) return std::nullopt;
  return DateSerial(*year, *month, *day);
}

std::optional<int32_t> ReadDate(std::string_view s) {
  if (const auto iso = ReadIsoDate(s)) return iso;
  return ReadUsDate(s);
}

std::optional<TypedNumber> ReadDateOrTime(std::string_view s) {
  if (const auto time = ReadTime(s)) {
    const std::string_view format = time->twelve_hour ? (time->seconds ? kTime12Seconds : kTime12)
                                                      : (time->seconds ? kTimeSeconds : kTime);
    return TypedNumber{time->fraction, format};
  }
  const size_t space = s.find(' ');
  if (const auto date = ReadDate(s.substr(0, space))) {
    if (space == std::string_view::npos) return TypedNumber{static_cast<double>(*date), kDate};
    if (const auto time = ReadTime(TrimSpaces(s.substr(space)))) return TypedNumber{*date + time->fraction, kDateTime};
  }
  return std::nullopt;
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

std::optional<TypedNumber> ReadTypedNumber(std::string_view text) {
  if (const auto plain = ParseTypedNumber(text)) return TypedNumber{*plain, kGeneral};
  const std::string_view s = TrimSpaces(text);
  // Only texts made of what a number, a date or a time can hold are read further.
  if (s.empty()) return std::nullopt;
  const char first = s.front();
  if (!IsAsciiDigit(first) && first != '-' && first != '+' && first != '$' && first != '(' && first != '.') {
    return std::nullopt;
  }
  if (IsAsciiDigit(first) && s.find_first_of(":-/") != std::string_view::npos) {
    if (const auto date_or_time = ReadDateOrTime(s)) return date_or_time;
  }
  return ReadDecoratedNumber(s);
}

double RoundDecimal(double number, int digits) {
  if (!std::isfinite(number) || number == 0) return number;
  // Quick path: when the scaled value lies clearly away from a half, binary rounding decides
  // exactly as the decimal digits would. Powers of ten up to 1e22 are exact doubles, so the
  // division (or product) gives the double nearest to the rounded decimal.
  if (digits >= -15 && digits <= 15) {
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double scale = kPowers[digits < 0 ? -digits : digits];
    const double scaled = digits >= 0 ? number * scale : number / scale;
    const double magnitude = std::fabs(scaled);
    if (magnitude < 1e7) {
      const double fraction = magnitude - std::floor(magnitude);
      if (std::fabs(fraction - 0.5) > 1e-6) {
        const double whole = std::floor(magnitude) + (fraction > 0.5 ? 1 : 0);
        const double signed_whole = scaled < 0 ? -whole : whole;
        return digits >= 0 ? signed_whole / scale : signed_whole * scale;
      }
    }
  }
  const bool negative = number < 0;
  const Decimal15 d = ToDecimal15(std::fabs(number));
  // Number of leading significant digits that stay. Keeping all fifteen (or more) still
  // rounds: the result is the number's 15-digit value, so ROUND(0.1+0.2,15) is 0.3.
  const long keep = static_cast<long>(d.exponent) + 1 + digits;
  if (keep >= 15) return FromDigits(negative, d.digits, d.exponent);
  if (keep < 0) return negative ? -0.0 : 0.0;
  std::string kept(d.digits, static_cast<size_t>(keep));
  int exponent = d.exponent;
  if (d.digits[keep] >= '5') {
    // Carry upwards; a carry out of the first digit adds one leading digit.
    long i = keep - 1;
    for (; i >= 0; --i) {
      if (kept[static_cast<size_t>(i)] == '9') {
        kept[static_cast<size_t>(i)] = '0';
      } else {
        ++kept[static_cast<size_t>(i)];
        break;
      }
    }
    if (i < 0) {
      kept.insert(kept.begin(), '1');
      ++exponent;
    }
  }
  if (kept.empty()) return negative ? -0.0 : 0.0;
  return FromDigits(negative, kept, exponent);
}

std::string FixedText(double number, int decimals, DigitGrouping grouping) {
  if (!std::isfinite(number)) return "#NUM!";
  if (decimals < 0) decimals = 0;
  if (decimals > 30) decimals = 30;
  double rounded = RoundDecimal(number, decimals);
  if (rounded == 0) rounded = 0;  // no "-0.00"
  // The rounded value is the double nearest to a number with `decimals` decimals (or carries
  // at most 15 digits), so printing it with that many decimals shows exactly those digits.
  // At most 309 integer digits, a sign, a point and 30 decimals.
  char buffer[400];
  // Fixed with `decimals` decimals writes what "%.*f" writes, without the C library's formatting.
  std::string text(buffer, std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed, decimals).ptr);
  if (grouping == DigitGrouping::None) return text;
  const size_t sign = (text[0] == '-') ? 1 : 0;
  size_t point = text.find('.');
  if (point == std::string::npos) point = text.size();
  for (size_t pos = point; pos > sign + 3; pos -= 3) {
    text.insert(text.begin() + static_cast<std::ptrdiff_t>(pos - 3), ',');
  }
  return text;
}

}  // namespace lumbrel::host
