// The numeric reading of a text box's text, as the dialog has always read it: blanks anywhere
// are ignored, the longest number at the start is taken, and anything after it is dropped.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "dialogs/form_set.h"

namespace lumbrel::dialogs {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int DigitValue(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  return v < base ? v : -1;
}

// &H and &O numbers: the digits in that base up to the first one that does not fit. A value
// that fits in 16 bits is a 16-bit integer and one that fits in 32 bits a 32-bit integer, so a
// set top bit makes it negative (&HFFFF and &HFFFFFFFF are -1, &H8000 is -32768); a larger
// value is taken as it stands.
double ReadRadix(std::string_view digits, int base, size_t& used) {
  double value = 0;
  for (char c : digits) {
    const int d = DigitValue(c, base);
    if (d < 0) break;
    value = value * base + d;
    ++used;
  }
  if (value <= 0xFFFF) return static_cast<int16_t>(static_cast<uint16_t>(value));
  if (value <= 0xFFFFFFFFu) return static_cast<int32_t>(static_cast<uint32_t>(value));
  if (!std::isfinite(value)) throw NumericOverflow(base::N_("number too large"));
  return value;
}

// The reading of `text` (blanks already dropped); `used` is how many of its characters the
// number took.
double Read(const std::string& text, size_t& used) {
  used = 0;
  if (text.size() >= 2 && text[0] == '&') {
    used = 2;
    if (text[1] == 'H' || text[1] == 'h') return ReadRadix(std::string_view(text).substr(2), 16, used);
    if (text[1] == 'O' || text[1] == 'o') return ReadRadix(std::string_view(text).substr(2), 8, used);
    used = 0;
    return 0;
  }

  // Find the longest prefix of the form [sign] digits [. digits] [E|D [sign] digits] and hand
  // it, with D written as E, to a reader that never looks at the system's decimal settings.
  size_t i = 0;
  std::string number;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    if (text[i] == '-') number += '-';
    ++i;
  }
  size_t mantissa_digits = 0;
  int32_t leading_exponent = 0;  // where the first significant digit stands, as a power of ten
  bool seen_significant = false;
  int32_t integer_digits = 0;
  while (i < text.size() && IsDigit(text[i])) {
    if (text[i] != '0') seen_significant = true;
    if (seen_significant) ++integer_digits;
    number += text[i++];
    ++mantissa_digits;
  }
  leading_exponent = integer_digits - 1;
  if (i < text.size() && text[i] == '.') {
    number += text[i++];
    int32_t position = 0;
    while (i < text.size() && IsDigit(text[i])) {
      --position;
      if (!seen_significant && text[i] != '0') {
        seen_significant = true;
        leading_exponent = position;
      }
      number += text[i++];
      ++mantissa_digits;
    }
  }
  if (mantissa_digits == 0) return 0;
  used = i;
  if (!seen_significant) return 0;  // also -0 reads as 0

  int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    size_t j = i + 1;
    bool negative = false;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) negative = text[j++] == '-';
    if (j < text.size() && IsDigit(text[j])) {
      while (j < text.size() && IsDigit(text[j])) {
        // Past this the number is far outside a double either way; stop counting.
        if (exponent < 100000) exponent = exponent * 10 + (text[j] - '0');
        ++j;
      }
      if (negative) exponent = -exponent;
      used = j;
    }
  }
  number += 'e';
  number += std::to_string(exponent);

  double value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error == std::errc::result_out_of_range) {
    // Out of range on the large side is an overflow; on the small side the number is 0.
    if (leading_exponent + exponent > 0) throw NumericOverflow(base::N_("number beyond the range of a double"));
    return 0;
  }
  if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(value)) {
    throw NumericOverflow(base::N_("number beyond the range of a double"));
  }
  return value;
}

std::string WithoutBlanks(std::string_view typed) {
  std::string text;
  text.reserve(typed.size());
  for (char c : typed) {
    if (c != ' ' && c != '\t' && c != '\n') text += c;
  }
  return text;
}

}  // namespace

double ReadDouble(std::string_view typed) {
  size_t used = 0;
  return Read(WithoutBlanks(typed), used);
}

std::string UnreadPart(std::string_view typed) {
  const std::string text = WithoutBlanks(typed);
  size_t used = 0;
  Read(text, used);
  return text.substr(used);
}

int32_t ReadInt32(std::string_view typed) {
  const double value = ReadDouble(typed);
  double whole = std::floor(value);
  const double fraction = value - whole;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0)) whole += 1;
  if (whole < -2147483648.0 || whole > 2147483647.0) {
    throw NumericOverflow(base::N_("number outside the whole-number range -2147483648 to 2147483647"));
  }
  return static_cast<int32_t>(whole);
}

}  // namespace lumbrel::dialogs
