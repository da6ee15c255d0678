#include "host/station_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "host/number_text.h"
#include "host/typed_number.h"

namespace lumbrel::host {

std::string StationText(double metres, StationDecimals decimals) {
  const int max = std::clamp(decimals.max, 0, 6);
  const int min = std::clamp(decimals.min, 0, max);
  if (!std::isfinite(metres) || std::abs(metres) >= 1e12) return NumberText(metres);
  // Counted in whole units of the last decimal, so that rounding up carries into the
  // kilometre (999.9996 -> K1+000) and no binary fraction shows up in the digits.
  int64_t unit = 1;
  for (int i = 0; i < max; ++i) unit *= 10;
  const double rounded = RoundDecimal(std::abs(metres), max);
  const auto units = static_cast<int64_t>(std::llround(rounded * static_cast<double>(unit)));
  const int64_t per_km = 1000 * unit;
  const int64_t km = units / per_km;
  const int64_t within = units % per_km;

  std::string text = (metres < 0 && units != 0) ? "-K" : "K";
  text += std::to_string(km);
  text += '+';
  std::string metre_digits = std::to_string(within / unit);
  text.append(3 - metre_digits.size(), '0');
  text += metre_digits;
  std::string fraction = max == 0 ? "" : std::to_string(within % unit);
  fraction.insert(0, static_cast<size_t>(max) - fraction.size(), '0');
  while (static_cast<int>(fraction.size()) > min && fraction.ends_with('0')) fraction.pop_back();
  if (!fraction.empty()) text += '.' + fraction;
  return text;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The digits at the start of `text`, taken off it.
std::string_view TakeDigits(std::string_view& text) {
  size_t n = 0;
  while (n < text.size() && IsDigit(text[n])) ++n;
  const std::string_view digits = text.substr(0, n);
  text.remove_prefix(n);
  return digits;
}

}  // namespace

std::optional<double> ParseStationText(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  size_t letters = 0;
  while (letters < text.size() && IsLetter(text[letters])) ++letters;
  if (letters == 0 || letters > 3) return std::nullopt;
  text.remove_prefix(letters);
  const std::string_view km = TakeDigits(text);
  if (km.empty() || km.size() > 9 || text.empty() || text.front() != '+') return std::nullopt;
  text.remove_prefix(1);
  const std::string_view metres = TakeDigits(text);
  if (metres.empty()) return std::nullopt;
  std::string_view fraction;
  if (!text.empty() && text.front() == '.') {
    text.remove_prefix(1);
    fraction = TakeDigits(text);
    if (fraction.empty()) return std::nullopt;
  }
  if (!text.empty()) return std::nullopt;
  std::string number(metres);
  if (!fraction.empty()) number += "." + std::string(fraction);
  const std::optional<double> within = ParseTypedNumber(number);
  if (!within) return std::nullopt;
  int64_t kilometres = 0;
  std::from_chars(km.data(), km.data() + km.size(), kilometres);
  const double value = static_cast<double>(kilometres) * 1000 + *within;
  return negative ? -value : value;
}

}  // namespace lumbrel::host
