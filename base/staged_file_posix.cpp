#include "base/staged_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

namespace lumbrel::base {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const fs::path& target, int error) {
  throw OutputError({base::N_("cannot write %1$s: %2$s"), {target.string(), std::strerror(error)}});
}
[[noreturn]] void Refuse(const fs::path& target, base::Message why) {
  throw OutputError({base::N_("cannot write %1$s: %2$s"), {target.string(), std::move(why)}});
}
[[noreturn]] void FailToRead(const fs::path& file, int error) {
  throw OutputError({base::N_("cannot read %1$s: %2$s"), {file.string(), std::strerror(error)}});
}

// Closes a descriptor when it goes out of scope.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

base::MessageId KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return base::N_("a folder");
  if (S_ISCHR(mode)) return base::N_("a character device");
  if (S_ISBLK(mode)) return base::N_("a block device");
  if (S_ISFIFO(mode)) return base::N_("a FIFO (named pipe)");
  if (S_ISSOCK(mode)) return base::N_("a socket");
  return base::N_("not a regular file");
}

// The path with every symbolic link at its end followed, as opening it would follow them;
// `exists` tells whether it names a file, `st` is that file's status.
fs::path FollowLinks(const fs::path& path, bool& exists, struct stat& st) {
  fs::path p = path;
  for (int hops = 0; hops < 40; ++hops) {
    if (::lstat(p.c_str(), &st) != 0) {
      if (errno != ENOENT) Fail(path, errno);
      exists = false;
      return p;
    }
    if (!S_ISLNK(st.st_mode)) {
      exists = true;
      return p;
    }
    std::vector<char> buffer(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    const ssize_t n = ::readlink(p.c_str(), buffer.data(), buffer.size());
    if (n < 0) Fail(path, errno);
    const fs::path link(std::string(buffer.data(), static_cast<size_t>(n)));
    p = link.is_absolute() ? link : p.parent_path() / link;
  }
  Fail(path, ELOOP);
}

fs::path FolderOf(const fs::path& path) { return path.parent_path().empty() ? fs::path(".") : path.parent_path(); }

// What lstat says of `path` itself, a link not followed; false when there is nothing of that name.
bool EntryAt(const fs::path& path, struct stat& st) {
  if (::lstat(path.c_str(), &st) == 0) return true;
  if (errno != ENOENT) Fail(path, errno);
  return false;
}

// A symbolic link at a name that is never written through one.
[[noreturn]] void RefuseLink(const fs::path& path) {
  std::vector<char> buffer(PATH_MAX + 1);
  const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size() - 1);
  const std::string to = n > 0 ? std::string(buffer.data(), static_cast<size_t>(n)) : std::string("?");
  Refuse(path, {base::N_("it is a symbolic link (to %1$s), which a backup is never written through"), {to}});
}

// The identity of a resolved path and the refusals of a path that cannot take an output.
FileIdentity IdentityOf(const fs::path& given, const fs::path& resolved, bool exists, const struct stat& st) {
  if (exists) {
    if (!S_ISREG(st.st_mode)) {
      if (resolved == given) Refuse(given, {base::N_("it is %1$s, not a regular file"), {KindOf(st.st_mode)}});
      Refuse(given, {base::N_("%1$s is %2$s, not a regular file"), {resolved.string(), KindOf(st.st_mode)}});
    }
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), ""};
  }
  const std::string name = resolved.filename().string();
  if (name.empty() || name == "." || name == "..") Refuse(given, base::N_("not a file name"));
  struct stat folder;
  if (::stat(FolderOf(resolved).c_str(), &folder) != 0) Fail(given, errno);
  if (!S_ISDIR(folder.st_mode)) Fail(given, ENOTDIR);
  return {static_cast<uint64_t>(folder.st_dev), static_cast<uint64_t>(folder.st_ino), name};
}

// --- temporary names removed on a signal ---

// Fixed slots, so that a signal handler reads them without taking a lock or allocating. A
// slot is free, being filled, or armed; the handler removes the files of the armed ones.
constexpr int kSlots = 64;
enum SlotState : int { kFree, kFilling, kArmed };
struct Slot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};
Slot g_slots[kSlots];
constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_previous[std::size(kCleanedSignals)];

extern "C" void RemoveStagedFiles(int signal) {
  for (Slot& slot : g_slots) {
    if (slot.state.load() == kArmed) ::unlink(slot.path);
  }
  // Then what the signal does otherwise, so that the program ends as it would have.
  for (size_t i = 0; i < std::size(kCleanedSignals); ++i) {
    if (kCleanedSignals[i] == signal) ::sigaction(signal, &g_previous[i], nullptr);
  }
  ::raise(signal);
}

void InstallHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (size_t i = 0; i < std::size(kCleanedSignals); ++i) {
      struct sigaction previous;
      if (::sigaction(kCleanedSignals[i], nullptr, &previous) != 0) continue;
      // A signal the program was told to ignore (nohup) stays ignored.
      if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) continue;
      g_previous[i] = previous;
      struct sigaction action {};
      action.sa_handler = RemoveStagedFiles;
      sigemptyset(&action.sa_mask);
      for (int other : kCleanedSignals) sigaddset(&action.sa_mask, other);
      ::sigaction(kCleanedSignals[i], &action, nullptr);
    }
  });
}

// The slot that now holds `temp`, or -1 when none is free (the file is then only removed by
// its owner, not on a signal).
int Register(const fs::path& temp) {
  const std::string& text = temp.native();
  if (text.size() >= PATH_MAX) return -1;
  InstallHandlers();
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!g_slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(g_slots[i].path, text.c_str(), text.size() + 1);
    g_slots[i].state.store(kArmed);
    return i;
  }
  return -1;
}

void Release(int slot) {
  if (slot >= 0) g_slots[slot].state.store(kFree);
}

// A short temporary name: the target's name may be as long as the file system allows, and the
// temporary one must fit as well. Up to 24 bytes of it, cut at a character boundary, so that a
// leftover (after a power cut) still tells whose it was.
std::string TemporaryName(const std::string& name) {
  size_t keep = std::min<size_t>(name.size(), 24);
  while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  std::string temporary = ".";
  temporary.append(name, 0, keep);
  temporary += ".XXXXXX";
  return temporary;
}

// The extended attributes (access lists, labels, user attributes) of the open file `from_fd`,
// or of the file at `from` when there is none, onto the staged file; those the system does not
// let this user set, or the file system does not keep, stay behind.
void CopyExtendedAttributes(const fs::path& from, int from_fd, int to, const fs::path& target) {
  const auto list = [&](char* names, size_t size) {
    return from_fd >= 0 ? ::flistxattr(from_fd, names, size) : ::listxattr(from.c_str(), names, size);
  };
  const auto get = [&](const char* name, void* value, size_t size) {
    return from_fd >= 0 ? ::fgetxattr(from_fd, name, value, size) : ::getxattr(from.c_str(), name, value, size);
  };
  ssize_t size = list(nullptr, 0);
  if (size <= 0) return;
  std::vector<char> names(static_cast<size_t>(size));
  size = list(names.data(), names.size());
  if (size <= 0) return;
  for (size_t at = 0; at < static_cast<size_t>(size);) {
    const char* name = names.data() + at;
    at += std::strlen(name) + 1;
    const ssize_t length = get(name, nullptr, 0);
    if (length < 0) continue;
    std::vector<char> value(static_cast<size_t>(length));
    const ssize_t got = get(name, value.data(), value.size());
    if (got < 0) continue;
    if (::fsetxattr(to, name, value.data(), static_cast<size_t>(got), 0) != 0 && errno != EPERM &&
        errno != EACCES && errno != ENOTSUP) {
      Fail(target, errno);
    }
  }
}

}  // namespace

FileIdentity OutputIdentity(const fs::path& path, TargetLink link) {
  bool exists = false;
  struct stat st;
  if (link == TargetLink::Refuse) {
    exists = EntryAt(path, st);
    if (exists && S_ISLNK(st.st_mode)) RefuseLink(path);
    return IdentityOf(path, path, exists, st);
  }
  const fs::path resolved = FollowLinks(path, exists, st);
  return IdentityOf(path, resolved, exists, st);
}

std::optional<FileIdentity> ExistingFileIdentity(const fs::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), ""};
}

StagedFile::StagedFile(fs::path target, TargetLink link) : target_(std::move(target)), link_(link) {
  if (target_.filename().empty()) Refuse(target_, base::N_("not a file name"));
  // Writing to a symbolic link writes the file it names and keeps the link, as an editor does;
  // a name that is never written through a link is taken as it stands.
  bool exists = false;
  struct stat st;
  const fs::path given = target_;
  if (link_ == TargetLink::Refuse) {
    exists = EntryAt(given, st);
    if (exists && S_ISLNK(st.st_mode)) RefuseLink(given);
  } else {
    target_ = FollowLinks(given, exists, st);
  }
  IdentityOf(given, target_, exists, st);
  if (exists) {
    replaces_ = true;
    uid_ = st.st_uid;
    gid_ = st.st_gid;
    mode_ = st.st_mode & 07777;
    const uint64_t links = st.st_nlink;
    if (links > 1) {
      notice_ = links == 2 ? base::Message(base::N_("%1$s had 1 other name (hard links); the file was replaced, so "
                                                     "they keep the previous content"),
                                           {given.string()})
                           : base::Message(base::N_("%1$s had %2$s other names (hard links); the file was replaced, "
                                                    "so they keep the previous content"),
                                           {given.string(), links - 1});
    }
  }
  // mkostemp creates the file exclusively: an existing file of that name is never taken over.
  std::string name = (FolderOf(target_) / TemporaryName(target_.filename().string())).string();
  if (target_.parent_path().empty()) name = TemporaryName(target_.filename().string());
  fd_ = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) Fail(target_, errno);
  temp_ = std::move(name);
  slot_ = Register(temp_);
}

StagedFile::~StagedFile() { Discard(); }

StagedFile::StagedFile(StagedFile&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::move(other.temp_)), fd_(std::exchange(other.fd_, -1)),
      slot_(std::exchange(other.slot_, -1)), committed_(other.committed_), replaces_(other.replaces_),
      link_(other.link_), uid_(other.uid_), gid_(other.gid_), mode_(other.mode_),
      attributes_from_(std::exchange(other.attributes_from_, -1)), notice_(std::move(other.notice_)) {
  other.temp_.clear();
}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
  if (this != &other) {
    Discard();
    target_ = std::move(other.target_);
    temp_ = std::move(other.temp_);
    fd_ = std::exchange(other.fd_, -1);
    slot_ = std::exchange(other.slot_, -1);
    committed_ = other.committed_;
    replaces_ = other.replaces_;
    link_ = other.link_;
    attributes_from_ = std::exchange(other.attributes_from_, -1);
    uid_ = other.uid_;
    gid_ = other.gid_;
    mode_ = other.mode_;
    notice_ = std::move(other.notice_);
    other.temp_.clear();
  }
  return *this;
}

void StagedFile::Discard() noexcept {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
  Release(std::exchange(slot_, -1));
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

void StagedFile::WriteAt(uint64_t offset, std::string_view content) {
  if (fd_ < 0) Fail(target_, EBADF);
  while (!content.empty()) {
    const ssize_t n = ::pwrite(fd_, content.data(), content.size(), static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(target_, errno);
    }
    content.remove_prefix(static_cast<size_t>(n));
    offset += static_cast<uint64_t>(n);
  }
}

void StagedFile::Truncate(uint64_t size) {
  if (fd_ < 0) Fail(target_, EBADF);
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) Fail(target_, errno);
}

// Gives `temp` the name `target` only where nothing stands at it, in one step; false (errno
// EEXIST) where something does. A file system without renameat2's RENAME_NOREPLACE gets a hard
// link, which fails as well at a taken name, and the temporary name removed.
bool RenameIfFree(const fs::path& temp, const fs::path& target) {
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  if (::link(temp.c_str(), target.c_str()) != 0) return false;
  ::unlink(temp.c_str());
  return true;
}

void StagedFile::Commit(Existing existing) {
  if (temp_.empty() || committed_ || fd_ < 0) Fail(target_, EBADF);
  if (replaces_) {
    // The owner first: changing it clears the set-user-id bits, which the mode then restores.
    if (::fchown(fd_, static_cast<uid_t>(uid_), static_cast<gid_t>(gid_)) != 0) {
      if (errno != EPERM) Fail(target_, errno);
      // Only root gives a file away; a member of the file's group may still keep that.
      const bool group_kept = ::fchown(fd_, static_cast<uid_t>(-1), static_cast<gid_t>(gid_)) == 0;
      const bool owner_kept = static_cast<uint64_t>(::geteuid()) == uid_;
      if (!owner_kept || !group_kept) {
        const base::MessageId lost =
            owner_kept   ? base::N_("%1$s now has this user's group (the system lets only root keep what it had)")
            : group_kept ? base::N_("%1$s now belongs to this user (the system lets only root keep what it had)")
                         : base::N_("%1$s now belongs to this user and group (the system lets only root keep what it "
                                    "had)");
        notice_ = base::Join(std::move(notice_), {lost, {target_.string()}});
      }
    }
    CopyExtendedAttributes(target_, attributes_from_, fd_, target_);
    if (::fchmod(fd_, static_cast<mode_t>(mode_)) != 0) Fail(target_, errno);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd_, 0666 & ~mask) != 0) Fail(target_, errno);
  }
  if (::fsync(fd_) != 0) Fail(target_, errno);
  if (::close(std::exchange(fd_, -1)) != 0) Fail(target_, errno);
  // The target may have become something else while the content was written. A link put at a
  // name that is never written through one is replaced by the rename, which does not follow it.
  bool exists = false;
  struct stat st;
  if (link_ == TargetLink::Refuse) {
    exists = EntryAt(target_, st);
    if (!exists || !S_ISLNK(st.st_mode)) IdentityOf(target_, target_, exists, st);
  } else {
    const fs::path now = FollowLinks(target_, exists, st);
    IdentityOf(target_, now, exists, st);
  }
  Place(existing);
}

void StagedFile::Place(Existing existing) {
  switch (existing) {
    case Existing::Replace:
      if (::rename(temp_.c_str(), target_.c_str()) != 0) Fail(target_, errno);
      break;
    case Existing::Keep:
      if (!RenameIfFree(temp_, target_)) {
        if (errno != EEXIST) Fail(target_, errno);
        throw TargetTaken({base::N_("cannot write %1$s: %2$s"), {target_.string(), base::N_("it is there already")}});
      }
      break;
  }
  committed_ = true;
  Release(std::exchange(slot_, -1));
  // The new name, too, should survive a power cut.
  Descriptor directory{::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (directory.fd >= 0) ::fsync(directory.fd);
}

base::Message KeepCopy(const fs::path& file, const fs::path& copy, Existing existing) {
  Descriptor in{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) FailToRead(file, errno);
  struct stat st;
  if (::fstat(in.fd, &st) != 0) FailToRead(file, errno);
  if (!S_ISREG(st.st_mode)) Refuse(file, {base::N_("it is %1$s, not a regular file"), {KindOf(st.st_mode)}});
  StagedFile staged(copy, TargetLink::Refuse);
  std::vector<char> buffer(size_t{1} << 20);
  for (;;) {
    const ssize_t n = ::read(in.fd, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      FailToRead(file, errno);
    }
    if (n == 0) break;
    staged.Write(std::string_view(buffer.data(), static_cast<size_t>(n)));
  }
  // The copy belongs to whom the file belongs and is readable to whom it is readable, not to
  // the user running the command (root, for another user's survey) or to the older copy's.
  // Until then it is the staged file's owner-only one.
  staged.replaces_ = true;
  staged.uid_ = st.st_uid;
  staged.gid_ = st.st_gid;
  staged.mode_ = st.st_mode & 07777;
  staged.attributes_from_ = in.fd;
  try {
    staged.Commit(existing);
  } catch (...) {
    staged.attributes_from_ = -1;
    throw;
  }
  staged.attributes_from_ = -1;
  return staged.notice();
}

}  // namespace lumbrel::base
