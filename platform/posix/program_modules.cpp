#include "platform/posix/program_modules.h"

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "platform/posix/library_folder.h"

namespace lumbrel::platform {
namespace {

// Each module's handle, loaded once: a module is never unloaded, since what it gave out (its
// functions, the types of what it throws) stays in use.
void* LoadModule(const std::string& file) {
  static std::mutex mutex;
  static std::map<std::string, void*> loaded;
  std::lock_guard<std::mutex> lock(mutex);
  if (auto it = loaded.find(file); it != loaded.end()) return it->second;
  const std::string program = LibraryFolder();
  const std::vector<std::string> places = {program + "/" + file,
                                           program + "/" + LUMBREL_MODULES_FROM_PROGRAM + "/" + file};
  for (const std::string& place : places) {
    std::error_code missing;
    if (!std::filesystem::exists(place, missing)) continue;
    if (void* handle = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      loaded.emplace(file, handle);
      return handle;
    }
    // The system's reason names the file.
    const char* reason = dlerror();
    throw ModuleError({base::N_("the program's module %1$s cannot be loaded: %2$s"), {file, reason ? reason : place}});
  }
  throw ModuleError({base::N_("the program's module %1$s is neither in %2$s nor in %3$s"), {file, places[0], places[1]}});
}

}  // namespace

void* ModuleFunction(std::string_view name, std::string_view function) {
  const std::string file = "lumbrel-" + std::string(name) + ".so";
  void* handle = LoadModule(file);
  const std::string symbol(function);
  if (void* address = dlsym(handle, symbol.c_str())) return address;
  throw ModuleError({base::N_("the program's module %1$s has no %2$s"), {file, symbol}});
}

}  // namespace lumbrel::platform
