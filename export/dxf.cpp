#include "export/dxf.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "export/dxf_writer.h"

namespace lumbrel::exports {
namespace {

// The height of the drawing's texts: the labels' own, 1 when there is no label.
double TextHeight(const Drawing& drawing) {
  for (const Section& section : drawing.sections) {
    if (section.label && section.label->height > 0) return section.label->height;
  }
  return 1;
}

Extents ExtentsOf(const Drawing& drawing, double text_height) {
  Extents extents;
  for (const Section& section : drawing.sections) {
    for (const Point& p : section.outline) extents.Add(p);
    if (section.label && !section.label->text.empty()) extents.Add(section.label->at);
    if (const std::optional<Point> mark = CentreMark(section)) {
      extents.Add({mark->x - text_height, mark->y - text_height});
      extents.Add({mark->x + text_height, mark->y + text_height});
    }
  }
  return extents;
}

}  // namespace

std::string Dxf(const Drawing& drawing, const DxfLayers& layers) {
  DL_Dxf dxf;
  DxfStringWriter dw;
  // About 32 bytes a vertex, 160 a polyline, 300 a text, 40,000 for the tables and objects.
  size_t estimate = 40'000;
  for (const Section& section : drawing.sections) {
    estimate += section.outline.size() >= 2 ? 160 + 32 * section.outline.size() : 0;
    estimate += section.label ? 300 + section.label->text.size() * 7 : 0;
    estimate += section.centre_elevation ? 800 : 0;
  }
  dw.Reserve(estimate);
  const double text_height = TextHeight(drawing);
  DxfSetup setup;
  setup.layers = {layers.sections, layers.labels, layers.centre};
  setup.text_height = text_height;
  setup.extents = ExtentsOf(drawing, text_height);
  BeginDxf(dxf, dw, setup);

  const DL_Attributes outline_attributes(DxfText(layers.sections.name), kDxfByLayer, -1, "BYLAYER", 1.0);
  const DL_Attributes label_attributes(DxfText(layers.labels.name), kDxfByLayer, -1, "BYLAYER", 1.0);
  const DL_Attributes centre_attributes(DxfText(layers.centre.name), kDxfByLayer, -1, "BYLAYER", 1.0);
  for (const Section& section : drawing.sections) {
    // A single vertex draws nothing in the CAD program either.
    if (section.outline.size() < 2) continue;
    dxf.writePolyline(dw, DL_PolylineData(static_cast<int>(section.outline.size()), 0, 0, 0), outline_attributes);
    for (const Point& p : section.outline) dxf.writeVertex(dw, DL_VertexData(p.x, p.y, 0.0, 0.0));
    dxf.writePolylineEnd(dw);
  }
  for (const Section& section : drawing.sections) {
    if (!section.label || section.label->text.empty()) continue;
    const Label& label = *section.label;
    // Middle-centre text is placed by its alignment point; the insertion point gets the same
    // value so that a reader that looks only at it puts the text in the same place.
    constexpr int kCentre = 1;
    constexpr int kMiddle = 2;
    dxf.writeText(dw,
                  DL_TextData(label.at.x, label.at.y, 0.0, label.at.x, label.at.y, 0.0, label.height, 1.0, 0,
                              kCentre, kMiddle, DxfText(label.text), std::string(kTextStyle), 0.0),
                  label_attributes);
  }
  // The centre-line mark as the preview draws it: a cross on the centre line at the elevation
  // of column N, and the value above it to the right, left-aligned on its baseline.
  for (const Section& section : drawing.sections) {
    const std::optional<Point> mark = CentreMark(section);
    if (!mark) continue;
    const double arm = text_height;
    dxf.writeLine(dw, DL_LineData(mark->x - arm, mark->y, 0.0, mark->x + arm, mark->y, 0.0), centre_attributes);
    dxf.writeLine(dw, DL_LineData(mark->x, mark->y - arm, 0.0, mark->x, mark->y + arm, 0.0), centre_attributes);
    const double x = mark->x + arm / 2;
    const double y = mark->y + arm / 2;
    dxf.writeText(dw,
                  DL_TextData(x, y, 0.0, x, y, 0.0, text_height, 1.0, 0, 0, 0,
                              ElevationText(*section.centre_elevation), std::string(kTextStyle), 0.0),
                  centre_attributes);
  }
  return EndDxf(dxf, std::move(dw));
}

}  // namespace lumbrel::exports
