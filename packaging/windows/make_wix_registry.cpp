// make_wix_registry INCLUDE QUERIES FOLDER_PROPERTY FILE_NAME
// Writes the installer's registry entries for the library FILE_NAME installed in the folder that
// the installer's property FOLDER_PROPERTY names: INCLUDE gets the WiX include, QUERIES the SQL
// updates for the texts beyond ASCII, one a line. Run by the build of the installer.

#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

#include "addin/registration.h"
#include "packaging/windows/wix_registry.h"

namespace {

// A folder no real value contains, so that only the library's path and folder are replaced.
constexpr const char* kStandInFolder = "Z:\\lumbrel-install-folder\\";

bool WriteFile(const char* path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) std::fprintf(stderr, "make_wix_registry: cannot write %s\n", path);
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: make_wix_registry INCLUDE QUERIES FOLDER_PROPERTY FILE_NAME\n");
    return 2;
  }
  try {
    const std::string module_path = std::string(kStandInFolder) + argv[4];
    const lumbrel::packaging::WixRegistry registry =
        lumbrel::packaging::MakeWixRegistry(lumbrel::addin::RegistrationValues(module_path), module_path, argv[3]);
    std::string queries;
    for (const std::string& q : registry.queries) queries += q + "\n";
    return WriteFile(argv[1], registry.include) && WriteFile(argv[2], queries) ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_wix_registry: %s\n", e.what());
    return 1;
  }
}
