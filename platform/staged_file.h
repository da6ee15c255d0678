#pragma once
// Output files that appear whole or not at all: the one way the program writes a file the
// user named (workbooks, command text, DXF, SVG, the dialog picture).

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lumbrel::platform {

/// A file that could not be created, written or put in its place; the message names the target
/// and the system's reason: "cannot write out/a.dxf: No such file or directory".
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// A file that replaces `target` only when committed. It is written under a temporary name in
/// the target's folder (so that the rename stays on one file system), forced to the disk, given
/// the target's permissions (or a new file's, under the umask) and renamed over the target, so
/// that nobody sees half a file and a run that fails leaves the target as it was. A target that
/// is a symbolic link stays one: the file it names is replaced. Without Commit the temporary file
/// is removed. Move-only.
class StagedFile {
 public:
  /// Creates the temporary file; throws OutputError when the folder does not take it.
  explicit StagedFile(std::filesystem::path target);
  ~StagedFile();
  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&& other) noexcept;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  /// The file that is replaced (the one a link names).
  const std::filesystem::path& target() const { return target_; }
  /// Where the content is staged; a writer that opens files by name (the zip library) may
  /// write it itself, even by replacing it.
  const std::filesystem::path& temp_path() const { return temp_; }

  /// Appends to the staged content; throws OutputError.
  void Write(std::string_view content);
  /// Forces the staged file to the disk and renames it over the target; throws OutputError,
  /// leaving the target as it was.
  void Commit();

 private:
  void Discard() noexcept;

  std::filesystem::path target_;
  std::filesystem::path temp_;
  int fd_ = -1;
  bool committed_ = false;
};

}  // namespace lumbrel::platform
