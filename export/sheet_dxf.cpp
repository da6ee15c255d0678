#include "export/sheet_dxf.h"

#include <array>
#include <cmath>
#include <numbers>

#include "export/dxf_writer.h"

namespace lumbrel::exports {
namespace {

constexpr std::array kLayers = {SheetLayer::Frame, SheetLayer::Grid, SheetLayer::Ground,
                                SheetLayer::CentreLine, SheetLayer::Text, SheetLayer::Table};
constexpr const char* kDashDot = "LUMBREL_DASHDOT";
// Between two frames in model space, in mm of the paper.
constexpr double kSheetGapMm = 20;
// A CAD program's text height is that of the capital letters, the layout's that of the em:
// the Song faces' capitals stand six tenths of the em.
constexpr double kCapHeightPerEm = 0.6;

int LayerColour(SheetLayer layer) {
  switch (layer) {
    case SheetLayer::Frame: return 7;
    case SheetLayer::Grid: return 8;
    case SheetLayer::Ground: return 7;
    case SheetLayer::CentreLine: return 1;
    case SheetLayer::Text: return 7;
    case SheetLayer::Table: return 7;
  }
  return 7;
}

// A DXF line weight, in hundredths of a millimetre.
int Lineweight(double width_mm) { return static_cast<int>(std::lround(width_mm * 100)); }

// Paper millimetres of one sheet to metres of model space.
struct Placement {
  double left_m;
  double metres_per_mm;
  Point ToModel(Point paper) const { return {left_m + paper.x * metres_per_mm, paper.y * metres_per_mm}; }
};

}  // namespace

std::string SheetDxf(const SheetSet& set, std::string_view prefix) {
  std::vector<Placement> placements;
  DxfSetup setup;
  setup.show_lineweights = true;
  double left = 0;
  for (const Sheet& sheet : set.sheets) {
    const double metres_per_mm = sheet.scale / 1000;
    placements.push_back({left, metres_per_mm});
    setup.extents.Add({left, 0});
    setup.extents.Add({left + set.paper.width_mm * metres_per_mm, set.paper.height_mm * metres_per_mm});
    left += (set.paper.width_mm + kSheetGapMm) * metres_per_mm;
  }
  for (SheetLayer layer : kLayers) setup.layers.push_back({SheetLayerName(prefix, layer), LayerColour(layer)});
  // The pattern in paper millimetres; each line scales it by its sheet's metres per millimetre.
  std::vector<double> pattern;
  for (size_t i = 0; i < std::size(kCentreDashPattern); ++i) pattern.push_back(i % 2 == 0 ? (i == 2 ? 0.0 : kCentreDashPattern[i]) : -kCentreDashPattern[i]);
  setup.linetypes.push_back({kDashDot, "Centre line __ . __ . __", pattern});
  setup.text_height = 2.5 * kCapHeightPerEm * (set.sheets.empty() ? 0.2 : set.sheets.front().scale / 1000);

  DL_Dxf dxf;
  DxfStringWriter dw;
  size_t estimate = 40'000;
  for (const Sheet& sheet : set.sheets) estimate += sheet.lines.size() * 260 + sheet.texts.size() * 300;
  dw.Reserve(estimate);
  BeginDxf(dxf, dw, setup);
  for (size_t i = 0; i < set.sheets.size(); ++i) {
    const Sheet& sheet = set.sheets[i];
    const Placement& place = placements[i];
    for (const SheetLine& line : sheet.lines) {
      if (line.points.size() < 2) continue;
      const StrokeStyle style = SheetStroke(line.stroke);
      const int colour = style.dxf_colour == LayerColour(style.layer) ? kDxfByLayer : style.dxf_colour;
      DL_Attributes attributes(SheetLayerName(prefix, style.layer), colour, Lineweight(style.width_mm),
                               style.dash_dot ? kDashDot : "BYLAYER", style.dash_dot ? place.metres_per_mm : 1.0);
      if (line.points.size() == 2 && !line.closed) {
        const Point a = place.ToModel(line.points[0]), b = place.ToModel(line.points[1]);
        dxf.writeLine(dw, DL_LineData(a.x, a.y, 0.0, b.x, b.y, 0.0), attributes);
        continue;
      }
      dxf.writePolyline(dw, DL_PolylineData(static_cast<int>(line.points.size()), 0, 0, line.closed ? 1 : 0), attributes);
      for (const Point& p : line.points) {
        const Point m = place.ToModel(p);
        dxf.writeVertex(dw, DL_VertexData(m.x, m.y, 0.0, 0.0));
      }
      dxf.writePolylineEnd(dw);
    }
    for (const SheetText& text : sheet.texts) {
      const DL_Attributes attributes(SheetLayerName(prefix, LayerOf(text.kind)), kDxfByLayer, -1, "BYLAYER", 1.0);
      const Point at = place.ToModel(text.at);
      // Left-aligned text is placed by its insertion point, the others by their alignment
      // point; both get the same value, so that a reader that looks at one only is right too.
      int horizontal = 0;
      switch (text.align) {
        case TextAlign::Left: horizontal = 0; break;
        case TextAlign::Centre: horizontal = 1; break;
        case TextAlign::Right: horizontal = 2; break;
      }
      dxf.writeText(dw,
                    DL_TextData(at.x, at.y, 0.0, at.x, at.y, 0.0, text.height_mm * kCapHeightPerEm * place.metres_per_mm, 1.0, 0,
                                horizontal, 0, DxfText(text.text), std::string(kTextStyle), text.upright ? std::numbers::pi / 2 : 0.0),
                    attributes);
    }
  }
  return EndDxf(dxf, std::move(dw));
}

}  // namespace lumbrel::exports
