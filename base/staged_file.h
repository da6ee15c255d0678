#pragma once
// Output files that appear whole or not at all: the one way the program writes a file the
// user named (workbooks, command text, DXF, SVG, the dialog picture), and the one place that
// says whether a path may take an output and which file it names.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/message.h"

namespace lumbrel::base {

/// A file that could not be created, written or put in its place, or a path that cannot take
/// an output; the message names the target and the reason: "cannot write out/a.dxf: No such
/// file or directory", "cannot write x.xlsx: /dev/null is a character device, not a regular file".
class OutputError : public base::Error {
 public:
  using base::Error::Error;
};

/// Which file a path names, links followed: an existing file by its device and inode, a name
/// that does not exist yet by its folder's device and inode and the name itself. Two paths of
/// equal identity write one file ("out.xlsx", "./out.xlsx", "sub/../out.xlsx", a hard link,
/// a symbolic link to it).
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  std::string new_name;  // "" for an existing file
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

/// What an output does with a symbolic link at its name: write the file the link names (what
/// a user who made the link wants of an output), or refuse (a backup, whose name beside INPUT
/// anybody who may write that folder can take before the program runs).
enum class TargetLink { Follow, Refuse };

/// What committing does with anything already at the target's name: replace it (an output), or
/// leave it and fail with TargetTaken (a backup, which never replaces an older one).
enum class Existing { Replace, Keep };

/// Something stood at the name a file was to take without replacing anything; nothing was
/// changed, and the caller may choose another name.
class TargetTaken : public OutputError {
 public:
  using OutputError::OutputError;
};

/// The identity of `path` as an output; throws OutputError when it cannot take one: it is (or
/// a link names) a folder, a device, a FIFO or a socket, its folder is missing, or its links go
/// round in a circle; with TargetLink::Refuse, when it is a symbolic link.
FileIdentity OutputIdentity(const std::filesystem::path& path, TargetLink link = TargetLink::Follow);

/// The identity of an existing file, links followed; nullopt when there is none.
std::optional<FileIdentity> ExistingFileIdentity(const std::filesystem::path& path);

/// A file that replaces `target` only when committed. It is written under a short temporary
/// name in the target's folder (so that the rename stays on one file system), forced to the
/// disk, given the replaced file's permissions, owner and group (as far as the system lets this
/// user keep them) and extended attributes (or a new file's permissions, under the umask), and
/// renamed over the target, so that nobody sees half a file and a run that fails leaves the
/// target as it was. A target that is a symbolic link stays one: the file it names is replaced.
/// A target that is not a regular file is refused. Without Commit the temporary file is
/// removed; so it is when SIGINT, SIGTERM or SIGHUP ends the program. Move-only.
class StagedFile {
 public:
  /// Creates the temporary file; throws OutputError when the target cannot take an output or
  /// the folder does not take the file. With TargetLink::Refuse a symbolic link at `target` is
  /// refused, and one put there meanwhile is replaced by the file, never followed.
  explicit StagedFile(std::filesystem::path target, TargetLink link = TargetLink::Follow);
  ~StagedFile();
  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&& other) noexcept;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  /// The file that is replaced (the one a link names).
  const std::filesystem::path& target() const { return target_; }
  /// Where the content is staged.
  const std::filesystem::path& temp_path() const { return temp_; }

  /// Appends to the staged content; throws OutputError.
  void Write(std::string_view content);
  /// Writes at an offset of the staged content (a writer that goes back to fill in sizes);
  /// throws OutputError.
  void WriteAt(uint64_t offset, std::string_view content);
  /// Cuts the staged content to `size` bytes; throws OutputError.
  void Truncate(uint64_t size);
  /// Forces the staged file to the disk and renames it over the target; throws OutputError,
  /// leaving the target as it was. With Existing::Keep the file takes the name only where
  /// nothing stands (file, link or anything else), in one step, and throws TargetTaken where
  /// something does, the temporary file then removed with the object.
  void Commit(Existing existing = Existing::Replace);

  /// What the user should know about the replacement, empty when nothing: that the replaced file
  /// had other names (hard links), which keep the previous content, or that its owner could
  /// not be kept.
  const base::Message& notice() const { return notice_; }

 private:
  friend base::Message KeepCopy(const std::filesystem::path& file, const std::filesystem::path& copy, Existing existing);
  void Discard() noexcept;
  // The last step of Commit: the rename, and the folder forced to the disk.
  void Place(Existing existing);

  std::filesystem::path target_;
  std::filesystem::path temp_;
  int fd_ = -1;
  int slot_ = -1;  // where the signal handlers find the temporary name
  bool committed_ = false;
  bool replaces_ = false;  // the target exists
  TargetLink link_ = TargetLink::Follow;
  uint64_t uid_ = 0, gid_ = 0, mode_ = 0;
  int attributes_from_ = -1;  // an open file whose extended attributes it takes, else the target's
  base::Message notice_;
};

/// Makes `copy` a copy of `file`, whole or not at all, with the owner, group, permissions and
/// extended attributes of `file` (as far as the system lets this user give them): the previous
/// file that a backup keeps. A symbolic link at `copy` is refused, never followed; the copy is
/// never readable by anybody `file` is not readable to. With Existing::Keep nothing at `copy`
/// is replaced: TargetTaken when something stands there. Returns what the user should know
/// (nothing, or a StagedFile notice); throws OutputError naming the file and the reason.
base::Message KeepCopy(const std::filesystem::path& file, const std::filesystem::path& copy,
                     Existing existing = Existing::Replace);

}  // namespace lumbrel::base
