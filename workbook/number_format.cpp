#include "workbook/number_format.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/ascii.h"
#include "workbook/number_format_dates.h"
#include "host/number_text.h"
#include "host/typed_number.h"

namespace lumbrel::workbook {
namespace {

// One piece of a format section, as the spreadsheet reads a custom number format.
struct Token {
  enum class Kind { Literal, Digit, Point, Percent, Exponent, Text, General, Slash };
  Kind kind;
  std::string text;  // Literal: what it shows; Digit: "0", "#" or "?"; Exponent: "+" or "-"
};

// [<100], [>=1000], [=0], [<>5]: the numbers a section is for.
struct Condition {
  enum class Op { Less, LessEqual, Greater, GreaterEqual, Equal, NotEqual };
  Op op;
  double value;
  bool Holds(double x) const {
    switch (op) {
      case Op::Less: return x < value;
      case Op::LessEqual: return x <= value;
      case Op::Greater: return x > value;
      case Op::GreaterEqual: return x >= value;
      case Op::Equal: return x == value;
      case Op::NotEqual: return x != value;
    }
    return false;
  }
};

struct Section {
  std::string_view text;  // as written, for the date and time renderer
  std::vector<Token> tokens;
  bool grouping = false;   // a "," between integer digit placeholders
  int scale_thousands = 0;  // each "," right after the last integer placeholder divides by 1000
  std::optional<Condition> condition;
  int percent = 0;
};

bool StartsWithGeneral(std::string_view format, size_t i) {
  return host::StartsWithIgnoringAsciiCase(format.substr(i), "general");
}

std::optional<Condition> ReadCondition(std::string_view inside) {
  struct OpText {
    std::string_view text;
    Condition::Op op;
  };
  // Two-character operators first.
  constexpr OpText kOps[] = {{"<=", Condition::Op::LessEqual}, {">=", Condition::Op::GreaterEqual},
                             {"<>", Condition::Op::NotEqual},  {"<", Condition::Op::Less},
                             {">", Condition::Op::Greater},    {"=", Condition::Op::Equal}};
  for (const OpText& o : kOps) {
    if (inside.substr(0, o.text.size()) != o.text) continue;
    const auto value = host::ParseTypedNumber(inside.substr(o.text.size()));
    if (!value) return std::nullopt;
    return Condition{o.op, *value};
  }
  return std::nullopt;
}

// The sections of a format, split at ";" outside quotes, brackets and escapes.
std::vector<std::string_view> SplitSections(std::string_view format) {
  std::vector<std::string_view> parts;
  size_t begin = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c == '"') {
      const size_t end = format.find('"', i + 1);
      i = end == std::string_view::npos ? format.size() : end;
    } else if (c == '[') {
      const size_t end = format.find(']', i + 1);
      i = end == std::string_view::npos ? format.size() : end;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;
    } else if (c == ';') {
      parts.push_back(format.substr(begin, i - begin));
      begin = i + 1;
    }
  }
  parts.push_back(format.substr(std::min(begin, format.size())));
  return parts;
}

// Reads one section's tokens, as the spreadsheet reads a custom number format.
Section ParseSection(std::string_view format) {
  Section s;
  s.text = format;
  auto literal = [&](std::string text) {
    if (!s.tokens.empty() && s.tokens.back().kind == Token::Kind::Literal) {
      s.tokens.back().text += text;
    } else {
      s.tokens.push_back({Token::Kind::Literal, std::move(text)});
    }
  };
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    switch (c) {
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
        } else if (auto condition = ReadCondition(inside)) {
          s.condition = condition;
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
      case '/': s.tokens.push_back({Token::Kind::Slash, "/"}); break;
      default:
        if (StartsWithGeneral(format, i)) {
          s.tokens.push_back({Token::Kind::General, ""});
          i += 6;
        } else {
          literal(std::string(1, c));
        }
    }
  }
  return s;
}

std::vector<Section> ParseFormat(std::string_view format) {
  std::vector<Section> sections;
  for (std::string_view part : SplitSections(format)) sections.push_back(ParseSection(part));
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
  const std::string fixed = host::FixedText(number, decimals, host::DigitGrouping::None);
  const size_t point = fixed.find('.');
  integer = fixed.substr(0, point);
  fraction = point == std::string::npos ? "" : fixed.substr(point + 1);
}

// Where a number section's parts stand among its tokens, and how many digit placeholders each
// part has.
struct NumberLayout {
  size_t point = 0;     // the decimal point's token; tokens.size() when there is none
  size_t exponent = 0;  // the exponent's token ("E+"); tokens.size() when there is none
  int integer_places = 0;
  int decimal_places = 0;
  int exponent_places = 0;
};

NumberLayout LayoutOf(const std::vector<Token>& tokens) {
  NumberLayout layout;
  layout.point = tokens.size();
  layout.exponent = tokens.size();
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind == Token::Kind::Point && layout.point == tokens.size() && layout.exponent == tokens.size()) {
      layout.point = i;
    }
    if (tokens[i].kind == Token::Kind::Exponent && layout.exponent == tokens.size()) layout.exponent = i;
  }
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind != Token::Kind::Digit) continue;
    if (i < layout.point && i < layout.exponent) ++layout.integer_places;
    else if (i < layout.exponent) ++layout.decimal_places;
    else ++layout.exponent_places;
  }
  return layout;
}

// For a section with an exponent: the exponent `number` is shown with, `number` made its
// mantissa. The mantissa keeps as many integer digits as there are integer placeholders (at
// least one). Optional placeholders in front ("##0.0E+0") make it engineering: the exponent is a
// multiple of their number and the mantissa has one to that many digits.
int ToMantissa(const std::vector<Token>& tokens, const NumberLayout& layout, double& number) {
  const int keep = layout.integer_places > 0 ? layout.integer_places : 1;
  size_t first_integer = 0;
  while (first_integer < tokens.size() && tokens[first_integer].kind != Token::Kind::Digit) ++first_integer;
  const bool engineering = keep > 1 && first_integer < layout.point && tokens[first_integer].text != "0";
  const int magnitude_exponent = static_cast<int>(std::floor(std::log10(number)));
  auto floor_div = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
  int exponent_value = engineering ? floor_div(magnitude_exponent, keep) * keep : magnitude_exponent - (keep - 1);
  const double unscaled = number;
  number = unscaled / std::pow(10.0, exponent_value);
  // Rounding may carry into another digit: 9.99 -> 10.0.
  std::string i_digits, f_digits;
  SplitDigits(number, layout.decimal_places, i_digits, f_digits);
  if (static_cast<int>(i_digits.size()) > keep) {
    exponent_value += engineering ? keep : 1;
    number = unscaled / std::pow(10.0, exponent_value);
  }
  return exponent_value;
}

// The integer digits in the integer placeholders, which take them from the right; digits beyond
// them stand at the first. The literals among them show where they stand.
std::string IntegerText(const Section& s, const NumberLayout& layout, const std::string& integer) {
  const std::vector<Token>& tokens = s.tokens;
  std::string integer_text;
  size_t next = integer.size();  // digits integer[0, next) are still to place
  int placed = 0;
  int seen = 0;
  for (size_t i = std::min(layout.point, layout.exponent); i-- > 0;) {
    const Token& t = tokens[i];
    if (t.kind != Token::Kind::Digit) {
      if (t.kind == Token::Kind::Literal) integer_text.insert(0, t.text);
      else if (t.kind == Token::Kind::Percent) integer_text.insert(integer_text.begin(), '%');
      continue;
    }
    ++seen;
    const bool first_placeholder = seen == layout.integer_places;
    auto place = [&](char digit) {
      if (s.grouping && placed > 0 && placed % 3 == 0) integer_text.insert(integer_text.begin(), ',');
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
      integer_text.insert(integer_text.begin(), ' ');
    }
  }
  // A format with no integer placeholder (".00") still shows the integer digits.
  if (next > 0) integer_text += integer.substr(0, next);
  return integer_text;
}

// The decimal point and the fraction digits in their placeholders, with the literals among
// them; the optional placeholders drop the trailing zeros the required ones do not hold.
std::string FractionText(const std::vector<Token>& tokens, const NumberLayout& layout, const std::string& fraction) {
  std::string text = ".";
  int last_required = -1;
  int k = 0;
  for (size_t i = layout.point + 1; i < layout.exponent; ++i) {
    if (tokens[i].kind == Token::Kind::Digit) {
      if (tokens[i].text == "0") last_required = k;
      ++k;
    }
  }
  size_t used = fraction.size();
  while (used > 0 && static_cast<int>(used) - 1 > last_required && fraction[used - 1] == '0') --used;
  k = 0;
  for (size_t i = layout.point + 1; i < layout.exponent; ++i) {
    const Token& t = tokens[i];
    if (t.kind == Token::Kind::Digit) {
      if (static_cast<size_t>(k) < used) text += fraction[static_cast<size_t>(k)];
      else if (t.text == "?") text += ' ';
      ++k;
    } else if (t.kind == Token::Kind::Literal || t.kind == Token::Kind::Percent) {
      text += t.text;
    }
  }
  return text;
}

// "E", the exponent's sign and its digits in at least as many as it has placeholders, then the
// literals after them.
std::string ExponentText(const std::vector<Token>& tokens, const NumberLayout& layout, int exponent_value) {
  std::string text = "E";
  if (exponent_value < 0) text += '-';
  else if (tokens[layout.exponent].text == "+") text += '+';
  std::string digits = std::to_string(std::abs(exponent_value));
  while (static_cast<int>(digits.size()) < layout.exponent_places) digits.insert(digits.begin(), '0');
  std::string tail;
  for (size_t i = layout.exponent + 1; i < tokens.size(); ++i) {
    if (tokens[i].kind == Token::Kind::Literal || tokens[i].kind == Token::Kind::Percent) tail += tokens[i].text;
  }
  return text + digits + tail;
}

// Renders `number` (already made non-negative where the section shows its own sign) with the
// section's placeholders and literals.
std::string RenderNumber(const Section& s, double number, bool minus) {
  const std::vector<Token>& tokens = s.tokens;
  const NumberLayout layout = LayoutOf(tokens);
  for (int k = 0; k < s.percent; ++k) number *= 100;
  for (int k = 0; k < s.scale_thousands; ++k) number /= 1000;
  const bool has_exponent = layout.exponent < tokens.size();
  const int exponent_value = has_exponent && number != 0 ? ToMantissa(tokens, layout, number) : 0;

  std::string integer, fraction;
  SplitDigits(number, layout.decimal_places, integer, fraction);
  if (integer == "0") integer.clear();  // placeholders decide whether a lone zero shows

  std::string text = IntegerText(s, layout, integer);
  if (layout.point < layout.exponent) text += FractionText(tokens, layout, fraction);
  if (has_exponent) text += ExponentText(tokens, layout, exponent_value);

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

// Where a fraction section's parts stand: the numerator's placeholders before the slash, an
// integer part before them ("# ?/?"), the denominator's placeholders or the digits of a fixed
// one ("?/8", "?/100"), and the literals after it.
struct FractionLayout {
  size_t slash = 0;
  size_t numerator_begin = 0;
  bool mixed = false;  // an integer part before the numerator
  std::string denominator_places;
  int64_t fixed = 0;  // a fixed denominator; 0: the nearest fraction's
  std::string tail;
};

FractionLayout FractionLayoutOf(const std::vector<Token>& tokens) {
  FractionLayout f;
  while (tokens[f.slash].kind != Token::Kind::Slash) ++f.slash;
  f.numerator_begin = f.slash;
  while (f.numerator_begin > 0 && tokens[f.numerator_begin - 1].kind == Token::Kind::Digit) --f.numerator_begin;
  for (size_t i = 0; i < f.numerator_begin; ++i) f.mixed = f.mixed || tokens[i].kind == Token::Kind::Digit;

  // The denominator: placeholders, or the digits of a fixed one; literals after it follow.
  size_t i = f.slash + 1;
  while (i < tokens.size() && tokens[i].kind == Token::Kind::Digit) f.denominator_places += tokens[i++].text;
  if (f.denominator_places.empty() && i < tokens.size() && tokens[i].kind == Token::Kind::Literal &&
      tokens[i].text[0] >= '1' && tokens[i].text[0] <= '9') {
    // "?/100" reads as a literal 1 and two zero placeholders.
    while (i < tokens.size()) {
      if (tokens[i].kind == Token::Kind::Digit && tokens[i].text == "0") {
        f.denominator_places += '0';
        ++i;
        continue;
      }
      if (tokens[i].kind != Token::Kind::Literal) break;
      const std::string& t = tokens[i].text;
      size_t d = 0;
      while (d < t.size() && t[d] >= '0' && t[d] <= '9') ++d;
      f.denominator_places += t.substr(0, d);
      ++i;
      if (d < t.size()) {
        f.tail = t.substr(d);
        break;
      }
    }
    for (char digit : f.denominator_places.substr(0, 5)) f.fixed = f.fixed * 10 + (digit - '0');
  }
  for (; i < tokens.size(); ++i) {
    if (tokens[i].kind == Token::Kind::Literal || tokens[i].kind == Token::Kind::Percent) f.tail += tokens[i].text;
  }
  return f;
}

// The fraction `part` (0 <= part < 1 for a mixed one) is shown as: over the fixed denominator,
// or the nearest fraction with a denominator of at most as many digits as placeholders, on a
// tie the smaller denominator.
std::pair<int64_t, int64_t> NearestFraction(double part, const FractionLayout& f) {
  if (f.fixed > 0) return {std::llround(part * static_cast<double>(f.fixed)), f.fixed};
  int64_t best_n = 0, best_d = 1;
  int64_t largest = 1;
  for (size_t k = 0; k < f.denominator_places.size() && k < 4; ++k) largest *= 10;
  largest -= 1;
  double best_error = 2;
  for (int64_t d = 1; d <= std::max<int64_t>(largest, 1); ++d) {
    const int64_t n = std::llround(part * static_cast<double>(d));
    const double error = std::fabs(part - static_cast<double>(n) / static_cast<double>(d));
    if (error < best_error) {
      best_error = error;
      best_n = n;
      best_d = d;
    }
  }
  return {best_n, best_d};
}

// The numerator and the denominator in their placeholders: the numerator's pad on the left, the
// denominator's on the right ("?" with a blank, "0" with a zero).
std::string FractionDigits(const std::string& numerator_places, const FractionLayout& f, int64_t numerator,
                           int64_t denominator) {
  std::string n = std::to_string(numerator);
  for (size_t k = n.size(); k < numerator_places.size(); ++k) {
    const char place = numerator_places[numerator_places.size() - 1 - k];
    if (place == '?') n.insert(n.begin(), ' ');
    else if (place == '0') n.insert(n.begin(), '0');
  }
  std::string d = std::to_string(denominator);
  if (f.fixed == 0) {
    for (size_t k = d.size(); k < f.denominator_places.size(); ++k) {
      if (f.denominator_places[k] == '?') d += ' ';
      else if (f.denominator_places[k] == '0') d.insert(d.begin(), '0');
    }
  }
  return n + "/" + d;
}

// A fraction: "# ?/?" shows 1.5 as "1 1/2", "?/?" as "3/2", "# ??/??" takes denominators up to
// 99, "# ?/8" eighths. The numerator's placeholders pad on the left, the denominator's on the
// right; a fraction of 0 leaves blanks in its place.
std::string RenderFraction(const Section& s, double number, bool minus) {
  const std::vector<Token>& tokens = s.tokens;
  const FractionLayout f = FractionLayoutOf(tokens);
  for (int k = 0; k < s.percent; ++k) number *= 100;

  const double whole_part = f.mixed ? std::floor(number) : 0;
  auto [best_n, best_d] = NearestFraction(number - whole_part, f);
  double whole = whole_part;
  if (f.mixed && best_n == best_d && f.fixed == 0) {
    whole += 1;
    best_n = 0;
  }

  // The integer part through the number renderer, its literals included; 0 shows as "0" when
  // there is no fraction either.
  std::string text;
  if (f.mixed) {
    Section integer;
    integer.grouping = s.grouping;
    integer.tokens.assign(tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(f.numerator_begin));
    if (whole == 0 && best_n == 0) {
      for (size_t k = integer.tokens.size(); k-- > 0;) {
        if (integer.tokens[k].kind == Token::Kind::Digit) {
          integer.tokens[k].text = "0";
          break;
        }
      }
    }
    text = RenderNumber(integer, whole, false);
  } else {
    for (size_t k = 0; k < f.numerator_begin; ++k) {
      if (tokens[k].kind == Token::Kind::Literal || tokens[k].kind == Token::Kind::Percent) text += tokens[k].text;
    }
  }
  std::string numerator_places;
  for (size_t k = f.numerator_begin; k < f.slash; ++k) numerator_places += tokens[k].text;
  if (best_n == 0 && (f.mixed || f.fixed == 0)) {
    if (!f.mixed) text += "0";
    text += std::string(numerator_places.size() + 1 + f.denominator_places.size(), ' ');
  } else {
    text += FractionDigits(numerator_places, f, best_n, best_d);
  }
  text += f.tail;
  if (minus && (whole != 0 || best_n != 0)) text.insert(text.begin(), '-');
  return text;
}

bool IsFraction(const Section& s) {
  bool slash = false, digit_before = false;
  for (const Token& t : s.tokens) {
    if (t.kind == Token::Kind::Slash) slash = true;
    if (t.kind == Token::Kind::Digit && !slash) digit_before = true;
  }
  return slash && digit_before;
}

// The section a number shows with. Without conditions one section serves every number, two
// split at the sign and a third takes zero; the second and third show no sign of their own.
// With conditions the first section whose condition holds serves, else the next one without a
// condition, and every one shows the number's minus sign. nullptr when no section fits.
const Section* ChooseSection(const std::vector<Section>& sections, double number, bool& own_sign, bool& conditional) {
  own_sign = false;
  const size_t numeric = std::min<size_t>(sections.size(), 3);
  conditional = sections[0].condition || (numeric > 1 && sections[1].condition);
  if (conditional) {
    for (size_t k = 0; k < numeric; ++k) {
      const Section& s = sections[k];
      if (!s.condition || s.condition->Holds(number)) return &s;
    }
    return nullptr;
  }
  if (sections.size() >= 2 && number < 0) {
    own_sign = true;
    return &sections[1];
  }
  if (sections.size() >= 3 && number == 0) return &sections[2];
  return &sections[0];
}

std::string FormatNumber(double number, std::string_view number_format) {
  if (number_format.empty() || number_format == "@" ||
      (number_format.size() == 7 && StartsWithGeneral(number_format, 0))) {
    return host::NumberText(number);
  }
  const std::vector<Section> sections = ParseFormat(number_format);
  bool own_sign = false, conditional = false;
  const Section* section = ChooseSection(sections, number, own_sign, conditional);
  if (section == nullptr) return host::NumberText(number);
  const bool minus = number < 0 && !own_sign;
  const double magnitude = std::fabs(number);
  if (auto shown = FormatDateTime(own_sign ? magnitude : number, section->text)) return *std::move(shown);
  bool general = false;
  for (const Token& t : section->tokens) general = general || t.kind == Token::Kind::General;
  if (general) {
    std::string out;
    const std::string digits = host::NumberText(own_sign ? magnitude : number);
    for (const Token& t : section->tokens) {
      if (t.kind == Token::Kind::General) out += digits;
      else if (t.kind == Token::Kind::Literal || t.kind == Token::Kind::Percent) out += t.text;
    }
    return out;
  }
  if (!HasDigits(*section)) {
    // Literals alone show no digits. A single section still puts the minus sign before them
    // ("pos" shows -5 as -pos); a section chosen by its condition is the text for the numbers
    // it names and shows no sign ([<0]"neg";"pos" shows -5 as neg).
    std::string out = RenderLiterals(*section, "");
    return minus && !conditional ? "-" + out : out;
  }
  if (IsFraction(*section)) return RenderFraction(*section, magnitude, minus);
  return RenderNumber(*section, magnitude, minus);
}

}  // namespace

std::string FormatValue(const host::Value& value, std::string_view number_format) {
  switch (value.kind()) {
    case host::ValueKind::Empty: return "";
    case host::ValueKind::Number: return FormatNumber(value.Number(), number_format);
    case host::ValueKind::Text: {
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
    case host::ValueKind::Logical: return value.Logical() ? "TRUE" : "FALSE";
    case host::ValueKind::Error: return std::string(host::ErrorText(value.Error()));
  }
  return "";
}

}  // namespace lumbrel::workbook
