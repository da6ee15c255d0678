#include "platform/posix/program_files.h"

#include <filesystem>
#include <system_error>

#include "addin/links.h"
#include "platform/posix/library_folder.h"

namespace lumbrel::platform {
namespace {

namespace fs = std::filesystem;

// "/usr/bin" + "../share/locale" -> "/usr/share/locale": the shortest form, with no "..",
// for the messages that show it.
std::string Below(const std::string& folder, const std::string& relative) {
  std::string joined = (fs::path(folder) / relative).lexically_normal().string();
  while (joined.size() > 1 && joined.back() == '/') joined.pop_back();
  return joined;
}

bool IsFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// A catalog folder of ours: one language folder in it holds lumbrel.mo. The shared
// PREFIX/share/locale holds other programs' catalogs too.
bool HoldsCatalogs(const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return false;
  for (const fs::directory_entry& language : it) {
    if (IsFile(language.path() / "LC_MESSAGES" / "lumbrel.mo")) return true;
  }
  return false;
}

}  // namespace

InstalledLayout BuiltInstalledLayout() { return {LUMBREL_MANUAL_FROM_PROGRAM, LUMBREL_CATALOGS_FROM_PROGRAM}; }

ProgramFiles FindProgramFiles(const std::string& program_folder, const InstalledLayout& layout) {
  ProgramFiles files{program_folder, program_folder + "/locale"};
  const std::string installed_manual = Below(program_folder, layout.manual_from_program);
  if (!IsFile(fs::path(program_folder) / addin::kManualFileName) &&
      IsFile(fs::path(installed_manual) / addin::kManualFileName)) {
    files.manual_folder = installed_manual;
  }
  const std::string installed_catalogs = Below(program_folder, layout.catalogs_from_program);
  if (!HoldsCatalogs(files.catalog_folder) && HoldsCatalogs(installed_catalogs)) {
    files.catalog_folder = installed_catalogs;
  }
  return files;
}

ProgramFiles FindProgramFiles() { return FindProgramFiles(LibraryFolder(), BuiltInstalledLayout()); }

}  // namespace lumbrel::platform
