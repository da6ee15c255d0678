#include "host/number_format.h"

#include <cmath>
#include <string>
#include <vector>

#include "host/ascii.h"
#include "host/number_text.h"

namespace lumbrel::host {
namespace {

// One piece of a format section, as the spreadsheet reads a custom number format.
struct Token {
  enum class Kind { Literal, Digit, Point, Percent, Exponent, Text, General };
  Kind kind;
  std::string text;  // Literal: what it shows; Digit: "0", "#" or "?"; Exponent: "+" or "-"
};

struct Section {
  std::vector<Token> tokens;
  bool grouping = false;   // a "," between integer digit placeholders
  int scale_thousands = 0;  // each "," right after the last integer placeholder divides by 1000
  bool has_condition = false;
  bool unsupported = false;  // dates, times, fractions: shown in the general form
  int percent = 0;
};

bool IsDateOrTimeCode(char c) {
  switch (c) {
    case 'y': case 'Y': case 'm': case 'M': case 'd': case 'D':
    case 'h': case 'H': case 's': case 'S': return true;
    default: return false;
  }
}

bool StartsWithGeneral(std::string_view format, size_t i) {
  return EqualsIgnoringAsciiCase(format.substr(i, 7), "general");
}

// Splits at ";" outside quotes, brackets and escapes, and reads each section's tokens.
std::vector<Section> ParseFormat(std::string_view format) {
  std::vector<Section> sections(1);
  auto literal = [&](std::string text) {
    auto& tokens = sections.back().tokens;
    if (!tokens.empty() && tokens.back().kind == Token::Kind::Literal) {
      tokens.back().text += text;
    } else {
      tokens.push_back({Token::Kind::Literal, std::move(text)});
    }
  };
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    Section& s = sections.back();
    switch (c) {
      case ';': sections.emplace_back(); break;
      case '"': {
        const size_t end = format.find('"', i + 1);
        literal(std::string(format.substr(i + 1, (end == std::string_view::npos ? format.size() : end) - i - 1)));
        i = end == std::string_view::npos ? format.size() : end;
        break;
      }
      case '\\':
        if (i + 1 < format.size()) literal(std::string(1, format[++i]));
        break;
      case '_':  // the width of the next character: a space
        literal(" ");
        ++i;
        break;
      case '*':  // fill with the next character: nothing at a fixed width
        ++i;
        break;
      case '[': {
        const size_t end = format.find(']', i + 1);
        const std::string_view inside = format.substr(i + 1, (end == std::string_view::npos ? format.size() : end) - i - 1);
        if (!inside.empty() && inside[0] == '$') {
          // [$€-407]: a currency text and a locale; the text shows.
          const size_t dash = inside.find('-');
          literal(std::string(inside.substr(1, dash == std::string_view::npos ? std::string_view::npos : dash - 1)));
        } else if (!inside.empty() && (inside[0] == '<' || inside[0] == '>' || inside[0] == '=')) {
          s.has_condition = true;
        } else if (!inside.empty() && IsDateOrTimeCode(inside[0])) {
          s.unsupported = true;  // elapsed time, [h]:mm
        }
        // Colours ([Red], [Color10]) change nothing in the text.
        i = end == std::string_view::npos ? format.size() : end;
        break;
      }
      case '0': case '#': case '?': s.tokens.push_back({Token::Kind::Digit, std::string(1, c)}); break;
      case '.': s.tokens.push_back({Token::Kind::Point, ""}); break;
      case '%':
        s.tokens.push_back({Token::Kind::Percent, "%"});
        ++s.percent;
        break;
      case ',': {
        // Between two digit placeholders it groups thousands; after the last one it scales.
        const bool after_digit = !s.tokens.empty() && s.tokens.back().kind == Token::Kind::Digit;
        size_t j = i + 1;
        while (j < format.size() && format[j] == ',') ++j;
        const bool before_digit = j < format.size() && (format[j] == '0' || format[j] == '#' || format[j] == '?');
        if (after_digit && before_digit) {
          s.grouping = true;
        } else if (after_digit) {
          s.scale_thousands += static_cast<int>(j - i);
        } else {
          literal(std::string(j - i, ','));
        }
        i = j - 1;
        break;
      }
      case 'E': case 'e':
        if (i + 1 < format.size() && (format[i + 1] == '+' || format[i + 1] == '-')) {
          s.tokens.push_back({Token::Kind::Exponent, std::string(1, format[i + 1])});
          ++i;
        } else {
          literal(std::string(1, c));
        }
        break;
      case '@': s.tokens.push_back({Token::Kind::Text, ""}); break;
      case '/': s.unsupported = true; break;  // fractions
      default:
        if (StartsWithGeneral(format, i)) {
          s.tokens.push_back({Token::Kind::General, ""});
          i += 6;
        } else if (IsDateOrTimeCode(c) || ((c == 'A' || c == 'a') && format.substr(i, 5).size() == 5 &&
                                           (format.substr(i, 5) == "AM/PM" || format.substr(i, 5) == "am/pm"))) {
          s.unsupported = true;
        } else {
          literal(std::string(1, c));
        }
    }
  }
  return sections;
}

bool HasDigits(const Section& s) {
  for (const Token& t : s.tokens) {
    if (t.kind == Token::Kind::Digit) return true;
  }
  return false;
}

// Digits of a non-negative number with `decimals` fraction digits, rounded as the spreadsheet
// rounds: the integer digits ("0" for none) and the fraction digits.
void SplitDigits(double number, int decimals, std::string& integer, std::string& fraction) {
  const std::string fixed = FixedText(number, decimals, DigitGrouping::None);
  const size_t point = fixed.find('.');
  integer = fixed.substr(0, point);
  fraction = point == std::string::npos ? "" : fixed.substr(point + 1);
}

// Renders `number` (already made non-negative where the section shows its own sign) with the
// section's placeholders and literals.
std::string RenderNumber(const Section& s, double number, bool minus) {
  const std::vector<Token>& tokens = s.tokens;
  size_t point = tokens.size();
  size_t exponent = tokens.size();
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind == Token::Kind::Point && point == tokens.size() && exponent == tokens.size()) point = i;
    if (tokens[i].kind == Token::Kind::Exponent && exponent == tokens.size()) exponent = i;
  }
  const size_t mantissa_end = exponent;
  int integer_places = 0;
  int decimal_places = 0;
  int exponent_places = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind != Token::Kind::Digit) continue;
    if (i < point && i < mantissa_end) ++integer_places;
    else if (i < mantissa_end) ++decimal_places;
    else ++exponent_places;
  }

  for (int k = 0; k < s.percent; ++k) number *= 100;
  for (int k = 0; k < s.scale_thousands; ++k) number /= 1000;

  int exponent_value = 0;
  if (exponent < tokens.size() && number != 0) {
    // The mantissa keeps as many integer digits as there are integer placeholders (at least one).
    const int keep = integer_places > 0 ? integer_places : 1;
    exponent_value = static_cast<int>(std::floor(std::log10(number))) - (keep - 1);
    number /= std::pow(10.0, exponent_value);
    // Rounding may carry into another digit: 9.99 -> 10.0.
    std::string i_digits, f_digits;
    SplitDigits(number, decimal_places, i_digits, f_digits);
    if (static_cast<int>(i_digits.size()) > keep) {
      ++exponent_value;
      number /= 10;
    }
  }

  std::string integer, fraction;
  SplitDigits(number, decimal_places, integer, fraction);
  if (integer == "0") integer.clear();  // placeholders decide whether a lone zero shows

  // Integer placeholders take the digits from the right; digits beyond them stand at the first.
  std::string integer_text;
  {
    size_t next = integer.size();  // digits integer[0, next) are still to place
    int placed = 0;
    int seen = 0;
    for (size_t i = std::min(point, mantissa_end); i-- > 0;) {
      const Token& t = tokens[i];
      if (t.kind != Token::Kind::Digit) {
        if (t.kind == Token::Kind::Literal) integer_text.insert(0, t.text);
        else if (t.kind == Token::Kind::Percent) integer_text.insert(0, "%");
        continue;
      }
      ++seen;
      const bool first_placeholder = seen == integer_places;
      auto place = [&](char digit) {
        if (s.grouping && placed > 0 && placed % 3 == 0) integer_text.insert(0, ",");
        integer_text.insert(integer_text.begin(), digit);
        ++placed;
      };
      if (next > 0) {
        place(integer[--next]);
        if (first_placeholder) {
          while (next > 0) place(integer[--next]);
        }
      } else if (t.text == "0") {
        place('0');
      } else if (t.text == "?") {
        integer_text.insert(0, " ");
      }
    }
    // A format with no integer placeholder (".00") still shows the integer digits.
    if (next > 0) integer_text += integer.substr(0, next);
  }

  std::string text = integer_text;
  if (point < mantissa_end) {
    text += '.';
    // The optional placeholders drop the trailing zeros the required ones do not hold.
    int last_required = -1;
    int k = 0;
    for (size_t i = point + 1; i < mantissa_end; ++i) {
      if (tokens[i].kind == Token::Kind::Digit) {
        if (tokens[i].text == "0") last_required = k;
        ++k;
      }
    }
    size_t used = fraction.size();
    while (used > 0 && static_cast<int>(used) - 1 > last_required && fraction[used - 1] == '0') --used;
    k = 0;
    for (size_t i = point + 1; i < mantissa_end; ++i) {
      const Token& t = tokens[i];
      if (t.kind == Token::Kind::Digit) {
        if (static_cast<size_t>(k) < used) text += fraction[static_cast<size_t>(k)];
        else if (t.text == "?") text += ' ';
        ++k;
      } else if (t.kind == Token::Kind::Literal || t.kind == Token::Kind::Percent) {
        text += t.text;
      }
    }
  }
  if (exponent < tokens.size()) {
    text += 'E';
    if (exponent_value < 0) text += '-';
    else if (tokens[exponent].text == "+") text += '+';
    std::string digits = std::to_string(std::abs(exponent_value));
    while (static_cast<int>(digits.size()) < exponent_places) digits.insert(digits.begin(), '0');
    // Literals after the exponent's digits still show.
    std::string tail;
    for (size_t i = exponent + 1; i < tokens.size(); ++i) {
      if (tokens[i].kind == Token::Kind::Literal || tokens[i].kind == Token::Kind::Percent) tail += tokens[i].text;
    }
    text += digits + tail;
  }

  // A value that rounds to zero shows no minus sign.
  bool zero = integer.empty();
  for (char c : fraction) zero = zero && c == '0';
  if (minus && !zero) text.insert(text.begin(), '-');
  return text;
}

std::string RenderLiterals(const Section& s, std::string_view text_value) {
  std::string out;
  for (const Token& t : s.tokens) {
    if (t.kind == Token::Kind::Literal || t.kind == Token::Kind::Percent) out += t.text;
    if (t.kind == Token::Kind::Text) out += text_value;
  }
  return out;
}

std::string FormatNumber(double number, std::string_view number_format) {
  if (number_format.empty() || number_format == "@" ||
      (number_format.size() == 7 && StartsWithGeneral(number_format, 0))) {
    return NumberText(number);
  }
  const std::vector<Section> sections = ParseFormat(number_format);
  for (const Section& s : sections) {
    if (s.has_condition || s.unsupported) return NumberText(number);
  }
  // One section serves every number; two split at the sign; a third takes zero.
  const Section* section = &sections[0];
  bool own_sign = false;
  if (sections.size() >= 2 && number < 0) {
    section = &sections[1];
    own_sign = true;
  } else if (sections.size() >= 3 && number == 0) {
    section = &sections[2];
  }
  const bool minus = number < 0 && !own_sign;
  const double magnitude = std::fabs(number);
  bool general = false;
  for (const Token& t : section->tokens) general = general || t.kind == Token::Kind::General;
  if (general) {
    std::string out;
    const std::string digits = NumberText(own_sign ? magnitude : number);
    for (const Token& t : section->tokens) {
      if (t.kind == Token::Kind::General) out += digits;
      else if (t.kind == Token::Kind::Literal || t.kind == Token::Kind::Percent) out += t.text;
    }
    return out;
  }
  if (!HasDigits(*section)) {
    std::string out = RenderLiterals(*section, "");
    return minus ? "-" + out : out;
  }
  return RenderNumber(*section, magnitude, minus);
}

}  // namespace

std::string FormatValue(const Value& value, std::string_view number_format) {
  switch (value.kind()) {
    case ValueKind::Empty: return "";
    case ValueKind::Number: return FormatNumber(value.Number(), number_format);
    case ValueKind::Text: {
      // A fourth section, or a single one with "@", shapes texts.
      if (number_format.empty() || number_format == "@" ||
          (number_format.size() == 7 && StartsWithGeneral(number_format, 0))) {
        return value.Text();
      }
      const std::vector<Section> sections = ParseFormat(number_format);
      const Section* text_section = nullptr;
      if (sections.size() >= 4) text_section = &sections[3];
      else if (sections.size() == 1 && !HasDigits(sections[0])) {
        for (const Token& t : sections[0].tokens) {
          if (t.kind == Token::Kind::Text) text_section = &sections[0];
        }
      }
      return text_section != nullptr ? RenderLiterals(*text_section, value.Text()) : value.Text();
    }
    case ValueKind::Logical: return value.Logical() ? "TRUE" : "FALSE";
    case ValueKind::Error: return std::string(ErrorText(value.Error()));
  }
  return "";
}

}  // namespace lumbrel::host
