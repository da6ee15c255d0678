#include "workbook/number_format_dates.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "host/ascii.h"
#include "host/date_serial.h"

namespace lumbrel::workbook {
namespace {

constexpr std::string_view kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
constexpr std::string_view kWeekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

bool IsCode(char c) {
  switch (host::AsciiLower(c)) {
    case 'y': case 'm': case 'd': case 'h': case 's': return true;
    default: return false;
  }
}

struct Piece {
  enum class Kind { Literal, Year, Month, MonthName, Day, DayName, Hour, Minute, Second, Fraction, AmPm,
                    ElapsedHours, ElapsedMinutes, ElapsedSeconds };
  Kind kind;
  int width = 1;     // letters of the code, or digits of the fraction of a second
  std::string text;  // Literal; AmPm: the code as written ("AM/PM", "am/pm", "A/P", "a/p")
};

// Reads the section into pieces; "m" stays Month until the pass that decides minutes.
std::vector<Piece> ReadPieces(std::string_view s) {
  std::vector<Piece> pieces;
  auto literal = [&](std::string_view text) {
    if (!pieces.empty() && pieces.back().kind == Piece::Kind::Literal) pieces.back().text += text;
    else pieces.push_back({Piece::Kind::Literal, 1, std::string(text)});
  };
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"') {
      const size_t end = s.find('"', i + 1);
      literal(s.substr(i + 1, (end == std::string_view::npos ? s.size() : end) - i - 1));
      i = end == std::string_view::npos ? s.size() : end;
    } else if (c == '\\') {
      if (i + 1 < s.size()) literal(s.substr(++i, 1));
    } else if (c == '_') {
      literal(" ");
      ++i;
    } else if (c == '*') {
      ++i;
    } else if (c == '[') {
      const size_t end = s.find(']', i + 1);
      const std::string_view inside = s.substr(i + 1, (end == std::string_view::npos ? s.size() : end) - i - 1);
      // An elapsed [h], [mm] or [ss]; a colour such as [Magenta] or [Yellow] is none.
      bool elapsed = !inside.empty() && IsCode(inside[0]);
      for (char letter : inside) elapsed = elapsed && host::AsciiLower(letter) == host::AsciiLower(inside[0]);
      if (elapsed) {
        const char code = host::AsciiLower(inside[0]);
        const Piece::Kind kind = code == 'h'   ? Piece::Kind::ElapsedHours
                                 : code == 'm' ? Piece::Kind::ElapsedMinutes
                                               : Piece::Kind::ElapsedSeconds;
        pieces.push_back({kind, static_cast<int>(inside.size()), ""});
      } else if (!inside.empty() && inside[0] == '$') {
        const size_t dash = inside.find('-');
        literal(inside.substr(1, dash == std::string_view::npos ? std::string_view::npos : dash - 1));
      }
      // Colours and conditions change nothing in the text.
      i = end == std::string_view::npos ? s.size() : end;
    } else if (host::StartsWithIgnoringAsciiCase(s.substr(i), "AM/PM")) {
      pieces.push_back({Piece::Kind::AmPm, 1, std::string(s.substr(i, 5))});
      i += 4;
    } else if (host::StartsWithIgnoringAsciiCase(s.substr(i), "A/P")) {
      pieces.push_back({Piece::Kind::AmPm, 1, std::string(s.substr(i, 3))});
      i += 2;
    } else if (IsCode(c)) {
      size_t j = i;
      while (j < s.size() && host::AsciiLower(s[j]) == host::AsciiLower(c)) ++j;
      const int width = static_cast<int>(j - i);
      switch (host::AsciiLower(c)) {
        case 'y': pieces.push_back({Piece::Kind::Year, width, ""}); break;
        case 'm': pieces.push_back({width >= 3 ? Piece::Kind::MonthName : Piece::Kind::Month, width, ""}); break;
        case 'd': pieces.push_back({width >= 3 ? Piece::Kind::DayName : Piece::Kind::Day, width, ""}); break;
        case 'h': pieces.push_back({Piece::Kind::Hour, width, ""}); break;
        case 's': pieces.push_back({Piece::Kind::Second, width, ""}); break;
      }
      i = j - 1;
    } else if (c == '.' && i + 1 < s.size() && s[i + 1] == '0' && !pieces.empty() &&
               (pieces.back().kind == Piece::Kind::Second || pieces.back().kind == Piece::Kind::ElapsedSeconds)) {
      // Tenths, hundredths or thousandths of a second after the seconds.
      size_t j = i + 1;
      while (j < s.size() && s[j] == '0' && j - i <= 3) ++j;
      literal(".");
      pieces.push_back({Piece::Kind::Fraction, static_cast<int>(j - i - 1), ""});
      i = j - 1;
    } else {
      literal(s.substr(i, 1));
    }
  }
  // "m" and "mm" are minutes right after an hour or right before a second, literals between.
  for (size_t k = 0; k < pieces.size(); ++k) {
    if (pieces[k].kind != Piece::Kind::Month) continue;
    auto neighbour = [&](int step) -> const Piece* {
      for (auto j = static_cast<std::ptrdiff_t>(k) + step; j >= 0 && j < static_cast<std::ptrdiff_t>(pieces.size());
           j += step) {
        if (pieces[static_cast<size_t>(j)].kind != Piece::Kind::Literal) return &pieces[static_cast<size_t>(j)];
      }
      return nullptr;
    };
    const Piece* before = neighbour(-1);
    const Piece* after = neighbour(+1);
    if ((before && (before->kind == Piece::Kind::Hour || before->kind == Piece::Kind::ElapsedHours)) ||
        (after && (after->kind == Piece::Kind::Second || after->kind == Piece::Kind::ElapsedSeconds))) {
      pieces[k].kind = Piece::Kind::Minute;
    }
  }
  return pieces;
}

std::string Padded(int64_t number, int width) {
  std::string digits = std::to_string(number);
  while (static_cast<int>(digits.size()) < width) digits.insert(digits.begin(), '0');
  return digits;
}

}  // namespace

std::optional<std::string> FormatDateTime(double number, std::string_view section) {
  const std::vector<Piece> pieces = ReadPieces(section);
  if (std::all_of(pieces.begin(), pieces.end(), [](const Piece& p) { return p.kind == Piece::Kind::Literal; })) {
    return std::nullopt;
  }
  bool twelve_hour = false;
  bool time_shown = false;
  int fraction_digits = 0;
  for (const Piece& p : pieces) {
    switch (p.kind) {
      case Piece::Kind::AmPm: twelve_hour = true; break;
      case Piece::Kind::Fraction: fraction_digits = std::max(fraction_digits, p.width); break;
      case Piece::Kind::Hour:
      case Piece::Kind::Minute:
      case Piece::Kind::Second:
      case Piece::Kind::ElapsedHours:
      case Piece::Kind::ElapsedMinutes:
      case Piece::Kind::ElapsedSeconds: time_shown = true; break;
      case Piece::Kind::Literal:
      case Piece::Kind::Year:
      case Piece::Kind::Month:
      case Piece::Kind::MonthName:
      case Piece::Kind::Day:
      case Piece::Kind::DayName: break;
    }
  }
  if (!(number >= 0) || number >= host::kLastDateSerial + 1.0) return "########";
  // A time is rounded to the smallest unit shown (a second, or its tenths...), and a carry goes
  // on into the minutes, hours and days; a date alone takes the day the number falls on.
  int64_t unit_per_second = 1;
  for (int k = 0; k < fraction_digits; ++k) unit_per_second *= 10;
  const int64_t units_per_day = 86400 * unit_per_second;
  int64_t units = time_shown ? std::llround(number * static_cast<double>(units_per_day))
                             : static_cast<int64_t>(std::floor(number)) * units_per_day;
  const int64_t days = units / units_per_day;
  if (days > host::kLastDateSerial) return "########";
  const int64_t in_day = units % units_per_day;
  const int64_t seconds_in_day = in_day / unit_per_second;
  const int64_t fraction = in_day % unit_per_second;
  const int64_t hour = seconds_in_day / 3600, minute = seconds_in_day / 60 % 60, second = seconds_in_day % 60;
  const host::CalendarDay date = host::CalendarDayOf(static_cast<int32_t>(days));

  std::string out;
  for (const Piece& p : pieces) {
    switch (p.kind) {
      case Piece::Kind::Literal: out += p.text; break;
      case Piece::Kind::Year: out += p.width <= 2 ? Padded(date.year % 100, 2) : Padded(date.year, 4); break;
      case Piece::Kind::Month: out += Padded(date.month, p.width); break;
      case Piece::Kind::MonthName: {
        const std::string_view name = kMonths[date.month - 1];
        out += p.width == 3 ? name.substr(0, 3) : p.width == 5 ? name.substr(0, 1) : name;
        break;
      }
      case Piece::Kind::Day: out += Padded(date.day, p.width); break;
      case Piece::Kind::DayName: {
        const std::string_view name = kWeekdays[date.weekday];
        out += p.width == 3 ? name.substr(0, 3) : name;
        break;
      }
      case Piece::Kind::Hour: {
        int64_t h = hour;
        if (twelve_hour) h = h % 12 == 0 ? 12 : h % 12;
        out += Padded(h, std::min(p.width, 2));
        break;
      }
      case Piece::Kind::Minute: out += Padded(minute, std::min(p.width, 2)); break;
      case Piece::Kind::Second: out += Padded(second, std::min(p.width, 2)); break;
      case Piece::Kind::Fraction: {
        // The digits shown, of the rounded fraction of a second.
        const std::string digits = Padded(fraction, fraction_digits);
        out += digits.substr(0, static_cast<size_t>(p.width));
        break;
      }
      case Piece::Kind::AmPm: {
        const bool pm = hour >= 12;
        if (p.text.size() == 5) {
          const bool lower = p.text[0] == 'a' || p.text[0] == 'p';
          out += pm ? (lower ? "pm" : "PM") : (lower ? "am" : "AM");
        } else {
          out += pm ? p.text[2] : p.text[0];
        }
        break;
      }
      case Piece::Kind::ElapsedHours: out += Padded(days * 24 + hour, p.width); break;
      case Piece::Kind::ElapsedMinutes: out += Padded((days * 24 + hour) * 60 + minute, p.width); break;
      case Piece::Kind::ElapsedSeconds: out += Padded(((days * 24 + hour) * 60 + minute) * 60 + second, p.width); break;
    }
  }
  return out;
}

}  // namespace lumbrel::workbook
