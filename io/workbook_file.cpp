#include "io/workbook_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "host/ascii.h"
#include "io/xlsx_package.h"
#include "base/staged_file.h"

namespace lumbrel::io {
namespace {

constexpr uintmax_t kMaxInputBytes = 2ull << 30;

std::string ReadAll(const std::filesystem::path& input) {
  std::error_code ec;
  auto status = std::filesystem::status(input, ec);
  if (ec || !std::filesystem::exists(status)) throw ReadError({base::N_("%1$s: no such file"), {input.string()}});
  if (!std::filesystem::is_regular_file(status)) throw ReadError({base::N_("%1$s: not a regular file"), {input.string()}});
  uintmax_t size = std::filesystem::file_size(input, ec);
  if (ec) throw ReadError({base::N_("%1$s: %2$s"), {input.string(), ec.message()}});
  if (size > kMaxInputBytes) {
    throw ReadError({base::N_("%1$s: %2$s bytes, more than a workbook file may have"), {input.string(), size}});
  }
  std::ifstream in(input, std::ios::binary);
  if (!in) throw ReadError({base::N_("%1$s: cannot open it (%2$s)"), {input.string(), std::strerror(errno)}});
  std::string bytes(static_cast<size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  if (static_cast<uintmax_t>(in.gcount()) != size) throw ReadError({base::N_("%1$s: could not read it whole"), {input.string()}});
  return bytes;
}

}  // namespace

WorkbookFile::WorkbookFile() : impl_(std::make_unique<Impl>()) {}
WorkbookFile::~WorkbookFile() = default;

workbook::MemoryWorkbook& WorkbookFile::workbook() const { return *impl_->workbook; }
workbook::MemorySheet& WorkbookFile::sheet() const { return impl_->workbook->Sheet(impl_->sheet_index); }
FileKind WorkbookFile::kind() const { return impl_->kind; }
const std::filesystem::path& WorkbookFile::source() const { return impl_->source; }
const std::string& WorkbookFile::csv_encoding() const { return impl_->csv_encoding; }
const std::string& WorkbookFile::title() const { return impl_->title; }

std::optional<FileKind> KindFromPath(const std::filesystem::path& path) {
  const std::string ext = path.extension().string();
  if (host::EqualsIgnoringAsciiCase(ext, ".xlsx")) return FileKind::Xlsx;
  if (host::EqualsIgnoringAsciiCase(ext, ".csv")) return FileKind::Csv;
  return std::nullopt;
}

std::unique_ptr<WorkbookFile> ReadWorkbookBytes(std::string bytes, FileKind kind, std::string name,
                                                const ReadOptions& options) {
  switch (kind) {
    case FileKind::Xlsx: {
      auto file = ReadXlsx(std::move(bytes), std::move(name), options);
      if (!options.csv_encoding.empty()) file->impl().csv_encoding = options.csv_encoding;
      return file;
    }
    case FileKind::Csv:
      return ReadCsv(std::move(bytes), std::move(name), options);
  }
  throw ReadError({base::N_("%1$s: unknown file kind"), {name}});
}

std::unique_ptr<WorkbookFile> ReadWorkbook(const std::filesystem::path& input, const ReadOptions& options) {
  const auto kind = KindFromPath(input);
  if (!kind) throw ReadError({base::N_("%1$s: not a .xlsx or .csv file"), {input.string()}});
  auto file = ReadWorkbookBytes(ReadAll(input), *kind, input.string(), options);
  file->impl().source = input;
  return file;
}

std::unique_ptr<WorkbookFile> EmptyWorkbookFile(FileKind kind, std::string name) {
  auto file = std::make_unique<WorkbookFile>();
  WorkbookFile::Impl& impl = file->impl();
  impl.kind = kind;
  impl.name = std::move(name);
  impl.workbook = std::make_unique<workbook::MemoryWorkbook>();
  return file;
}

std::unique_ptr<WorkbookFile> NewWorkbookFile(std::string sheet_name) {
  auto file = EmptyWorkbookFile(FileKind::Xlsx, sheet_name);
  WorkbookFile::Impl& impl = file->impl();
  impl.workbook->AddSheet(std::move(sheet_name));
  impl.workbook->SetActiveSheetIndex(0);
  return file;
}

namespace {

// A package written straight into the staged output file.
class StagedSink : public PackageSink {
 public:
  explicit StagedSink(base::StagedFile& file) : file_(file) {}
  void WriteAt(uint64_t offset, std::string_view bytes) override { file_.WriteAt(offset, bytes); }
  void Truncate(uint64_t size) override { file_.Truncate(size); }

 private:
  base::StagedFile& file_;
};

// A package written into memory.
class StringSink : public PackageSink {
 public:
  void WriteAt(uint64_t offset, std::string_view bytes) override {
    if (bytes_.size() < offset + bytes.size()) bytes_.resize(offset + bytes.size());
    bytes_.replace(offset, bytes.size(), bytes);
  }
  void Truncate(uint64_t size) override { bytes_.resize(size); }
  std::string Take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

}  // namespace

std::vector<base::Message> WriteWorkbook(const WorkbookFile& file, const std::filesystem::path& target,
                                         const WriteOptions& options) {
  const auto kind = KindFromPath(target);
  if (!kind) throw WriteError({base::N_("%1$s: not a .xlsx or .csv file name"), {target.string()}});
  try {
    base::StagedFile staged(target);
    std::vector<base::Message> warnings;
    switch (*kind) {
      case FileKind::Csv:
        WriteCsv(file, [&](std::string_view chunk) { staged.Write(chunk); }, target.string(), options);
        break;
      case FileKind::Xlsx: {
        StagedSink sink(staged);
        warnings = WriteXlsx(file, sink, target.string(), options);
        break;
      }
    }
    staged.Commit();
    if (!staged.notice().empty()) warnings.push_back(staged.notice());
    return warnings;
  } catch (const base::OutputError& e) {
    throw WriteError(e.message());
  }
}

std::string WriteWorkbookBytes(const WorkbookFile& file, FileKind kind, std::vector<base::Message>* warnings,
                               const WriteOptions& options) {
  switch (kind) {
    case FileKind::Csv:
      return CsvText(file, options);
    case FileKind::Xlsx: {
      StringSink sink;
      auto w = WriteXlsx(file, sink, file.impl().name, options);
      if (warnings) *warnings = std::move(w);
      return sink.Take();
    }
  }
  return "";
}

}  // namespace lumbrel::io
