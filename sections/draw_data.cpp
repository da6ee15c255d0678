#include "sections/draw_data.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "host/host_error.h"
#include "host/layout.h"
#include "host/number_patterns.h"
#include "sections/cell_values.h"
#include "sections/drawing_commands.h"

namespace lumbrel::sections {
namespace {

constexpr std::string_view kOperation = "draw data";

// The number a G or D cell holds; nullopt when it holds none (which ends the elevation with 0).
std::optional<double> ReadNumber(host::Worksheet& sheet, std::string_view column, int32_t row) {
  return NumberOf(sheet.GetValueAt(column, row));
}

double CentreElevationOrThrow(host::Worksheet& sheet, int32_t first_row, int32_t last_row) {
  // An empty span holds no rows: there is nothing to sort or walk. Sorting the block its corners
  // name would reorder the rows around it, which belong to no section.
  if (first_row > last_row) return 0;

  const host::SortOptions options = CommandSortOptions();
  // The key is G of the row below the first; only its column decides, also when it lies
  // outside a one-row section.
  sheet.GetRange(CellAddress(host::layout::kPointId, first_row) + ":" +
                 CellAddress(host::layout::kOffset, last_row))
      ->Sort(*sheet.GetRange(CellAddress(host::layout::kOffset, first_row + 1)), options);

  // Rows now stand in ascending order of offset: the last negative one seen is the nearest to
  // the centre line on that side, the first non-negative one the nearest on the other.
  std::optional<double> left_offset, left_elevation;
  for (int32_t r = first_row; r <= last_row; ++r) {
    const std::optional<double> offset = ReadNumber(sheet, host::layout::kOffset, r);
    if (!offset) return 0;
    const std::optional<double> elevation = ReadNumber(sheet, host::layout::kElevation, r);
    if (!elevation) return 0;
    if (*offset == 0) return *elevation;
    if (*offset < 0) {
      left_offset = offset;
      left_elevation = elevation;
      continue;
    }
    if (!left_offset) return 0;
    const double xl = *left_offset, yl = *left_elevation, xr = *offset, yr = *elevation;
    const double result = yl + (yr - yl) / (xr - xl) * (0 - xl);
    // An overflow in the arithmetic is a failure like any other: the section gets 0.
    return std::isfinite(result) ? result : 0;
  }
  return 0;
}

}  // namespace

// Cuts rows 1..row_count at every row whose column A is empty. Row 1 as a separator gives the
// empty span 1..0 first, and a separator in the last row an empty span after it; empty spans
// keep their place, since each one takes a section number.
std::vector<SectionSpan> BuildSpans(host::Worksheet& sheet, int32_t row_count) {
  std::vector<SectionSpan> spans{{1, 0}};
  for (int32_t r = 1; r <= row_count; ++r) {
    const host::Value value = sheet.GetValueAt(host::layout::kPointId, r);
    const std::optional<bool> empty = IsEmptyText(value);
    if (!empty) {
      const std::string address = CellAddress(host::layout::kPointId, r);
      throw host::HostError(std::string(kOperation), address,
                            address + " holds " + host::Describe(value) +
                                ", which tells neither a point row nor a separator row");
    }
    if (*empty) {
      spans.back().LastRow = r - 1;
      spans.push_back({r + 1, 0});
    }
  }
  spans.back().LastRow = row_count;
  return spans;
}

double CentreElevation(host::Worksheet& sheet, int32_t first_row, int32_t last_row) {
  // Every failure gives 0 and the drawing goes on with the next section.
  try {
    return CentreElevationOrThrow(sheet, first_row, last_row);
  } catch (...) {
    return 0;
  }
}

void DrawData(host::Application& app, host::ModalDialog& dialog, const host::DrawingSettings& settings) {
  // Fails before the dialog shows when the active sheet is no worksheet.
  host::Worksheet& sheet = app.ActiveSheet();

  dialog.ShowModal();
  if (settings.Cancelled) return;

  app.SetScreenUpdating(false);
  // Screen updating comes back on along every way out, a failure included: a host left
  // without redrawing after a failed command would look frozen to the user. The failure
  // itself still ends the command.
  try {
    const int32_t row_count = sheet.UsedRowCount();
    const std::vector<SectionSpan> spans = BuildSpans(sheet, row_count);

    sheet.GetRange(host::layout::kOutputBlock)->ClearContents();

    // N is numbered by section, not by sheet row; a zero elevation leaves the cell empty.
    for (size_t k = 1; k <= spans.size(); ++k) {
      const SectionSpan& span = spans[k - 1];
      const double elevation = CentreElevation(sheet, span.FirstRow, span.LastRow);
      if (elevation != 0) {
        sheet.SetValueAt(host::layout::kCentreElevation, static_cast<int32_t>(k), host::FormatThreeDecimals(elevation));
      }
    }

    WriteDrawingCommands(sheet, settings);
  } catch (...) {
    try {
      app.SetScreenUpdating(true);
    } catch (...) {
      // The first failure is the one the user needs to see.
    }
    throw;
  }
  app.SetScreenUpdating(true);
}

}  // namespace lumbrel::sections
