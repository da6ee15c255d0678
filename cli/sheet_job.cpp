#include "cli/sheet_job.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <exception>
#include <mutex>
#include <new>

#include "cli/commands.h"
#include "cli/i18n.h"
#include "functions/cls_function_provider.h"
#include "io/csv_file_encoding.h"
#include "base/staged_file.h"

namespace lumbrel::cli {
namespace {

// How many taken names a backup moves on past before it gives up.
constexpr int kBackupTries = 100;

// A progress line on stderr, rewritten in place; only for a terminal, so that logs and pipes
// get no carriage returns.
class ProgressLine {
 public:
  ProgressLine() : enabled_(::isatty(2) == 1) {}
  ~ProgressLine() { Clear(); }

  io::ProgressFn Fn() {
    if (!enabled_) return {};
    return [this](const base::Message& stage, double fraction) {
      int percent = static_cast<int>(fraction * 100);
      if (stage == stage_ && percent == percent_) return;
      if (!(stage == stage_)) {
        stage_ = stage;
        stage_shown_ = ForTerminal(Tr(stage_));  // "reading Survey"
      }
      percent_ = percent;
      std::fprintf(stderr, "\r%s: %d%%\033[K", stage_shown_.c_str(), percent);
      std::fflush(stderr);
      shown_ = true;
    };
  }

  /// A stage without a measure of its own ("initial sort ...").
  void Show(const std::string& text) {
    if (!enabled_) return;
    std::fprintf(stderr, "\r%s ...\033[K", ForTerminal(text).c_str());
    std::fflush(stderr);
    shown_ = true;
    stage_ = {};
  }

  void Clear() {
    if (shown_) {
      std::fprintf(stderr, "\r\033[K");
      std::fflush(stderr);
      shown_ = false;
    }
  }

 private:
  bool enabled_;
  bool shown_ = false;
  base::Message stage_;
  std::string stage_shown_;
  int percent_ = -1;
};

// A .csv output in another encoding than UTF-8 says so where the summary names it.
std::string FileShown(const std::filesystem::path& path, const io::WorkbookFile& file) {
  if (io::KindFromPath(path) == io::FileKind::Csv && file.csv_encoding() != io::kUtf8) {
    return path.string() + " (" + file.csv_encoding() + ")";
  }
  return path.string();
}

// The reader's message, in the user's language where it is one the catalog knows; an encoding
// the file is not in gets the option that names another.
std::string ReadFailure(const io::ReadError& error) {
  std::string message = Tr(error.message());
  if (dynamic_cast<const io::CsvEncodingError*>(&error) != nullptr) {
    message += Tr("; name the encoding the file is in with --encoding, e.g. --encoding GBK");
  }
  return message;
}

using ThreadNote = std::function<void(const base::Message& note)>;

// Clears the progress line when it goes out of scope, however the step it shows ends.
class ProgressCleared {
 public:
  explicit ProgressCleared(ProgressLine& progress) : progress_(progress) {}
  ~ProgressCleared() { progress_.Clear(); }
  ProgressCleared(const ProgressCleared&) = delete;
  ProgressCleared& operator=(const ProgressCleared&) = delete;

 private:
  ProgressLine& progress_;
};

// The encoding --encoding names, by ICU's name for it; "" when none is named.
std::string NamedEncoding(const SheetJobOptions& options) {
  if (options.encoding.empty()) return "";
  const std::optional<std::string> known = io::CsvEncodingName(options.encoding);
  if (!known) {
    throw Exit{kExitUsage, TrFill("--encoding %1$s: no encoding of that name (UTF-8, GB18030, GBK, ...)",
                                  {options.encoding})};
  }
  return *known;
}

// INPUT read into memory; a file that cannot be read ends the run with exit status 2.
std::unique_ptr<io::WorkbookFile> ReadInput(const SheetJobOptions& options, const std::string& encoding,
                                            ProgressLine& progress, const ThreadNote& thread_note) {
  ProgressCleared cleared(progress);
  try {
    io::ReadOptions read;
    read.sheet = options.sheet;
    read.csv_encoding = encoding;
    read.progress = progress.Fn();
    read.threads = options.threads;
    if (options.verbose) read.thread_note = thread_note;
    return io::ReadWorkbook(options.input, read);
  } catch (const io::ReadError& e) {
    throw Exit{kExitUsage, ReadFailure(e)};
  } catch (const std::bad_alloc&) {
    throw Exit{kExitUsage, TrFill("%1$s: too big to read into memory", {options.input})};
  }
}

// Runs the job's command on the sheet; what it failed with, or "" when it succeeded. The job's
// own verdict (a refused setting, an export that cannot be written) goes through as it is.
std::string RunCommand(const SheetJob& job, io::WorkbookFile& file, ProgressLine& progress) {
  ProgressCleared cleared(progress);
  constexpr int32_t kProgressRows = 100'000;
  if (file.sheet().LastRow() > kProgressRows) {
    progress.Show(TrFill("%1$s of %2$s", {Tr(job.step.c_str()), file.sheet().Name()}));
  }
  try {
    workbook::MemoryApplication app(file.workbook());
    job.run(app, file);
  } catch (const host::HostError& e) {
    return job.failure_text ? job.failure_text(e, file.sheet())
                            : TrFill("%1$s failed: %2$s", {Tr(job.step.c_str()), Tr(e.message())});
  } catch (const std::bad_alloc&) {
    return TrFill("%1$s failed: out of memory", {Tr(job.step.c_str())});
  } catch (const Exit&) {
    // The job's own verdict ends the run before anything is written.
    throw;
  } catch (const std::exception& e) {
    return TrFill("%1$s failed: %2$s", {Tr(job.step.c_str()), Tr(base::MessageOf(e))});
  }
  return "";
}

// With --in-place --backup: INPUT copied beside it before it is replaced; the copy's name. A
// backup never replaces another: the next number, and the one after it where another run took
// that name meanwhile.
std::string BackUpInput(const SheetJobOptions& options, Report& report) {
  std::string backup;
  try {
    for (int number = NextBackupNumber(options.input), tries = 0;; ++number, ++tries) {
      backup = BackupPath(options.input, number);
      try {
        const base::Message notice = base::KeepCopy(options.input, backup, base::Existing::Keep);
        if (!notice.empty()) report.warnings.push_back(Tr(notice));
        return backup;
      } catch (const base::TargetTaken&) {
        if (tries == kBackupTries) throw;
      }
    }
  } catch (const base::OutputError& e) {
    throw Exit{kExitFailed, TrFill("%1$s; %2$s is unchanged", {Tr(e.message()), options.input})};
  }
}

}  // namespace

std::shared_ptr<SheetJobOptions> AddSheetJobOptions(CLI::App& command) {
  auto options = std::make_shared<SheetJobOptions>();
  command.add_option("INPUT", options->input, Tr("the workbook to work on, .xlsx or .csv"))->required();
  CLI::Option* output =
      command.add_option("-o,--output", options->output, Tr("where the result goes (.xlsx or .csv); INPUT stays as it is"))
          ->type_name(Tr("OUTPUT"));
  CLI::Option* in_place =
      command.add_flag("--in-place", options->in_place, Tr("replace INPUT with the result, only when the command succeeds"));
  output->excludes(in_place);
  command.add_flag("--backup", options->backup,
                   Tr("with --in-place: keep the previous INPUT beside it as NAME.bak.xlsx (or .bak.csv), never "
                      "replacing an older backup: the next is NAME.bak.1.xlsx, then NAME.bak.2.xlsx, ...; the summary "
                      "names the one written"))
      ->needs(in_place);
  command.add_option("--sheet", options->sheet, Tr("the sheet to work on (default: the workbook's active sheet)"))
      ->type_name(Tr("NAME"));
  command.add_option("--encoding", options->encoding,
                     Tr("the encoding of a .csv INPUT, and of a .csv OUTPUT: UTF-8, GB18030, GBK or another name ICU "
                        "knows (default: UTF-8, or GB18030 or GBK for a file that is no valid UTF-8, as a spreadsheet "
                        "program on a Chinese system saves it); the result is written in the encoding INPUT came in"))
      ->type_name(Tr("NAME"));
  CLI::Option* quiet =
      command.add_flag("-q,--quiet", options->quiet, Tr("print neither the summary nor warnings, only a failure"));
  command
      .add_flag("-v,--verbose", options->verbose,
                Tr("also say where the work went otherwise than asked: fewer threads than --threads asks for, when "
                   "the system refuses more (a limit on the user's processes)"))
      ->excludes(quiet);
  command
      .add_option("--threads", options->threads,
                   Tr("threads that read, format and compress a .xlsx sheet, 1 to 256 (default: one per core; 1: all on one "
                      "thread); the output is the same whatever the number"))
      ->type_name(Tr("N"))
      ->check(CLI::Range(1, 256).description(""));
  return options;
}

std::string BackupPath(const std::string& input, int number) {
  const std::filesystem::path path(input);
  std::filesystem::path backup = path;
  const std::string numbered = number == 0 ? ".bak" : ".bak." + std::to_string(number);
  backup.replace_filename(path.stem().string() + numbered + path.extension().string());
  return backup.string();
}

int NextBackupNumber(const std::string& input) {
  const std::filesystem::path path(input);
  const std::string stem = path.stem().string() + ".bak";
  const std::string extension = path.extension().string();
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  // The highest number there is, whatever stands at the name (a file, a link, a folder), so
  // that the newest backup always has the highest number, even where an older one was removed.
  int highest = -1;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.size() < stem.size() + extension.size() || !name.starts_with(stem) || !name.ends_with(extension)) {
      continue;
    }
    const std::string_view middle =
        std::string_view(name).substr(stem.size(), name.size() - stem.size() - extension.size());
    if (middle.empty()) {
      highest = std::max(highest, 0);
      continue;
    }
    if (middle.size() < 2 || middle.front() != '.' || middle.size() > 10) continue;
    int number = 0;
    const auto [rest, ec] = std::from_chars(middle.data() + 1, middle.data() + middle.size(), number);
    if (ec == std::errc() && rest == middle.data() + middle.size() && number > 0 && middle[1] != '0') {
      highest = std::max(highest, number);
    }
  }
  return highest + 1;
}

void Report::Print(bool quiet) const {
  if (quiet) return;
  for (const std::string& note : notes) {
    std::fprintf(stderr, "lumbrel: %s\n", ForTerminal(Tr("note: ") + note).c_str());
  }
  for (const std::string& warning : warnings) {
    std::fprintf(stderr, "lumbrel: %s\n", ForTerminal(Tr("warning: ") + warning).c_str());
  }
  if (summary.empty()) return;
  std::string files_shown;
  for (const std::string& file : files) {
    if (!files_shown.empty()) files_shown += Tr(", ");
    files_shown += file;
  }
  std::string line = summary;
  if (!read_as.empty()) line += Tr("; ") + read_as;
  if (!files.empty()) line += TrFill("; files written: %1$s", {files_shown});
  std::fprintf(stderr, "lumbrel: %s\n", ForTerminal(line).c_str());
}

std::string WhereTheInputStays(const SheetJobOptions& options) {
  if (!options.in_place) return TrFill("%1$s still holds them", {options.input});
  if (options.backup) {
    return TrFill("the previous file %1$s holds them",
                  {BackupPath(options.input, NextBackupNumber(options.input))});
  }
  return Tr("they are gone from INPUT, which the result replaced (--backup keeps the previous file)");
}

void CheckSheetJob(const SheetJobOptions& options, const std::vector<NamedFile>& more_outputs) {
  if (options.output.empty() == !options.in_place) {
    throw Exit{kExitUsage, Tr("give either -o OUTPUT or --in-place")};
  }
  if (!io::KindFromPath(options.input)) {
    throw Exit{kExitUsage, TrFill("%1$s: INPUT must be a .xlsx or .csv file", {options.input})};
  }
  const std::string target = options.in_place ? options.input : options.output;
  if (!io::KindFromPath(target)) {
    throw Exit{kExitUsage, TrFill("%1$s: OUTPUT must be a .xlsx or .csv file", {options.output})};
  }
  std::vector<NamedFile> outputs = {{options.in_place ? "--in-place" : "-o", target}};
  if (options.in_place && options.backup) {
    outputs.push_back({"--backup", BackupPath(options.input, NextBackupNumber(options.input))});
  }
  outputs.insert(outputs.end(), more_outputs.begin(), more_outputs.end());
  CheckOutputs(options.input, outputs);
}

void CheckOutputs(const std::string& input_path, const std::vector<NamedFile>& outputs) {
  // Every output against INPUT and the outputs before it, by the file each one names.
  const auto input = base::ExistingFileIdentity(input_path);
  std::vector<std::pair<const NamedFile*, base::FileIdentity>> taken;
  for (const NamedFile& output : outputs) {
    base::FileIdentity identity;
    try {
      // A backup is never written through a link: anybody who may write INPUT's folder could
      // have put one at its name.
      const bool backup = output.option == "--backup";
      identity = base::OutputIdentity(output.path, backup ? base::TargetLink::Refuse : base::TargetLink::Follow);
    } catch (const base::OutputError& e) {
      throw Exit{kExitUsage, output.option + ": " + Tr(e.message())};
    }
    if (input && identity == *input && output.option != "--in-place") {
      if (output.option == "-o") {
        throw Exit{kExitUsage, TrFill("%1$s is INPUT itself; use --in-place to replace the input", {output.path})};
      }
      throw Exit{kExitUsage, TrFill("%1$s %2$s: is the same file as %3$s", {output.option, output.path, "INPUT"})};
    }
    for (const auto& [other, other_identity] : taken) {
      if (identity == other_identity) {
        throw Exit{kExitUsage, TrFill("%1$s %2$s: is the same file as %3$s",
                                      {output.option, output.path, other->option == "--in-place" ? "INPUT" : other->option})};
      }
    }
    taken.emplace_back(&output, identity);
  }
}

Report RunSheetJob(const SheetJobOptions& options, const SheetJob& job) {
  CheckSheetJob(options);
  const std::filesystem::path target = options.in_place ? options.input : options.output;
  const std::string encoding = NamedEncoding(options);

  ProgressLine progress;
  // What the readers and writers did otherwise than asked, each said once, for --verbose.
  std::vector<base::Message> notes;
  std::mutex notes_mutex;
  const ThreadNote thread_note = [&](const base::Message& note) {
    std::lock_guard lock(notes_mutex);
    if (std::find(notes.begin(), notes.end(), note) == notes.end()) notes.push_back(note);
  };
  // Formulas naming the worksheet functions (=GetPoint(A1,"x")) compute through ClsFunction;
  // declared first so that it outlives the workbook.
  functions::ClsFunctionProvider provider;
  const std::unique_ptr<io::WorkbookFile> file = ReadInput(options, encoding, progress, thread_note);
  file->workbook().SetFunctionProvider(&provider);

  // The checks only read the sheet; one that cannot read it (an error value where it tells
  // sections apart) says nothing, and the command meets the same value and says what it is.
  Report report;
  const auto take_notes = [&] {
    for (const base::Message& note : notes) report.notes.push_back(Tr(note));
    notes.clear();
  };
  // A .csv read in another encoding than UTF-8, found or named, says which.
  if (io::KindFromPath(options.input) == io::FileKind::Csv && file->csv_encoding() != io::kUtf8) {
    report.read_as = TrFill("%1$s read as %2$s", {options.input, file->csv_encoding()});
  }
  auto check = [&](const std::function<void(io::WorkbookFile&, Report&)>& look) {
    if (!look) return;
    try {
      look(*file, report);
    } catch (const host::HostError&) {
    }
  };
  check(job.before);

  std::string failure = RunCommand(job, *file, progress);
  // What comes after a command that succeeded is said only when it is printed.
  if (failure.empty()) {
    if (!options.quiet) check(job.after);
  } else if (!report.failure_hint.empty()) {
    failure += Tr("; ") + report.failure_hint;
  }

  // On failure -o still gets the sheet as the command left it, as the spreadsheet program
  // would show it; --in-place keeps the input as it was.
  const bool write = failure.empty() || !options.in_place;
  if (write) {
    if (options.in_place && options.backup) report.files.push_back(BackUpInput(options, report));
    try {
      ProgressCleared cleared(progress);
      io::WriteOptions write_options;
      write_options.progress = progress.Fn();
      write_options.threads = options.threads;
      if (options.verbose) write_options.thread_note = thread_note;
      const std::vector<base::Message> warnings = io::WriteWorkbook(*file, target, write_options);
      for (const base::Message& warning : warnings) report.warnings.push_back(Tr(warning));
      report.files.push_back(FileShown(target, *file));
    } catch (const std::exception& e) {
      std::string message = Tr(base::MessageOf(e));
      if (!failure.empty()) message = TrFill("%1$s; and the output could not be written: %2$s", {failure, message});
      // Nothing was written: the summary's count of rows written would say otherwise.
      report.summary.clear();
      take_notes();
      report.Print(options.quiet);
      throw Exit{kExitFailed, message};
    }
  }
  if (!failure.empty()) {
    failure += options.in_place ? TrFill(" (%1$s is unchanged)", {options.input})
                                : TrFill(" (%1$s holds the sheet as the command left it)", {options.output});
    take_notes();
    report.Print(options.quiet);
    throw Exit{kExitFailed, failure};
  }
  take_notes();
  return report;
}

}  // namespace lumbrel::cli
