#pragma once
// The drawing-command generator: CAD command-line text for every row and section of the sheet.

#include "host/drawing_settings.h"
#include "host/host.h"

namespace lumbrel::sections {

/// Writes the section origins into I and J, the vertex and "  pl" lines into K, and per
/// section the station (L), the label line (O) and the origin formula (P); then formats I:P,
/// hides I:J and selects K1. Fails with host::HostError on an origin that overflows 32 bits,
/// a G or D cell that is no number, or a failing host operation; what was written stays.
void WriteDrawingCommands(host::Worksheet& sheet, const host::DrawingSettings& settings);

}  // namespace lumbrel::sections
