// `lumbrel sort` and `lumbrel calc`: the commands that work on a sheet of a workbook file.

#include <string>

#include "cli/commands.h"
#include "cli/sheet_job.h"
#include "host/a1_address.h"
#include "sections/initial_sort.h"

namespace lumbrel::cli {
namespace {

// "initial sort stopped at row 57: F57 holds #VALUE! (E57 is "Station")": the row where the
// command stopped and what the user has to fix there.
std::string SortFailure(const host::HostError& error, host::MemorySheet&) {
  std::string where = "initial sort stopped";
  if (auto block = host::ParseBlock(error.address())) where += " at row " + std::to_string(block->first.row);
  if (error.operation() == "initial sort") return where + ": " + error.reason();
  return where + ": " + error.what();
}

}  // namespace

void AddSheetCommands(CLI::App& app) {
  CLI::App* sort = app.add_subcommand(
      "sort",
      "The initial sort: inserts the grouped-station column F (each station in E to the nearest 10), "
      "sorts the rows of A:H by it and puts an empty row between neighbouring cross-sections. "
      "Exit status 0 when done, 1 when the sort stopped (stderr says where; -o OUTPUT still gets "
      "the sheet as the sort left it), 2 for a usage error or an unreadable file.");
  auto sort_options = AddSheetJobOptions(*sort);
  sort->callback([sort_options] {
    RunSheetJob(*sort_options, {"initial sort",
                                [](host::MemoryApplication& a, io::WorkbookFile&) { sections::InitialSort(a); },
                                SortFailure});
  });

  CLI::App* calc = app.add_subcommand(
      "calc",
      "Recalculates every formula of the sheet and writes the results. "
      "Exit status 0 when done, 2 for a usage error or an unreadable file.");
  auto calc_options = AddSheetJobOptions(*calc);
  calc->callback([calc_options] {
    RunSheetJob(*calc_options, {"recalculation",
                                [](host::MemoryApplication&, io::WorkbookFile& file) { file.sheet().RecalculateAll(); },
                                {}});
  });
}

}  // namespace lumbrel::cli
