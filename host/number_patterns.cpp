#include "host/number_patterns.h"

#include <string>

#include "host/number_text.h"

namespace lumbrel::host {

// The host's fixed-point text already rounds on the 15-digit decimal value and drops the sign
// of a value that rounds to zero; the patterns only choose how many decimals stay.
std::string FormatThreeDecimals(double value) { return FixedText(value, 3, DigitGrouping::None); }

std::string FormatUpToThreeDecimals(double value) {
  std::string text = FixedText(value, 3, DigitGrouping::None);
  const size_t point = text.find('.');
  if (point == std::string::npos) return text;  // "#NUM!" for a value that is not finite
  const size_t last = text.find_last_not_of('0');
  // The point stays even when no decimal does: 1 gives "1.".
  text.resize(last < point ? point + 1 : last + 1);
  return text;
}

}  // namespace lumbrel::host
