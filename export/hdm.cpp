#include "export/hdm.h"

#include <cmath>
#include <optional>

#include "host/ascii.h"
#include "host/number_text.h"
#include "host/typed_number.h"
#include "host/station_text.h"
#include "host/utf.h"

namespace lumbrel::exports {
namespace {

constexpr std::string_view kBegin = "BEGIN";
constexpr std::string_view kNext = "NEXT";

void AppendHdmNumber(std::string& out, double value) {
  // Six decimals keep every survey value and stay clear of the exponent form, which other
  // programs would not read.
  host::AppendNumberText(out, host::RoundDecimal(value, 6) + 0.0);
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

bool StartsWithWord(std::string_view line, std::string_view word) {
  return host::StartsWithIgnoringAsciiCase(line, word);
}

std::optional<double> FiniteNumber(std::string_view text) {
  const std::optional<double> number = host::ParseTypedNumber(text);
  if (!number || !std::isfinite(*number)) return std::nullopt;
  return number;
}

// A line as a message shows it: short, and with "?" for each byte that is no UTF-8, so that
// a binary file read by mistake prints cleanly.
std::string Quoted(std::string_view text) {
  constexpr size_t kShown = 60;
  std::string quoted = "\"";
  size_t i = 0;
  while (i < text.size() && i < kShown) {
    const size_t length = host::ValidSequenceLength(text.substr(i));
    if (length == 0) {
      quoted += '?';
      ++i;
    } else {
      quoted += text.substr(i, length);
      i += length;
    }
  }
  if (i < text.size()) quoted += "...";
  quoted += '"';
  return quoted;
}

class Reader {
 public:
  HdmReadResult Read(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    int32_t line_number = 0;
    while (!text.empty() && result_.error.empty()) {
      const size_t end = text.find('\n');
      const std::string_view line = Trimmed(text.substr(0, end));
      text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
      ++line_number;
      if (!line.empty()) ReadLine(line, line_number);
    }
    if (result_.error.empty() && result_.sections.empty()) {
      result_.error = base::N_("no BEGIN line: not a section file of the South survey software");
    }
    for (SurveySection& section : result_.sections) section.centre_elevation = CentreLineElevation(section.points);
    return std::move(result_);
  }

 private:
  void Fail(int32_t line, base::Message what) { result_.error = {base::N_("line %1$s: %2$s"), {line, std::move(what)}}; }

  void ReadLine(std::string_view line, int32_t number) {
    if (StartsWithWord(line, kBegin)) return ReadBegin(line, number);
    if (host::EqualsIgnoringAsciiCase(line, kNext)) {
      if (result_.sections.empty()) return Fail(number, base::N_("NEXT before the first BEGIN line"));
      result_.skipped.push_back({number, 0});
      in_next_ = true;
      return;
    }
    const size_t comma = line.find(',');
    std::optional<double> offset, elevation;
    if (comma != std::string_view::npos && line.find(',', comma + 1) == std::string_view::npos) {
      offset = FiniteNumber(line.substr(0, comma));
      elevation = FiniteNumber(line.substr(comma + 1));
    }
    if (!offset || !elevation) {
      return Fail(number, {base::N_("%1$s is neither a point offset,elevation nor a BEGIN or NEXT line"), {Quoted(line)}});
    }
    if (result_.sections.empty()) return Fail(number, base::N_("a point before the first BEGIN line"));
    if (in_next_) {
      ++result_.skipped.back().points;
      return;
    }
    result_.sections.back().points.push_back({*offset, *elevation});
  }

  // "BEGIN,<station>:<number>", the colon and the number optional.
  void ReadBegin(std::string_view line, int32_t number) {
    std::string_view rest = Trimmed(line.substr(kBegin.size()));
    if (rest.empty() || rest.front() != ',') {
      return Fail(number,
                  {base::N_("%1$s: BEGIN is followed by a comma and the station, BEGIN,<station>:<number>"), {Quoted(line)}});
    }
    rest = Trimmed(rest.substr(1));
    const size_t colon = rest.find(':');
    const std::string_view station_text = Trimmed(rest.substr(0, colon));
    if (colon != std::string_view::npos) {
      const std::string_view sequence = Trimmed(rest.substr(colon + 1));
      const std::optional<double> n = FiniteNumber(sequence);
      if (!sequence.empty() && (!n || *n != std::floor(*n))) {
        return Fail(number, {base::N_("%1$s: the section number after the colon is no whole number"), {Quoted(line)}});
      }
    }
    std::optional<double> station = FiniteNumber(station_text);
    if (!station) station = host::ParseStationText(station_text);
    if (!station) {
      return Fail(number, {base::N_("%1$s: the station %2$s is neither a number nor a station such as K0+437.5"),
                           {Quoted(line), Quoted(station_text)}});
    }
    SurveySection& section = result_.sections.emplace_back();
    section.station = station;
    section.label = std::string(station_text);
    section.first_line = number;
    in_next_ = false;
  }

  HdmReadResult result_;
  bool in_next_ = false;
};

}  // namespace

std::string Hdm(const std::vector<SurveySection>& sections) {
  std::string out;
  size_t points = 0;
  for (const SurveySection& section : sections) points += section.points.size();
  out.reserve(sections.size() * 24 + points * 20);
  for (size_t i = 0; i < sections.size(); ++i) {
    out += kBegin;
    out += ',';
    AppendHdmNumber(out, sections[i].station.value_or(0));
    out += ':';
    out += std::to_string(i + 1);
    out += "\r\n";
    for (const Point& p : sections[i].points) {
      AppendHdmNumber(out, p.x);
      out += ',';
      AppendHdmNumber(out, p.y);
      out += "\r\n";
    }
  }
  return out;
}

HdmReadResult ReadHdm(std::string_view text) { return Reader().Read(text); }

}  // namespace lumbrel::exports
