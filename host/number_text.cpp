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

void AppendShortestPlainDigits(std::string& out, double number) {
  // 1E+308 has 309 digits before the point.
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed);
  if (ec == std::errc()) out.append(buffer, end);
}

std::string ShortestPlainDigits(double number) {
  std::string text;
  AppendShortestPlainDigits(text, number);
  return text;
}

std::string AutomationNumberText(double number) { return GeneralText(number, -4); }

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
