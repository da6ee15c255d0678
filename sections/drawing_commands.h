#pragma once
// The drawing-command generator: CAD command-line text for every row and section of the sheet.

#include <cstdint>
#include <vector>

#include "survey/drawing_settings.h"
#include "host/host.h"
#include "host/value.h"
#include "sections/command_modes.h"

namespace lumbrel::sections {

/// Writes the section origins into I and J, the vertex and "  pl" lines into K, and per
/// section the station (L), the label line (O) and the origin formula (P); then formats I:P,
/// hides I:J and selects K1. Fails with host::HostError on an origin that overflows 32 bits,
/// a G or D cell that is no number, or a failing host operation; what was written stays.
void WriteDrawingCommands(host::Worksheet& sheet, const survey::DrawingSettings& settings);

/// What the drawing command has read of the sheet when it hands over to the generator: its rows,
/// which of them are separators, and D and G of each as they stand after the sections' sorts;
/// H:P of rows 1 to cleared_through it has emptied.
struct SheetReading {
  int32_t row_count = 0;
  std::vector<bool> separator;          // by row, [0] unused
  std::vector<host::Value> elevations;  // D of rows 1 to row_count
  std::vector<host::Value> offsets;     // G of rows 1 to row_count
  int32_t cleared_through = 0;
};

/// D and G of rows 1 to row_count, each read at once (F, between them, holds the grouping
/// formulas, which nothing here needs computed).
void ReadElevationsAndOffsets(host::Worksheet& sheet, SheetReading& reading);

/// WriteDrawingCommands for the drawing command, on a sheet whose A:G values follow their rows
/// (Worksheet::ValuesFollowRows): it reads the columns at once (taking `reading` where the
/// sheet's row count is still that of the reading), plans every line, and writes each column in
/// as few operations as leave the sheet as the cell-by-cell way leaves it, also where it fails.
/// The host computes nothing meanwhile (`calculation`, put back before the columns are fitted).
void WriteDrawingCommands(host::Worksheet& sheet, const survey::DrawingSettings& settings, const SheetReading& reading,
                          ManualCalculation& calculation);

}  // namespace lumbrel::sections
