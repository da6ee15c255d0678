#include "survey/command_lines.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "host/number_patterns.h"
#include "host/number_text.h"

namespace lumbrel::survey {
namespace {

// Reads a number from the front of `text` and moves past it. Infinities and NaN are refused:
// the generator never writes them, and a drawing cannot hold them.
std::optional<double> TakeNumber(std::string_view& text) {
  const char* first = text.data();
  const char* last = first + text.size();
  double number = 0;
  auto [end, ec] = std::from_chars(first, last, number, std::chars_format::general);
  if (ec != std::errc() || !std::isfinite(number)) return std::nullopt;
  text.remove_prefix(static_cast<size_t>(end - first));
  return number;
}

bool TakeLiteral(std::string_view& text, std::string_view literal) {
  if (!text.starts_with(literal)) return false;
  text.remove_prefix(literal.size());
  return true;
}

// "x,y" at the front of `text`.
std::optional<LinePoint> TakePoint(std::string_view& text) {
  const auto x = TakeNumber(text);
  if (!x || !TakeLiteral(text, ",")) return std::nullopt;
  const auto y = TakeNumber(text);
  if (!y) return std::nullopt;
  return LinePoint{*x, *y};
}

// "x,y" at the end of `line`.
void AppendVertex(std::string& line, LinePoint point) {
  host::AppendNumberText(line, point.x);
  line += ',';
  host::AppendNumberText(line, point.y);
}

}  // namespace

std::optional<double> ParseLineNumber(std::string_view text) {
  const auto number = TakeNumber(text);
  if (!text.empty()) return std::nullopt;
  return number;
}

std::string VertexLine(LinePoint point) {
  std::string line;
  AppendVertex(line, point);
  return line;
}

std::optional<LinePoint> ParseVertexLine(std::string_view line) {
  const auto point = TakePoint(line);
  if (!line.empty()) return std::nullopt;
  return point;
}

std::string LabelLine(const LabelLineParts& label) {
  std::string line(kLabelPrefix);
  AppendVertex(line, label.at);
  line += ' ';
  line += host::FormatUpToThreeDecimals(label.height);
  line += " 0 ";
  line += label.text;
  return line;
}

std::optional<LabelLineParts> ParseLabelLine(std::string_view line) {
  if (!TakeLiteral(line, kLabelPrefix)) return std::nullopt;
  const auto at = TakePoint(line);
  if (!at || !TakeLiteral(line, " ")) return std::nullopt;
  const auto height = TakeNumber(line);
  if (!height || !TakeLiteral(line, " 0 ")) return std::nullopt;
  return LabelLineParts{*at, *height, std::string(line)};
}

}  // namespace lumbrel::survey
