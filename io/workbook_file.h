#pragma once
// Workbook files: .xlsx packages and .csv files read into the in-memory workbook and written
// back. A .xlsx file keeps everything the tool does not model (other sheets, styles, themes,
// pictures, defined names, properties): only the sheet the command works on is rewritten.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/message.h"
#include "workbook/memory_workbook.h"

namespace lumbrel::io {

/// An unreadable input, with where and why:
/// "survey.xlsx: xl/worksheets/sheet1.xml:412: cell C9: unknown cell type "q"".
class ReadError : public base::Error {
 public:
  using base::Error::Error;
};

/// The sheet the caller asked for is not in the workbook; the message names it and lists
/// the sheets there are.
class MissingSheetError : public ReadError {
 public:
  using ReadError::ReadError;
};

/// An output that could not be written (the target is left as it was).
class WriteError : public base::Error {
 public:
  using base::Error::Error;
};

enum class FileKind { Xlsx, Csv };

/// The kind a path names by its extension (".xlsx" or ".csv", any case); nullopt for anything else.
std::optional<FileKind> KindFromPath(const std::filesystem::path& path);

/// Reports how far a long read or write has come: the stage ("reading sheet1") and a fraction 0..1.
using ProgressFn = std::function<void(const base::Message& stage, double fraction)>;

struct ReadOptions {
  /// The sheet to load for the command; "" loads the workbook's active sheet. The other sheets
  /// are known by name only and are copied through unchanged when the file is written.
  std::string sheet;
  /// The encoding of a .csv file (a name io/csv_file_encoding.h accepts); "" reads UTF-8, or
  /// GB18030 when the file is no valid UTF-8. It is also the encoding a .csv output of the
  /// workbook gets.
  std::string csv_encoding;
  ProgressFn progress;  // may be empty
  /// Threads that read a big sheet's rows: 0, one per core; 1, all on the calling thread.
  /// The workbook read is the same whatever the number.
  int threads = 0;
  /// Bytes of sheet XML per piece a thread reads; 0, the default (tests make them small).
  size_t piece_bytes = 0;
  /// Hears when the system refuses a thread and the reading goes on with fewer (may be empty).
  std::function<void(const base::Message& note)> thread_note;
};

struct WriteOptions {
  ProgressFn progress;  // may be empty
  /// Threads that format and compress the sheet: 0, one per core; 1, all on the calling
  /// thread. The file's bytes are the same whatever the number.
  int threads = 0;
  /// Cells of the sheet per piece formatted and compressed on its own; 0, the default.
  /// Other piece sizes give other (equally valid) bytes.
  size_t piece_cells = 0;
  /// Hears when the system refuses a thread and the writing goes on with fewer (may be empty).
  std::function<void(const base::Message& note)> thread_note;
};

/// A workbook read from a file, with everything needed to write the file back.
class WorkbookFile {
 public:
  WorkbookFile();
  ~WorkbookFile();
  WorkbookFile(const WorkbookFile&) = delete;
  WorkbookFile& operator=(const WorkbookFile&) = delete;

  /// The workbook; its active sheet is the sheet that was loaded.
  workbook::MemoryWorkbook& workbook() const;
  /// The loaded sheet: the one the command works on and the one that is written back.
  workbook::MemorySheet& sheet() const;
  FileKind kind() const;
  /// The path it was read from ("" for a workbook made in memory).
  const std::filesystem::path& source() const;
  /// The encoding a .csv file was read in and is written in ("UTF-8", "GB18030", ...).
  const std::string& csv_encoding() const;
  /// The title of a .xlsx workbook's properties, on one line; "" when it has none, and for a
  /// .csv file.
  const std::string& title() const;

  struct Impl;
  Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

/// Reads a .xlsx or .csv file (by extension). Throws ReadError (MissingSheetError for an
/// unknown ReadOptions::sheet) for anything it cannot read: not a zip, a corrupt package,
/// malformed XML, absurd sizes, a cell beyond the sheet's limits, invalid UTF-8.
std::unique_ptr<WorkbookFile> ReadWorkbook(const std::filesystem::path& input, const ReadOptions& options = {});

/// The same from bytes in memory; `name` stands for the file in messages.
std::unique_ptr<WorkbookFile> ReadWorkbookBytes(std::string bytes, FileKind kind, std::string name,
                                                const ReadOptions& options = {});

/// A file for a workbook made in memory (one sheet, named `sheet_name`), for tests and for
/// new outputs.
std::unique_ptr<WorkbookFile> NewWorkbookFile(std::string sheet_name);

/// Writes the workbook to `output` (.xlsx or .csv by extension) atomically: into a temporary
/// file beside the target, renamed into place only when complete. Returns warnings about
/// parts of the file that could not follow the sheet's changes ("Sheet1: merged cells A3:B4
/// kept where they were; rows from 3 moved down"). Throws WriteError, leaving the target as it was.
std::vector<base::Message> WriteWorkbook(const WorkbookFile& file, const std::filesystem::path& output,
                                         const WriteOptions& options = {});

/// The file's bytes instead of a file (the fuzz target and the tests use it).
std::string WriteWorkbookBytes(const WorkbookFile& file, FileKind kind, std::vector<base::Message>* warnings = nullptr,
                               const WriteOptions& options = {});

}  // namespace lumbrel::io
