#pragma once
// What every subcommand that works on a workbook file shares: INPUT, -o OUTPUT | --in-place
// [--backup], --sheet NAME, --encoding NAME, --quiet; reading the file, running the command on
// its sheet, writing the result, and telling the user what happened.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "host/host_error.h"
#include "workbook/memory_workbook.h"
#include "io/workbook_file.h"

namespace lumbrel::cli {

struct SheetJobOptions {
  std::string input;
  std::string output;  // "" with --in-place
  bool in_place = false;
  bool backup = false;  // with --in-place: keep the previous file as NAME.bak.EXT, NAME.bak.1.EXT, ...
  bool quiet = false;   // no summary, no warnings
  bool verbose = false;  // also how the work was done where it went otherwise than asked
  std::string sheet;    // "" = the active sheet
  std::string encoding;  // of .csv files; "" = UTF-8, or GB18030 for a file that is no UTF-8
  int threads = 0;       // 0 = one per core
};

/// Adds INPUT, -o/--output, --in-place, --backup, --sheet, --encoding, --quiet, --verbose and --threads to
/// `command`. The returned options are filled when the command line is parsed.
std::shared_ptr<SheetJobOptions> AddSheetJobOptions(CLI::App& command);

/// The previous file that --backup keeps beside INPUT: "survey.xlsx" -> "survey.bak.xlsx"
/// (number 0), then "survey.bak.1.xlsx", "survey.bak.2.xlsx", ... keeping the extension, so
/// that the spreadsheet program opens each as it is.
std::string BackupPath(const std::string& input, int number);

/// The number of the next backup of INPUT: one more than the highest of those beside it (0
/// when there is none), so that a backup never replaces another and the newest has the
/// highest number.
int NextBackupNumber(const std::string& input);

/// What a run tells the user on stderr besides a failure: its warnings, then one summary line
/// with the files written.
struct Report {
  std::vector<std::string> notes;  // with --verbose: how the work was done ("the system refused a thread ...")
  std::vector<std::string> warnings;
  std::string failure_hint;        // said after the failure message, when the command fails
  std::string summary;             // what the command did: "sorted 36 sections, 396 points, ..."
  std::string read_as;             // how INPUT was read when that is not plain: "survey.csv read as GBK"
  std::vector<std::string> files;  // the files written, as the summary names them

  /// The notes, each as "lumbrel: note: ...", the warnings, each as "lumbrel: warning: ...",
  /// and the summary line when there is one; nothing when `quiet`.
  void Print(bool quiet) const;
};

/// Turns a host failure into the one-line message of exit status 1; the default names the
/// step, the operation and the address: "initial sort failed: Sort on A1:H9: <reason>".
using FailureText = std::function<std::string(const host::HostError& error, workbook::MemorySheet& sheet)>;

struct SheetJob {
  std::string step;               // "initial sort", "recalculation", for messages
  std::function<void(workbook::MemoryApplication& app, io::WorkbookFile& file)> run;
  FailureText failure_text;       // may be empty
  /// Looks at the sheet as it was read, before `run`; may add warnings and a failure hint.
  std::function<void(io::WorkbookFile& file, Report& report)> before;
  /// Looks at the sheet after `run` has succeeded; adds warnings and the summary.
  std::function<void(io::WorkbookFile& file, Report& report)> after;
};

/// A file the command line names, with the option that named it ("-o", "--dxf").
struct NamedFile {
  std::string option;
  std::string path;
};

/// Checks the options of a job before anything is read or written: exactly one of -o and
/// --in-place; .xlsx or .csv; each output able to take an output (no folder, device or FIFO,
/// its folder there), the backup of --backup among them; and no two outputs, nor an output and
/// INPUT, naming one file however they are spelled (./a, sub/../a, a hard or symbolic link).
/// Throws Exit 2 naming both options. `more_outputs` are the job's other outputs (draw's).
void CheckSheetJob(const SheetJobOptions& options, const std::vector<NamedFile>& more_outputs = {});

/// Checks that each output can take an output and that no two of them, nor one of them and
/// the input, name one file however they are spelled; throws Exit 2 naming both options ("-o"
/// naming the input: use --in-place; "--in-place" is the input itself).
void CheckOutputs(const std::string& input, const std::vector<NamedFile>& outputs);

/// Runs a job: checks the options (exactly one of -o and --in-place; .xlsx or .csv; OUTPUT not
/// INPUT; an encoding ICU knows), reads INPUT (unreadable -> Exit 2 with the reader's message; a
/// missing sheet -> Exit 2 naming it and listing the sheets), runs the job on a
/// MemoryApplication over the workbook, and writes the result: -o OUTPUT always (on failure,
/// the sheet as the command left it), --in-place only on success, after --backup has kept the
/// previous file. Returns the report with the workbook among its files, for the caller to add
/// to and print. On failure prints the warnings (unless quiet) and throws Exit with status 1.
Report RunSheetJob(const SheetJobOptions& options, const SheetJob& job);

/// Where the user still finds what the command changed or emptied in the input: INPUT itself
/// with -o, the backup with --backup, nowhere else with --in-place alone.
std::string WhereTheInputStays(const SheetJobOptions& options);

}  // namespace lumbrel::cli
