#include "host/command_lines.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "host/number_patterns.h"
#include "host/number_text.h"

namespace lumbrel::host {
namespace {

// Reads a number from the front of `text` and moves past it. Infinities and NaN are refused:
// the generator never writes them, and a drawing cannot hold them.
bool TakeNumber(std::string_view& text, double& number) {
  const char* first = text.data();
  const char* last = first + text.size();
  auto [end, ec] = std::from_chars(first, last, number, std::chars_format::general);
  if (ec != std::errc() || !std::isfinite(number)) return false;
  text.remove_prefix(static_cast<size_t>(end - first));
  return true;
}

bool TakeLiteral(std::string_view& text, std::string_view literal) {
  if (!text.starts_with(literal)) return false;
  text.remove_prefix(literal.size());
  return true;
}

// "x,y" at the front of `text`.
bool TakePoint(std::string_view& text, LinePoint& point) {
  return TakeNumber(text, point.x) && TakeLiteral(text, ",") && TakeNumber(text, point.y);
}

}  // namespace

std::optional<double> ParseLineNumber(std::string_view text) {
  double number = 0;
  if (!TakeNumber(text, number) || !text.empty()) return std::nullopt;
  return number;
}

std::string VertexLine(LinePoint point) { return NumberText(point.x) + "," + NumberText(point.y); }

std::optional<LinePoint> ParseVertexLine(std::string_view line) {
  LinePoint point;
  if (!TakePoint(line, point) || !line.empty()) return std::nullopt;
  return point;
}

std::string LabelLine(const LabelLineParts& label) {
  std::string line(kLabelPrefix);
  line += VertexLine(label.at);
  line += ' ';
  line += FormatUpToThreeDecimals(label.height);
  line += " 0 ";
  line += label.text;
  return line;
}

std::optional<LabelLineParts> ParseLabelLine(std::string_view line) {
  LabelLineParts label;
  if (!TakeLiteral(line, kLabelPrefix) || !TakePoint(line, label.at) || !TakeLiteral(line, " ") ||
      !TakeNumber(line, label.height) || !TakeLiteral(line, " 0 ")) {
    return std::nullopt;
  }
  label.text = std::string(line);
  return label;
}

}  // namespace lumbrel::host
