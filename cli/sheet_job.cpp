#include "cli/sheet_job.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <new>

#include "cli/commands.h"
#include "functions/cls_function_provider.h"

namespace lumbrel::cli {
namespace {

// A progress line on stderr, rewritten in place; only for a terminal, so that logs and pipes
// get no carriage returns.
class ProgressLine {
 public:
  ProgressLine() : enabled_(::isatty(2) == 1) {}
  ~ProgressLine() { Clear(); }

  io::ProgressFn Fn() {
    if (!enabled_) return {};
    return [this](std::string_view stage, double fraction) {
      int percent = static_cast<int>(fraction * 100);
      if (stage == stage_ && percent == percent_) return;
      stage_ = std::string(stage);
      percent_ = percent;
      std::fprintf(stderr, "\r%s: %d%%\033[K", stage_.c_str(), percent);
      std::fflush(stderr);
      shown_ = true;
    };
  }

  /// A stage without a measure of its own ("initial sort ...").
  void Show(const std::string& text) {
    if (!enabled_) return;
    std::fprintf(stderr, "\r%s ...\033[K", text.c_str());
    std::fflush(stderr);
    shown_ = true;
    stage_.clear();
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
  std::string stage_;
  int percent_ = -1;
};

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  bool same = std::filesystem::equivalent(a, b, ec);
  return !ec && same;
}

}  // namespace

std::shared_ptr<SheetJobOptions> AddSheetJobOptions(CLI::App& command) {
  auto options = std::make_shared<SheetJobOptions>();
  command.add_option("INPUT", options->input, "the workbook to work on, .xlsx or .csv")->required();
  CLI::Option* output = command.add_option("-o,--output", options->output,
                                           "where the result goes (.xlsx or .csv); INPUT stays as it is");
  CLI::Option* in_place = command.add_flag("--in-place", options->in_place, "replace INPUT, only when the command succeeds");
  output->excludes(in_place);
  command.add_option("--sheet", options->sheet, "the sheet to work on (default: the workbook's active sheet)");
  command
      .add_option("--threads", options->threads,
                   "threads that read, format and compress a .xlsx sheet (default: one per core; 1: all on one "
                   "thread); the output is the same whatever the number")
      ->check(CLI::Range(1, 256));
  return options;
}

void RunSheetJob(const SheetJobOptions& options, const SheetJob& job) {
  if (options.output.empty() == !options.in_place) {
    throw Exit{kExitUsage, "give either -o OUTPUT or --in-place"};
  }
  if (!io::KindFromPath(options.input)) {
    throw Exit{kExitUsage, options.input + ": INPUT must be a .xlsx or .csv file"};
  }
  const std::filesystem::path target = options.in_place ? options.input : options.output;
  if (!io::KindFromPath(target)) {
    throw Exit{kExitUsage, options.output + ": OUTPUT must be a .xlsx or .csv file"};
  }
  if (!options.in_place && SameFile(options.input, options.output)) {
    throw Exit{kExitUsage, options.output + " is INPUT itself; use --in-place to replace the input"};
  }

  ProgressLine progress;
  // Formulas naming the worksheet functions (=GetPoint(A1,"x")) compute through ClsFunction;
  // declared first so that it outlives the workbook.
  functions::ClsFunctionProvider provider;
  std::unique_ptr<io::WorkbookFile> file;
  try {
    io::ReadOptions read;
    read.sheet = options.sheet;
    read.progress = progress.Fn();
    read.threads = options.threads;
    file = io::ReadWorkbook(options.input, read);
  } catch (const io::ReadError& e) {
    progress.Clear();
    throw Exit{kExitUsage, e.what()};
  } catch (const std::bad_alloc&) {
    progress.Clear();
    throw Exit{kExitUsage, options.input + ": too big to read into memory"};
  }
  progress.Clear();
  file->workbook().SetFunctionProvider(&provider);

  constexpr int32_t kProgressRows = 100'000;
  if (file->sheet().LastRow() > kProgressRows) progress.Show(job.step + " of " + file->sheet().Name());
  std::string failure;
  try {
    host::MemoryApplication app(file->workbook());
    job.run(app, *file);
  } catch (const host::HostError& e) {
    failure = job.failure_text ? job.failure_text(e, file->sheet()) : job.step + " failed: " + e.what();
  } catch (const std::bad_alloc&) {
    failure = job.step + " failed: out of memory";
  } catch (const std::exception& e) {
    failure = job.step + " failed: " + e.what();
  }
  progress.Clear();

  // On failure -o still gets the sheet as the command left it, as the spreadsheet program
  // would show it; --in-place keeps the input as it was.
  bool write = failure.empty() || !options.in_place;
  if (write) {
    try {
      io::WriteOptions write_options;
      write_options.progress = progress.Fn();
      write_options.threads = options.threads;
      std::vector<std::string> warnings = io::WriteWorkbook(*file, target, write_options);
      progress.Clear();
      for (const auto& w : warnings) std::fprintf(stderr, "lumbrel: warning: %s\n", w.c_str());
    } catch (const std::exception& e) {
      progress.Clear();
      std::string message = e.what();
      if (!failure.empty()) message = failure + "; and the output could not be written: " + message;
      throw Exit{kExitFailed, message};
    }
  }
  if (!failure.empty()) {
    failure += options.in_place ? " (" + options.input + " is unchanged)"
                                : " (" + options.output + " holds the sheet as the command left it)";
    throw Exit{kExitFailed, failure};
  }
}

}  // namespace lumbrel::cli
