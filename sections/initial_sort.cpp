#include "sections/initial_sort.h"

#include <cstdint>
#include <optional>
#include <string>

#include "host/host_error.h"
#include "host/layout.h"
#include "sections/cell_values.h"

namespace lumbrel::sections {
namespace {

constexpr std::string_view kOperation = "initial sort";

// =IF(E12="","",ROUND(E12/10,0)*10): the station taken to the nearest multiple of 10, halves
// away from zero, or the empty text for a row without a station.
std::string GroupingFormula(int32_t row) {
  const std::string r = std::to_string(row);
  const std::string step = std::to_string(kGroupingStepMetres);
  return "=IF(E" + r + "=\"\",\"\",ROUND(E" + r + "/" + step + ",0)*" + step + ")";
}

// The grouped station of `row` is an error value: name the cell and what its station holds,
// which is what the user has to fix.
[[noreturn]] void FailOnErrorValue(host::Worksheet& sheet, int32_t row, const host::Value& value) {
  const std::string address = CellAddress(host::layout::kGroupedStation, row);
  const std::string station = CellAddress(host::layout::kStation, row);
  const host::Value station_value = sheet.GetRange(station)->GetValue();
  throw host::HostError(std::string(kOperation), address,
                        address + " holds " + host::Describe(value) + " (" + station + " is " +
                            host::Describe(station_value) + ")");
}

}  // namespace

void InitialSort(host::Application& app) {
  host::Worksheet& sheet = app.ActiveSheet();

  // The new column F takes the grouped stations; the offsets move from F to G.
  sheet.GetRange("F:F")->Select();
  app.Selection()->Insert(host::InsertShift::ToRight);

  // Read once: the separator rows inserted below are not part of the working set.
  const int32_t row_count = sheet.UsedRowCount();

  // Row 1's formula written over rows 1 to RowCount at once: the host makes each row's
  // references its own (row i reads E i), which is the formula of row i, as writing each row
  // would leave it, in one call instead of one per row (a call to the spreadsheet program
  // costs far more than the formula).
  if (row_count >= 1) {
    sheet
        .GetRange(CellAddress(host::layout::kGroupedStation, 1) + ":" +
                  CellAddress(host::layout::kGroupedStation, row_count))
        ->SetValue(GroupingFormula(1));
  }

  const host::SortOptions options = CommandSortOptions();
  sheet.GetRange("A1:" + CellAddress(host::layout::kSortBlockLast, row_count))
      ->Sort(*sheet.GetRange(CellAddress(host::layout::kGroupedStation, 1)), options);

  // Walk upwards: an insertion only moves rows that have been compared already, so the row
  // numbers still to be compared stay valid.
  for (int32_t e = row_count; e >= 2; --e) {
    const host::Value lower = sheet.GetValueAt(host::layout::kGroupedStation, e);
    const host::Value upper = sheet.GetValueAt(host::layout::kGroupedStation, e - 1);
    const std::optional<bool> differ = ValuesDiffer(lower, upper);
    if (!differ) {
      if (lower.IsError()) FailOnErrorValue(sheet, e, lower);
      FailOnErrorValue(sheet, e - 1, upper);
    }
    if (*differ) {
      const std::string row = std::to_string(e);
      sheet.GetRange(row + ":" + row)->Select();
      app.Selection()->Insert(host::InsertShift::Down);
    }
  }
}

}  // namespace lumbrel::sections
