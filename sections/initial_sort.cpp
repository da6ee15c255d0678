#include "sections/initial_sort.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/host_error.h"
#include "survey/layout.h"
#include "host/number_text.h"
#include "sections/cell_values.h"
#include "sections/command_modes.h"

namespace lumbrel::sections {
namespace {

constexpr std::string_view kOperation = "initial sort";

// =IF(E12="","",ROUND(E12/10,0)*10): the station taken to the nearest multiple of the step,
// halves away from zero, or the empty text for a row without a station.
std::string GroupingFormula(int32_t row, double step_metres) {
  const std::string r = std::to_string(row);
  const std::string step = host::NumberText(step_metres);
  return "=IF(E" + r + "=\"\",\"\",ROUND(E" + r + "/" + step + ",0)*" + step + ")";
}

// The grouped station of `row` is an error value: name the cell and what its station holds,
// which is what the user has to fix.
[[noreturn]] void FailOnErrorValue(host::Worksheet& sheet, int32_t row, const host::Value& value) {
  const std::string address = CellAddress(survey::layout::kGroupedStation, row);
  const std::string station = CellAddress(survey::layout::kStation, row);
  const host::Value station_value = sheet.GetRange(station)->GetValue();
  throw host::HostError(std::string(kOperation), address,
                        {base::N_("%1$s holds %2$s (%3$s is %4$s)"),
                         {address, host::InMessage(value), station, host::InMessage(station_value)}});
}

// The gap rule's stations, read before anything changes (at once: nothing changes meanwhile): a
// station that reads as no number ends the command there, naming its cell.
std::vector<std::optional<double>> ReadStations(host::Worksheet& sheet, int32_t row_count) {
  std::vector<std::optional<double>> stations;
  stations.reserve(static_cast<size_t>(std::max(row_count, 0)));
  const std::vector<host::Value> values =
      row_count >= 1 ? sheet.GetValues(CellAddress(survey::layout::kStation, 1) + ":" +
                                       CellAddress(survey::layout::kStation, row_count))
                     : std::vector<host::Value>();
  for (int32_t row = 1; row <= row_count; ++row) {
    const host::Value& value = values[static_cast<size_t>(row - 1)];
    if (IsEmptyText(value) == std::optional<bool>(true)) {
      stations.emplace_back();
      continue;
    }
    const std::optional<double> station = NumberOf(value);
    if (!station || value.IsLogical()) {
      const std::string address = CellAddress(survey::layout::kStation, row);
      throw host::HostError(std::string(kOperation), address, NoNumberReason(address, value));
    }
    stations.push_back(station);
  }
  return stations;
}

// Walk upwards: an insertion only moves rows that have been compared already, so the row
// numbers still to be compared stay valid. Each pair is read as it is compared, for a sheet whose
// grouped stations may change as rows go in.
void SeparateCellByCell(host::Application& app, host::Worksheet& sheet, int32_t row_count) {
  for (int32_t e = row_count; e >= 2; --e) {
    const host::Value lower = sheet.GetValueAt(survey::layout::kGroupedStation, e);
    const host::Value upper = sheet.GetValueAt(survey::layout::kGroupedStation, e - 1);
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

// The same walk over the grouped stations read at once, which inserted rows cannot change (they
// follow their rows): the separators it would insert before the first pair it cannot compare go
// in in one operation, from the bottom up, and then that pair fails as the walk would fail there.
void SeparateAtOnce(host::Application& app, host::Worksheet& sheet, int32_t row_count) {
  const std::vector<host::Value> stations = sheet.GetValues(CellAddress(survey::layout::kGroupedStation, 1) + ":" +
                                                            CellAddress(survey::layout::kGroupedStation, row_count));
  std::vector<int32_t> separators;
  int32_t failing = 0;
  for (int32_t e = row_count; e >= 2; --e) {
    const std::optional<bool> differ =
        ValuesDiffer(stations[static_cast<size_t>(e - 1)], stations[static_cast<size_t>(e - 2)]);
    if (!differ) {
      failing = e;
      break;
    }
    if (*differ) separators.push_back(e);
  }
  // Nothing reads a result while the rows go in.
  ManualCalculation calculation(app);
  sheet.InsertRows(separators);
  calculation.Restore();
  if (failing != 0) {
    const host::Value& lower = stations[static_cast<size_t>(failing - 1)];
    if (lower.IsError()) FailOnErrorValue(sheet, failing, lower);
    FailOnErrorValue(sheet, failing - 1, stations[static_cast<size_t>(failing - 2)]);
  }
}

// Sorts rows 1 to `row_count` of A:H by F and puts a separator row between neighbouring groups.
void SortAndSeparate(host::Application& app, host::Worksheet& sheet, int32_t row_count) {
  const std::string sort_block = "A1:" + CellAddress(survey::layout::kSortBlockLast, row_count);
  sheet.GetRange(sort_block)->Sort(*sheet.GetRange(CellAddress(survey::layout::kGroupedStation, 1)), CommandSortOptions());
  if (sheet.ValuesFollowRows(sort_block)) {
    SeparateAtOnce(app, sheet, row_count);
  } else {
    SeparateCellByCell(app, sheet, row_count);
  }
}

}  // namespace

void InitialSort(host::Application& app) { InitialSort(app, Grouping{}); }

void InitialSort(host::Application& app, const Grouping& grouping) {
  host::Worksheet& sheet = app.ActiveSheet();
  // The host draws nothing until the command is done, or has failed.
  ScreenUpdatingOff screen(app);

  std::vector<std::optional<double>> sections;
  if (grouping.rule == GroupingRule::Gap) {
    // The used rows stay the same when a column is inserted.
    sections = GapStations(ReadStations(sheet, sheet.UsedRowCount()), grouping.step_metres, grouping.station_decimals);
  }

  // The new column F takes the grouped stations; the offsets move from F to G.
  sheet.GetRange("F:F")->Select();
  app.Selection()->Insert(host::InsertShift::ToRight);

  // Read once: the separator rows inserted below are not part of the working set.
  const int32_t row_count = sheet.UsedRowCount();

  switch (grouping.rule) {
    case GroupingRule::Nearest:
      // Row 1's formula written over rows 1 to RowCount at once: the host makes each row's
      // references its own (row i reads E i), which is the formula of row i, as writing each
      // row would leave it, in one call instead of one per row (a call to the spreadsheet
      // program costs far more than the formula).
      if (row_count >= 1) {
        sheet
            .GetRange(CellAddress(survey::layout::kGroupedStation, 1) + ":" +
                      CellAddress(survey::layout::kGroupedStation, row_count))
            ->SetValue(GroupingFormula(1, grouping.step_metres));
      }
      break;
    case GroupingRule::Gap: {
      // Each row's section, in one write.
      std::vector<host::Value> grouped;
      for (int32_t row = 1; row <= row_count && static_cast<size_t>(row) <= sections.size(); ++row) {
        const std::optional<double>& station = sections[static_cast<size_t>(row - 1)];
        // A row without a station gets the empty text the formula gives it, which differs from
        // a section at station 0 where an empty cell would not.
        grouped.push_back(station ? host::Value(*station) : host::Value("=\"\""));
      }
      if (!grouped.empty()) {
        sheet.SetValues(CellAddress(survey::layout::kGroupedStation, 1) + ":" +
                            CellAddress(survey::layout::kGroupedStation, static_cast<int32_t>(grouped.size())),
                        grouped);
      }
      break;
    }
  }

  SortAndSeparate(app, sheet, row_count);
  screen.Restore();
}

std::vector<std::optional<double>> GapStations(std::span<const std::optional<double>> stations, double gap_metres,
                                               int station_decimals) {
  std::vector<size_t> order;
  for (size_t i = 0; i < stations.size(); ++i) {
    if (stations[i]) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return *stations[a] < *stations[b]; });
  std::vector<std::optional<double>> out(stations.size());
  for (size_t first = 0; first < order.size();) {
    size_t end = first + 1;
    // Compared on the decimal difference, so that 1000.1 and 1001.1 are 1 m apart, not a
    // binary fraction more.
    while (end < order.size() && !(*stations[order[end]] - *stations[order[end - 1]] > gap_metres + 1e-9)) {
      ++end;
    }
    const size_t count = end - first;
    const double low = *stations[order[first + (count - 1) / 2]];
    const double high = *stations[order[first + count / 2]];
    const double station = host::RoundDecimal(low + (high - low) / 2, station_decimals);
    for (size_t i = first; i < end; ++i) out[order[i]] = station;
    first = end;
  }
  return out;
}

}  // namespace lumbrel::sections
