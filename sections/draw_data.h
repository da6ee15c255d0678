#pragma once
// The drawing command: asks for the drawing settings, sorts each cross-section by offset,
// writes its centre-line elevation and hands over to the drawing-command generator.

#include <cstdint>
#include <vector>

#include "survey/drawing_settings.h"
#include "host/host.h"

namespace lumbrel::sections {

/// One cross-section as the sheet rows it occupies; empty when FirstRow > LastRow
/// (adjacent separator rows, a separator in row 1 or in the last row).
struct SectionSpan {
  int32_t FirstRow;
  int32_t LastRow;
  friend bool operator==(const SectionSpan&, const SectionSpan&) = default;
};

/// The sections of rows 1..row_count: cut at every row whose column A is empty, empty spans
/// kept in their place (each takes a section number). Fails with host::HostError on an error
/// value in column A, which tells neither a point row nor a separator row.
std::vector<SectionSpan> BuildSpans(host::Worksheet& sheet, int32_t row_count);

/// Shows `dialog` modally; `settings` is the record the dialog is bound to (it fills it).
/// Ends with nothing changed when the dialog was cancelled. Otherwise empties H1:P65536,
/// writes each section's centre-line elevation into N and the drawing commands into I to P.
/// Fails with host::HostError where a host operation fails or a cell cannot be used; screen
/// updating is switched back on on every way out.
void DrawData(host::Application& app, survey::ModalDialog& dialog, const survey::DrawingSettings& settings);

/// Elevation at offset 0 of the section in rows first_row..last_row, interpolated between the
/// nearest points on either side; sorts the section's rows A:G by offset first. 0 when the
/// section has no point on one side, or anything fails (a host operation, a cell that cannot be
/// read as a number).
double CentreElevation(host::Worksheet& sheet, int32_t first_row, int32_t last_row);

}  // namespace lumbrel::sections
