#include "export/survey_section.h"

#include <cmath>

#include "host/number_text.h"
#include "host/typed_number.h"
#include "host/station_text.h"

namespace lumbrel::exports {

std::optional<double> StationOfLabel(const std::string& text) {
  if (const std::optional<host::TypedNumber> number = host::ReadTypedNumber(text)) {
    if (number->number_format == "General" || number->number_format.starts_with("#,##0")) return number->value;
  }
  return host::ParseStationText(text);
}

std::vector<SurveySection> SurveySectionsOf(const Drawing& drawing) {
  std::vector<SurveySection> sections;
  for (const Section& section : drawing.sections) {
    if (section.outline.empty()) continue;
    SurveySection& out = sections.emplace_back();
    const Point origin = section.origin.value_or(Point{});
    out.points.reserve(section.outline.size());
    for (const Point& p : section.outline) out.points.push_back({p.x - origin.x, p.y - origin.y});
    if (section.label) {
      out.label = section.label->text;
      out.station = StationOfLabel(out.label);
    }
    out.centre_elevation = section.centre_elevation;
    out.first_line = section.first_row;
  }
  return sections;
}

std::optional<double> CentreLineElevation(const std::vector<Point>& points) {
  const Point* left = nullptr;
  const Point* right = nullptr;
  for (const Point& p : points) {
    if (p.x == 0) return p.y;
    if (p.x < 0 && (left == nullptr || p.x > left->x)) left = &p;
    if (p.x > 0 && (right == nullptr || p.x < right->x)) right = &p;
  }
  if (left == nullptr || right == nullptr) return std::nullopt;
  const double elevation = left->y + (right->y - left->y) * (0 - left->x) / (right->x - left->x);
  if (!std::isfinite(elevation)) return std::nullopt;
  return elevation;
}

}  // namespace lumbrel::exports
