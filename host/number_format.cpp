#include "host/number_format.h"

#include <cmath>

#include "host/number_text.h"

namespace lumbrel::host {
namespace {

// A digit pattern: integer digits with optional grouping, optional decimals, optional percent.
struct DigitPattern {
  int min_integer_digits = 0;
  bool grouping = false;
  bool has_point = false;
  int min_decimals = 0;
  int max_decimals = 0;
  bool percent = false;
};

bool ParseDigitPattern(std::string_view format, DigitPattern& p) {
  size_t i = 0;
  int placeholders = 0;
  for (; i < format.size() && (format[i] == '0' || format[i] == '#' || format[i] == ','); ++i) {
    if (format[i] == '0') ++p.min_integer_digits, ++placeholders;
    if (format[i] == '#') ++placeholders;
    if (format[i] == ',') p.grouping = true;
  }
  if (i < format.size() && format[i] == '.') {
    p.has_point = true;
    ++i;
    for (; i < format.size() && (format[i] == '0' || format[i] == '#'); ++i) {
      ++placeholders;
      ++p.max_decimals;
      // A "0" after a "#" still shows: the required digits run up to the last "0".
      if (format[i] == '0') p.min_decimals = p.max_decimals;
    }
  }
  if (i < format.size() && format[i] == '%') {
    p.percent = true;
    ++i;
  }
  return i == format.size() && placeholders > 0;
}

std::string FormatDigits(double number, const DigitPattern& p) {
  if (p.percent) number *= 100;
  std::string text = FixedText(std::fabs(number), p.max_decimals, p.grouping);
  size_t point = text.find('.');
  if (point != std::string::npos) {
    // Optional decimals ("#") drop their trailing zeros.
    size_t keep = text.size();
    while (keep > point + 1 + static_cast<size_t>(p.min_decimals) && text[keep - 1] == '0') --keep;
    text.resize(keep);
  } else if (p.has_point) {
    text += ".";
    point = text.size() - 1;
  }
  const size_t integer_end = (point == std::string::npos) ? text.size() : point;
  std::string integer = text.substr(0, integer_end);
  std::string rest = text.substr(integer_end);
  if (integer == "0" && p.min_integer_digits == 0) integer.clear();
  size_t digits = 0;
  for (char c : integer) digits += (c != ',');
  while (digits < static_cast<size_t>(p.min_integer_digits)) integer.insert(integer.begin(), '0'), ++digits;
  text = integer + rest;
  bool zero = true;
  for (char c : text) zero = zero && (c == '0' || c == '.' || c == ',');
  if (number < 0 && !zero) text.insert(text.begin(), '-');
  if (p.percent) text += "%";
  return text;
}

bool IsGeneral(std::string_view format) {
  if (format.size() != 7) return format.empty();
  const std::string_view general = "general";
  for (size_t i = 0; i < 7; ++i) {
    const char c = (format[i] >= 'A' && format[i] <= 'Z') ? static_cast<char>(format[i] - 'A' + 'a') : format[i];
    if (c != general[i]) return false;
  }
  return true;
}

}  // namespace

std::string FormatValue(const Value& value, std::string_view number_format) {
  switch (value.variant().index()) {
    case 0: return "";
    case 1: {
      DigitPattern pattern;
      if (IsGeneral(number_format) || number_format == "@" || !ParseDigitPattern(number_format, pattern)) {
        return NumberText(value.Number());
      }
      return FormatDigits(value.Number(), pattern);
    }
    case 2: return value.Text();
    case 3: return value.Logical() ? "TRUE" : "FALSE";
    default: return std::string(ErrorText(value.Error()));
  }
}

}  // namespace lumbrel::host
