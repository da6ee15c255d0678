#pragma once
// The drawing as a DXF file (AutoCAD 2000 format), to open in the CAD program directly instead
// of pasting the command lines.

#include <string>
#include <string_view>

#include "export/drawing.h"

namespace lumbrel::exports {

inline constexpr std::string_view kSectionLayer = "LUMBREL_SECTIONS";
inline constexpr std::string_view kLabelLayer = "LUMBREL_LABELS";

/// The DXF text of the drawing: one lightweight polyline per section of two or more points,
/// through its vertices in order, on kSectionLayer, and one middle-centred text per label with
/// a non-empty text, at the label point with the label height, on kLabelLayer. The drawing
/// opens with its outlines and labels in view.
std::string Dxf(const Drawing& drawing);

/// A text as a DXF 2000 group value: characters beyond ASCII as \U+XXXX (a pair of them beyond
/// the basic plane), control characters as spaces, each invalid UTF-8 sequence as "?".
std::string DxfText(std::string_view utf8);

}  // namespace lumbrel::exports
