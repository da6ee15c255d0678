#pragma once
// What every subcommand that works on a workbook file shares: INPUT, -o OUTPUT | --in-place,
// --sheet NAME; reading the file, running the command on its sheet, writing the result.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

#include "host/host_error.h"
#include "host/memory_workbook.h"
#include "io/workbook_file.h"

namespace lumbrel::cli {

struct SheetJobOptions {
  std::string input;
  std::string output;  // "" with --in-place
  bool in_place = false;
  std::string sheet;   // "" = the active sheet
  int threads = 0;     // 0 = one per core
};

/// Adds INPUT, -o/--output, --in-place, --sheet and --threads to `command`. The returned options are
/// filled when the command line is parsed.
std::shared_ptr<SheetJobOptions> AddSheetJobOptions(CLI::App& command);

/// Turns a host failure into the one-line message of exit status 1; the default names the
/// step, the operation and the address: "initial sort failed: Sort on A1:H9: <reason>".
using FailureText = std::function<std::string(const host::HostError& error, host::MemorySheet& sheet)>;

struct SheetJob {
  std::string step;               // "initial sort", "recalculation", for messages
  std::function<void(host::MemoryApplication& app, io::WorkbookFile& file)> run;
  FailureText failure_text;       // may be empty
};

/// Runs a job: checks the options (exactly one of -o and --in-place; .xlsx or .csv; OUTPUT not
/// INPUT), reads INPUT (unreadable -> Exit 2 with the reader's message; a missing sheet -> Exit 2
/// naming it and listing the sheets), runs the job on a MemoryApplication over the workbook, and
/// writes the result: -o OUTPUT always (on failure, the sheet as the command left it), --in-place
/// only on success. Warnings go to stderr. Throws Exit with status 1 when the command failed.
void RunSheetJob(const SheetJobOptions& options, const SheetJob& job);

}  // namespace lumbrel::cli
