#pragma once
// The section sheets as a DXF drawing a CAD technician plots: every sheet a frame in model
// space, side by side from left to right, the sections in them at true size in metres.

#include <string>
#include <string_view>

#include "export/sheet_layout.h"

namespace lumbrel::exports {

/// The layer of each kind of thing on the sheets: PREFIX_FRAME (the frame and the title
/// block), PREFIX_GRID (the grid and the datum), PREFIX_GROUND, PREFIX_CENTRE_LINE,
/// PREFIX_TEXT (stations, elevations, datums) and PREFIX_TABLE (the tables under the sections).
std::string SheetLayerName(std::string_view prefix, SheetLayer layer);

/// The DXF text of the sheets (AutoCAD 2000, $INSUNITS 6: metres). Model space holds the
/// sheets from left to right, each drawn at its scale: a millimetre of the paper is
/// scale / 1000 metres, so that a break point's offsets and elevations measure as the survey
/// has them (its elevations times the vertical exaggeration), and plotting a frame's outer
/// edge at 1:scale (1 mm = scale / 1000 units) gives the paper. Lines carry their weights
/// (shown: $LWDISPLAY), the centre line a dash-dot line type, texts the CJK style.
std::string SheetDxf(const SheetSet& sheets, std::string_view layer_prefix);
/// SheetDxf as the program's module lumbrel-dxf.so hands it out.
using SheetDxfWriter = std::string(const SheetSet& sheets, std::string_view layer_prefix);

}  // namespace lumbrel::exports
