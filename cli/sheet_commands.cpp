// `lumbrel sort` and `lumbrel calc`: the commands that work on a sheet of a workbook file.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/i18n.h"
#include "cli/section_checks.h"
#include "cli/sheet_job.h"
#include "cli/station_options.h"
#include "cli/survey_checks.h"
#include "host/a1_address.h"
#include "survey/layout.h"
#include "sections/initial_sort.h"

namespace lumbrel::cli {
namespace {

constexpr const char* kSortStep = TrMark("initial sort");
constexpr const char* kCalcStep = TrMark("recalculation");

// "initial sort stopped at row 57: F57 holds #VALUE! (E57 is "Station")": the row where the
// command stopped and what the user has to fix there.
std::string SortFailure(const host::HostError& error, workbook::MemorySheet& sheet) {
  const std::optional<host::CellRef> at = host::ParseA1(error.address());
  if (error.operation() == kSortStep && at) {
    const host::CellRef station{at->row, *host::ParseColumnLetters(survey::layout::kStation)};
    return TrFill("initial sort stopped at row %1$s: %2$s holds %3$s (%4$s is %5$s)",
                  {std::to_string(at->row), host::ToA1(*at), ValueShown(sheet.GetCellValue(*at)), host::ToA1(station),
                   ValueShown(sheet.GetCellValue(station))});
  }
  if (auto block = host::ParseBlock(error.address())) {
    return TrFill("initial sort stopped at row %1$s: %2$s", {std::to_string(block->first.row), Tr(base::MessageOf(error))});
  }
  return TrFill("initial sort stopped: %1$s", {Tr(base::MessageOf(error))});
}

}  // namespace

void AddSheetCommands(CLI::App& app) {
  CLI::App* sort = app.add_subcommand(
      "sort",
      Tr("The initial sort (初次排序) of a raw point list. It inserts the grouped-station column F (each station "
         "of E taken to the nearest 10 m, halves away from zero, unless --group says otherwise), sorts the rows of "
         "A:H by it and puts an empty row between neighbouring cross-sections. Run it once, on the raw list: point "
         "ids in A, elevations in D, stations in E, offsets in F (negative on the left of the centre line), no "
         "heading row. Every station is read first: one that is no number stops the sort before anything is "
         "written, naming every such cell."));
  sort->footer(std::string(Tr(kSummaryFooter)) + "\n" + Tr(kExitFooter));
  auto sort_options = AddSheetJobOptions(*sort);
  auto stations = std::make_shared<StationOptions>();
  AddSortStationOptions(*sort, *stations);
  auto tolerances = std::make_shared<SectionTolerances>();
  AddToleranceOptions(*sort, *tolerances);
  sort->callback([sort_options, stations, tolerances] {
    const sections::Grouping grouping = GroupingFrom(*stations);
    const StationFormat format = StationFormatFrom(*stations);
    std::vector<UnreadStation> unread;
    std::string converted;
    bool sorted_already = false;
    SheetJob job;
    job.step = kSortStep;
    job.run = [&](workbook::MemoryApplication& a, io::WorkbookFile&) {
      if (stations->read_stations) converted = ConvertStationTexts(a.ActiveSheet(), unread);
      sections::InitialSort(a, grouping);
      // The inserted column takes the formats of E beside it, the converted stations' too:
      // F then shows every station alike.
      if (format == StationFormat::K || format == StationFormat::Plain || !converted.empty()) {
        FormatGroupedStations(a.ActiveSheet(), format == StationFormat::K ? format : StationFormat::Plain,
                              GroupedStationDecimals(grouping));
      }
    };
    job.failure_text = SortFailure;
    job.before = [&](io::WorkbookFile& file, Report& report) {
      report.failure_hint = HeadingHint(file.sheet());
      unread = UnreadStations(file.sheet());
      const bool stops = std::any_of(unread.begin(), unread.end(), [&](const UnreadStation& station) {
        return !stations->read_stations || !station.metres;
      });
      if (stops) {
        throw Exit{kExitFailed, UnreadStationsMessage(unread, stations->read_stations, report.failure_hint)};
      }
      const std::vector<std::string> before = CheckBeforeSort(file.sheet());
      sorted_already = CheckAlreadySorted(file.sheet()).has_value();
      report.warnings.insert(report.warnings.end(), before.begin(), before.end());
    };
    job.after = [&](io::WorkbookFile& file, Report& report) {
      const SheetSections sections = ReadSections(file.sheet());
      const auto add = [&](std::vector<std::string> warnings) {
        for (std::string& w : warnings) report.warnings.push_back(std::move(w));
      };
      add(CheckHasPoints(sections));
      add(CheckStationSpread(file.sheet(), sections, SpreadAdvice::Sort));
      // A second sort shifted the offsets to H: G holds no offsets to look at.
      if (!sorted_already) {
        const auto points = ReadSectionPoints(file.sheet(), sections);
        add(CheckCentreShots(file.sheet(), sections, points, *tolerances));
        add(CheckSides(file.sheet(), sections, points, *tolerances, CheckedBy::Sort));
        add(CheckRepeatedPoints(file.sheet(), sections, points, *tolerances));
        add(CheckOffsetOrder(file.sheet(), sections, points, *tolerances, CheckedBy::Sort));
        add(CheckElevationJumps(file.sheet(), sections, points, *tolerances));
      }
      report.summary = Summary(kSortSummary, sections);
      if (!converted.empty()) report.summary += Tr("; ") + converted;
    };
    const Report report = RunSheetJob(*sort_options, job);
    report.Print(sort_options->quiet);
  });

  CLI::App* calc = app.add_subcommand(
      "calc", Tr("Recalculates every formula of the sheet and writes the results."));
  calc->footer(Tr("Exit status 0 when done, 2 for a usage error or an unreadable file."));
  auto calc_options = AddSheetJobOptions(*calc);
  calc->callback([calc_options] {
    SheetJob job;
    job.step = kCalcStep;
    job.run = [](workbook::MemoryApplication&, io::WorkbookFile& file) { file.sheet().RecalculateAll(); };
    const Report report = RunSheetJob(*calc_options, job);
    report.Print(calc_options->quiet);
  });
}

}  // namespace lumbrel::cli
