#include "platform/posix/library_folder.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "base/message.h"

namespace lumbrel::platform {

std::string LibraryFolder() {
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) throw base::Error({base::N_("cannot find the program's folder: /proc/self/exe: %1$s"), {error.message()}});
  std::string folder = exe.parent_path().string();
  return folder.empty() ? "/" : folder;
}

}  // namespace lumbrel::platform
