#include "host/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace lumbrel::host {
namespace {

// A finite, non-zero magnitude as its 15 significant decimal digits: value = 0.d1d2...d15 * 10^(exponent + 1),
// i.e. d1 stands at the power 10^exponent.
struct Decimal15 {
  char digits[16];  // 15 digits and a terminating zero
  int exponent = 0;
};

Decimal15 ToDecimal15(double magnitude) {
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
  // "%.14e" rounds the binary value to 15 significant digits, correctly rounded by the C library.
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.14e", magnitude);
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

// Both forms differ only in where the small numbers turn to the exponent form.
std::string GeneralText(double number, int smallest_plain_exponent) {
  if (!std::isfinite(number)) return "#NUM!";
  if (number == 0) return "0";
  const bool negative = number < 0;
  const Decimal15 d = ToDecimal15(std::fabs(number));
  std::string digits(d.digits);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string text = negative ? "-" : "";
  if (d.exponent >= 15 || d.exponent < smallest_plain_exponent) {
    text += digits[0];
    if (digits.size() > 1) {
      text += '.';
      text.append(digits, 1);
    }
    const int e = d.exponent;
    text += e < 0 ? "E-" : "E+";
    std::string e_digits = std::to_string(e < 0 ? -e : e);
    if (e_digits.size() < 2) e_digits.insert(e_digits.begin(), '0');
    return text + e_digits;
  }
  if (d.exponent >= 0) {
    const size_t whole = static_cast<size_t>(d.exponent) + 1;
    if (digits.size() <= whole) {
      text += digits + std::string(whole - digits.size(), '0');
    } else {
      text.append(digits, 0, whole);
      text += '.';
      text.append(digits, whole);
    }
    return text;
  }
  text += "0.";
  text.append(static_cast<size_t>(-d.exponent - 1), '0');
  text += digits;
  return text;
}

}  // namespace

std::string NumberText(double number) { return GeneralText(number, -9); }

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
  // Number of leading significant digits that stay.
  const long keep = static_cast<long>(d.exponent) + 1 + digits;
  if (keep >= 15) return number;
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
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, rounded);
  std::string text = buffer;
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
