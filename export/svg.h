#pragma once
// A preview of the drawing that a person can look at in any browser or image viewer.

#include <string>
#include <string_view>

#include "export/drawing.h"

namespace lumbrel::exports {

/// An SVG picture of every section: its outline (a dot for a single point) in a light frame,
/// its label, and a cross at the centre-line elevation with its value where column N has one.
/// y points upwards as on the drawing; the whole drawing is scaled to fit a canvas of at most
/// kSvgMaxWidthPx by kSvgMaxHeightPx.
std::string Svg(const Drawing& drawing);

inline constexpr double kSvgMaxWidthPx = 1200;
inline constexpr double kSvgMaxHeightPx = 1600;

/// `text` with &, <, >, " and ' as XML character references.
std::string XmlEscaped(std::string_view text);

}  // namespace lumbrel::exports
