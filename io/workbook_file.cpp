#include "io/workbook_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "io/xlsx_package.h"

namespace lumbrel::io {
namespace {

constexpr uintmax_t kMaxInputBytes = 2ull << 30;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string ReadAll(const std::filesystem::path& input) {
  std::error_code ec;
  auto status = std::filesystem::status(input, ec);
  if (ec || !std::filesystem::exists(status)) throw ReadError(input.string() + ": no such file");
  if (!std::filesystem::is_regular_file(status)) throw ReadError(input.string() + ": not a regular file");
  uintmax_t size = std::filesystem::file_size(input, ec);
  if (ec) throw ReadError(input.string() + ": " + ec.message());
  if (size > kMaxInputBytes) {
    throw ReadError(input.string() + ": " + std::to_string(size) + " bytes, more than a workbook file may have");
  }
  std::ifstream in(input, std::ios::binary);
  if (!in) throw ReadError(input.string() + ": cannot open it (" + std::strerror(errno) + ")");
  std::string bytes(static_cast<size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  if (static_cast<uintmax_t>(in.gcount()) != size) throw ReadError(input.string() + ": could not read it whole");
  return bytes;
}

// A file descriptor that is closed when it goes out of scope.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

void WriteFd(int fd, std::string_view data, const std::string& what) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw WriteError(what + ": " + std::strerror(errno));
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
}

void SyncFile(const std::string& path, const std::string& what) {
  Fd f{::open(path.c_str(), O_RDONLY)};
  if (f.fd < 0 || ::fsync(f.fd) != 0) throw WriteError(what + ": " + std::strerror(errno));
}

}  // namespace

WorkbookFile::WorkbookFile() : impl_(std::make_unique<Impl>()) {}
WorkbookFile::~WorkbookFile() = default;

host::MemoryWorkbook& WorkbookFile::workbook() const { return *impl_->workbook; }
host::MemorySheet& WorkbookFile::sheet() const { return impl_->workbook->Sheet(impl_->sheet_index); }
FileKind WorkbookFile::kind() const { return impl_->kind; }
const std::filesystem::path& WorkbookFile::source() const { return impl_->source; }
const std::string& WorkbookFile::csv_encoding() const { return impl_->csv_encoding; }

bool KindFromPath(const std::filesystem::path& path, FileKind& kind) {
  std::string ext = Lower(path.extension().string());
  if (ext == ".xlsx") {
    kind = FileKind::Xlsx;
    return true;
  }
  if (ext == ".csv") {
    kind = FileKind::Csv;
    return true;
  }
  return false;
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
  throw ReadError(name + ": unknown file kind");
}

std::unique_ptr<WorkbookFile> ReadWorkbook(const std::filesystem::path& input, const ReadOptions& options) {
  FileKind kind;
  if (!KindFromPath(input, kind)) throw ReadError(input.string() + ": not a .xlsx or .csv file");
  auto file = ReadWorkbookBytes(ReadAll(input), kind, input.string(), options);
  file->impl().source = input;
  return file;
}

std::unique_ptr<WorkbookFile> NewWorkbookFile(std::string sheet_name) {
  auto file = std::make_unique<WorkbookFile>();
  WorkbookFile::Impl& impl = file->impl();
  impl.kind = FileKind::Xlsx;
  impl.name = sheet_name;
  impl.workbook = std::make_unique<host::MemoryWorkbook>();
  impl.workbook->AddSheet(std::move(sheet_name));
  impl.workbook->SetActiveSheetIndex(0);
  return file;
}

std::vector<std::string> WriteWorkbook(const WorkbookFile& file, const std::filesystem::path& target,
                                       const WriteOptions& options) {
  FileKind kind;
  std::string what = target.string();
  if (!KindFromPath(target, kind)) throw WriteError(what + ": not a .xlsx or .csv file name");
  // A link is written through: the file it names gets the result, and the link stays a link.
  std::filesystem::path output = target;
  std::error_code ec;
  if (std::filesystem::is_symlink(target, ec)) {
    output = std::filesystem::weakly_canonical(target, ec);
    if (ec) throw WriteError(what + ": cannot follow the link (" + ec.message() + ")");
  }
  std::filesystem::path folder = output.parent_path();
  if (folder.empty()) folder = ".";
  // The temporary file lies beside the target, so that the rename stays on one file system
  // and replaces the target in one step.
  std::string temp_name = ".";
  temp_name += output.filename().string();
  temp_name += ".XXXXXX";
  std::string temp = (folder / temp_name).string();
  Fd fd{::mkstemp(temp.data())};
  if (fd.fd < 0) throw WriteError(what + ": cannot create a file in " + folder.string() + " (" + std::strerror(errno) + ")");
  struct RemoveUnlessKept {
    std::string path;
    bool keep = false;
    ~RemoveUnlessKept() {
      if (!keep) ::unlink(path.c_str());
    }
  } guard{temp};

  std::vector<std::string> warnings;
  switch (kind) {
    case FileKind::Csv:
      WriteFd(fd.fd, CsvText(file, options), what);
      break;
    case FileKind::Xlsx:
      warnings = WriteXlsx(file, temp, options);
      break;
  }
  SyncFile(temp, what);
  // The result gets the target's permissions, or those a new file gets.
  struct stat st;
  mode_t mode;
  if (::stat(output.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::chmod(temp.c_str(), mode);
  if (::rename(temp.c_str(), output.c_str()) != 0) {
    throw WriteError(what + ": cannot put the result in place (" + std::strerror(errno) + ")");
  }
  guard.keep = true;
  return warnings;
}

std::string WriteWorkbookBytes(const WorkbookFile& file, FileKind kind, std::vector<std::string>* warnings) {
  switch (kind) {
    case FileKind::Csv:
      return CsvText(file, {});
    case FileKind::Xlsx: {
      std::string temp = (std::filesystem::temp_directory_path() / "lumbrel-xlsx.XXXXXX").string();
      Fd fd{::mkstemp(temp.data())};
      if (fd.fd < 0) throw WriteError(temp + ": " + std::strerror(errno));
      struct Remove {
        std::string path;
        ~Remove() { ::unlink(path.c_str()); }
      } remove{temp};
      auto w = WriteXlsx(file, temp, {});
      if (warnings) *warnings = std::move(w);
      std::ifstream in(temp, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  return "";
}

}  // namespace lumbrel::io
