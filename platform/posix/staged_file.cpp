#include "platform/staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace lumbrel::platform {
namespace {

[[noreturn]] void Fail(const std::filesystem::path& target, int error) {
  throw OutputError("cannot write " + target.string() + ": " + std::strerror(error));
}

// Closes a descriptor when it goes out of scope.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// The permissions the replaced file had, or those a new file gets under the umask.
mode_t ModeFor(const std::filesystem::path& target) {
  struct stat st;
  if (::stat(target.c_str(), &st) == 0) return st.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

StagedFile::StagedFile(std::filesystem::path target) : target_(std::move(target)) {
  if (target_.filename().empty()) throw OutputError("cannot write " + target_.string() + ": not a file name");
  // Writing to a symbolic link writes the file it names and keeps the link, as an editor does.
  std::error_code ec;
  if (std::filesystem::is_symlink(target_, ec)) {
    std::filesystem::path resolved = std::filesystem::weakly_canonical(target_, ec);
    if (ec) throw OutputError("cannot write " + target_.string() + ": cannot follow the link (" + ec.message() + ")");
    target_ = std::move(resolved);
  }
  // mkstemp creates the file exclusively: an existing file of that name is never taken over.
  std::string name = (target_.parent_path() / ("." + target_.filename().string() + ".XXXXXX")).string();
  if (target_.parent_path().empty()) name = "." + target_.filename().string() + ".XXXXXX";
  fd_ = ::mkstemp(name.data());
  if (fd_ < 0) Fail(target_, errno);
  temp_ = std::move(name);
}

StagedFile::~StagedFile() { Discard(); }

StagedFile::StagedFile(StagedFile&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::move(other.temp_)), fd_(std::exchange(other.fd_, -1)),
      committed_(other.committed_) {
  other.temp_.clear();
}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
  if (this != &other) {
    Discard();
    target_ = std::move(other.target_);
    temp_ = std::move(other.temp_);
    fd_ = std::exchange(other.fd_, -1);
    committed_ = other.committed_;
    other.temp_.clear();
  }
  return *this;
}

void StagedFile::Discard() noexcept {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

void StagedFile::Write(std::string_view content) {
  if (fd_ < 0) Fail(target_, EBADF);
  while (!content.empty()) {
    const ssize_t n = ::write(fd_, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(target_, errno);
    }
    content.remove_prefix(static_cast<size_t>(n));
  }
}

void StagedFile::Commit() {
  if (temp_.empty() || committed_) Fail(target_, EBADF);
  if (fd_ >= 0 && ::close(std::exchange(fd_, -1)) != 0) Fail(target_, errno);
  {
    // By name: a writer may have replaced the staged file with one of its own.
    Descriptor staged{::open(temp_.c_str(), O_RDONLY)};
    if (staged.fd < 0) Fail(target_, errno);
    if (::fchmod(staged.fd, ModeFor(target_)) != 0) Fail(target_, errno);
    if (::fsync(staged.fd) != 0) Fail(target_, errno);
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) Fail(target_, errno);
  committed_ = true;
  // The new name, too, should survive a power cut.
  const std::filesystem::path folder = target_.parent_path().empty() ? "." : target_.parent_path();
  Descriptor directory{::open(folder.c_str(), O_RDONLY | O_DIRECTORY)};
  if (directory.fd >= 0) ::fsync(directory.fd);
}

}  // namespace lumbrel::platform
