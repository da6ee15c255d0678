#include "sections/draw_data.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "host/host_error.h"
#include "survey/layout.h"
#include "host/number_patterns.h"
#include "sections/cell_blocks.h"
#include "sections/cell_values.h"
#include "sections/command_modes.h"
#include "sections/drawing_commands.h"

namespace lumbrel::sections {
namespace {

constexpr std::string_view kOperation = "draw data";
constexpr int32_t kCentreElevationColumn = 14;  // N

// The walk over a sorted section's rows, with the G and D values of a row from `value(column,
// row)`, read in that order and only as far as the walk goes.
template <class ValueOf>
double ElevationAtCentre(int32_t first_row, int32_t last_row, ValueOf&& value) {
  // Rows now stand in ascending order of offset: the last negative one seen is the nearest to
  // the centre line on that side, the first non-negative one the nearest on the other.
  std::optional<double> left_offset, left_elevation;
  for (int32_t r = first_row; r <= last_row; ++r) {
    const std::optional<double> offset = NumberOf(value(survey::layout::kOffset, r));
    if (!offset) return 0;
    const std::optional<double> elevation = NumberOf(value(survey::layout::kElevation, r));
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

// The sort of a section: its rows of A to G by G. The key is G of the row below the first; only
// its column decides, also when it lies outside a one-row section.
host::RowSort SectionSort(const SectionSpan& span) { return {span.FirstRow, span.LastRow, span.FirstRow + 1}; }

double CentreElevationOrThrow(host::Worksheet& sheet, int32_t first_row, int32_t last_row) {
  // An empty span holds no rows: there is nothing to sort or walk. Sorting the block its corners
  // name would reorder the rows around it, which belong to no section.
  if (first_row > last_row) return 0;
  const host::RowSort sort = SectionSort({first_row, last_row});
  sheet.GetRange(CellAddress(survey::layout::kPointId, first_row) + ":" + CellAddress(survey::layout::kOffset, last_row))
      ->Sort(*sheet.GetRange(CellAddress(survey::layout::kOffset, sort.key_row)), CommandSortOptions());
  return ElevationAtCentre(first_row, last_row,
                           [&](std::string_view column, int32_t row) { return sheet.GetValueAt(column, row); });
}

// N(k) of each section, cell by cell: for a sheet whose values in A:G may change as the command
// sorts and writes, each section is sorted and walked in its turn.
void WriteElevationsCellByCell(host::Worksheet& sheet, const std::vector<SectionSpan>& spans) {
  for (size_t k = 1; k <= spans.size(); ++k) {
    const SectionSpan& span = spans[k - 1];
    const double elevation = CentreElevation(sheet, span.FirstRow, span.LastRow);
    if (elevation != 0) {
      sheet.SetValueAt(survey::layout::kCentreElevation, static_cast<int32_t>(k), host::FormatThreeDecimals(elevation));
    }
  }
}

// The rows of H:P that the command empties before it writes.
constexpr int32_t kClearedThrough = 65536;

// The sections sorted in one operation, D and G read at once after it: the values follow their
// rows, so that no section's sort or write changes another's. Then N and the generator's
// columns, written at once, while the host computes nothing.
void DrawAtOnce(host::Application& app, host::Worksheet& sheet, const std::vector<SectionSpan>& spans,
                int32_t row_count, const survey::DrawingSettings& settings) {
  std::vector<host::RowSort> sorts;
  for (const SectionSpan& span : spans) {
    if (span.FirstRow <= span.LastRow) sorts.push_back(SectionSort(span));
  }
  const std::vector<bool> sorted = sheet.SortRowBlocks(survey::layout::kPointId, survey::layout::kOffset, sorts,
                                                       survey::layout::kOffset, CommandSortOptions());

  SheetReading reading;
  reading.row_count = row_count;
  reading.cleared_through = kClearedThrough;
  ReadElevationsAndOffsets(sheet, reading);
  reading.separator.assign(static_cast<size_t>(row_count) + 1, false);
  for (size_t k = 0; k + 1 < spans.size(); ++k) reading.separator[static_cast<size_t>(spans[k].LastRow + 1)] = true;

  // A failed sort gives its section 0, as every failure inside the walk does.
  std::vector<std::optional<host::Value>> elevations;
  size_t next_sort = 0;
  for (const SectionSpan& span : spans) {
    double elevation = 0;
    if (span.FirstRow <= span.LastRow && sorted[next_sort++]) {
      elevation = ElevationAtCentre(span.FirstRow, span.LastRow, [&](std::string_view column, int32_t row) {
        const auto& cells = column == survey::layout::kOffset ? reading.offsets : reading.elevations;
        return cells[static_cast<size_t>(row - 1)];
      });
    }
    if (elevation != 0) {
      elevations.emplace_back(host::FormatThreeDecimals(elevation));
    } else {
      elevations.emplace_back();
    }
  }

  ManualCalculation calculation(app);
  WriteCells(sheet, kCentreElevationColumn, 1, 1, elevations, [](int32_t row) { return row <= kClearedThrough; });
  WriteDrawingCommands(sheet, settings, reading, calculation);
}

}  // namespace

// Cuts rows 1..row_count at every row whose column A is empty. Row 1 as a separator gives the
// empty span 1..0 first, and a separator in the last row an empty span after it; empty spans
// keep their place, since each one takes a section number.
std::vector<SectionSpan> BuildSpans(host::Worksheet& sheet, int32_t row_count) {
  std::vector<SectionSpan> spans{{1, 0}};
  // Nothing changes the sheet meanwhile: A is read at once.
  const std::vector<host::Value> ids =
      row_count >= 1 ? sheet.GetValues("A1:" + CellAddress(survey::layout::kPointId, row_count)) : std::vector<host::Value>();
  for (int32_t r = 1; r <= row_count; ++r) {
    const host::Value& value = ids[static_cast<size_t>(r - 1)];
    const std::optional<bool> empty = IsEmptyText(value);
    if (!empty) {
      const std::string address = CellAddress(survey::layout::kPointId, r);
      throw host::HostError(std::string(kOperation), address,
                            {base::N_("%1$s holds %2$s, which tells neither a point row nor a separator row"),
                             {address, host::InMessage(value)}});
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

void DrawData(host::Application& app, survey::ModalDialog& dialog, const survey::DrawingSettings& settings) {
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

    sheet.GetRange(survey::layout::kOutputBlock)->ClearContents();

    // N is numbered by section, not by sheet row; a zero elevation leaves the cell empty.
    if (row_count >= 1 && sheet.ValuesFollowRows("A1:" + CellAddress(survey::layout::kOffset, row_count))) {
      DrawAtOnce(app, sheet, spans, row_count, settings);
    } else {
      WriteElevationsCellByCell(sheet, spans);
      WriteDrawingCommands(sheet, settings);
    }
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
