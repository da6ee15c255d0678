#pragma once
// Output files that appear whole or not at all.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lumbrel::exports {

/// A file that could not be created, written or put in its place: the message names it.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// A file that replaces `target` only when committed. It is written under a temporary name in
/// the target's folder and then renamed over the target, so that nobody sees half a file and a
/// run that fails leaves the target as it was. Without Commit the temporary file is removed.
/// A target that is a symbolic link stays one: the file it names is replaced.
class StagedFile {
 public:
  /// Creates the temporary file; throws OutputError when the folder does not take it.
  explicit StagedFile(std::filesystem::path target);
  ~StagedFile();
  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&&) = delete;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  const std::filesystem::path& target() const { return target_; }
  /// Where to write; a writer that opens files by name (the DXF library) may open it itself.
  const std::filesystem::path& temp_path() const { return temp_; }

  /// Replaces the temporary file's content; throws OutputError.
  void Write(std::string_view content);
  /// Renames the temporary file over the target; throws OutputError.
  void Commit();

 private:
  std::filesystem::path target_;
  std::filesystem::path temp_;
  bool committed_ = false;
};

/// Makes `copy` a copy of `file` with its permissions, replacing an existing `copy` whole or
/// not at all; throws OutputError naming the file that could not be read or written.
void CopyAtomically(const std::filesystem::path& file, const std::filesystem::path& copy);

/// "cannot write out/a.dxf: No such file or directory" from the current errno.
std::string CannotMessage(std::string_view what, const std::filesystem::path& path);

}  // namespace lumbrel::exports
