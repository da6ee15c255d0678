#include "export/output_file.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>
#include <utility>

namespace lumbrel::exports {

std::string CannotMessage(std::string_view what, const std::filesystem::path& path) {
  std::string message = "cannot ";
  message += what;
  message += ' ';
  message += path.string();
  if (errno != 0) {
    message += ": ";
    message += std::generic_category().message(errno);
  }
  return message;
}

StagedFile::StagedFile(std::filesystem::path target) : target_(std::move(target)) {
  if (target_.filename().empty()) throw OutputError("cannot write " + target_.string() + ": not a file name");
  // Writing to a symbolic link writes the file it names and keeps the link, as an editor does.
  std::error_code ec;
  if (std::filesystem::is_symlink(target_, ec)) {
    std::filesystem::path resolved = std::filesystem::weakly_canonical(target_, ec);
    if (!ec) target_ = std::move(resolved);
  }
  // The temporary file lies beside the target, so that the rename stays on one file system.
  // "x" creates it exclusively: an existing file of that name is never taken over.
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".tmp-%08x", static_cast<unsigned>(random()));
    std::filesystem::path candidate = target_;
    candidate += suffix;
    errno = 0;
    if (std::FILE* file = std::fopen(candidate.c_str(), "wbx")) {
      std::fclose(file);
      temp_ = std::move(candidate);
      return;
    }
    if (errno != EEXIST) break;
  }
  throw OutputError(CannotMessage("write", target_));
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::move(other.temp_)), committed_(other.committed_) {
  other.temp_.clear();
}

StagedFile::~StagedFile() {
  if (!committed_ && !temp_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(temp_, ignored);
  }
}

void StagedFile::Write(std::string_view content) {
  errno = 0;
  std::FILE* file = std::fopen(temp_.c_str(), "wb");
  if (file == nullptr) throw OutputError(CannotMessage("write", target_));
  const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) throw OutputError(CannotMessage("write", target_));
}

void StagedFile::Commit() {
  std::error_code error;
  // A file that is replaced keeps its permissions.
  const auto existing = std::filesystem::status(target_, error);
  if (!error && std::filesystem::exists(existing)) {
    std::filesystem::permissions(temp_, existing.permissions(), error);
  }
  error.clear();
  std::filesystem::rename(temp_, target_, error);
  if (error) throw OutputError("cannot write " + target_.string() + ": " + error.message());
  committed_ = true;
}

void CopyAtomically(const std::filesystem::path& file, const std::filesystem::path& copy) {
  errno = 0;
  std::ifstream in(file, std::ios::binary);
  if (!in) throw OutputError(CannotMessage("read", file));
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw OutputError(CannotMessage("read", file));
  StagedFile staged(copy);
  staged.Write(bytes);
  std::error_code error;
  const auto permissions = std::filesystem::status(file, error).permissions();
  staged.Commit();
  if (!error) std::filesystem::permissions(staged.target(), permissions, error);
}

}  // namespace lumbrel::exports
