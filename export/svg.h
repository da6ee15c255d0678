#pragma once
// A preview of the drawing that a person can look at in any browser or image viewer.

#include <cstddef>
#include <string>
#include <string_view>

#include "export/drawing.h"

namespace lumbrel::exports {

/// An SVG picture kSvgWidthPx wide, y pointing upwards as on the drawing. On top, the whole
/// drawing scaled to fit, on a grid of drawing coordinates: every section's outline (a dot for
/// a single point) in a light frame, its label, and a cross with the value where column N has a
/// centre-line elevation. Below, one panel per section with points (the first kSvgMaxPanels),
/// all at one scale with the centre line in the middle, large enough to see each shape.
std::string Svg(const Drawing& drawing);

inline constexpr double kSvgWidthPx = 1200;
inline constexpr size_t kSvgMaxPanels = 100;

/// `text` with &, <, >, " and ' as XML character references.
std::string XmlEscaped(std::string_view text);

}  // namespace lumbrel::exports
