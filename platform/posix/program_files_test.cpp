#include "platform/posix/program_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace lumbrel::platform {
namespace {

namespace fs = std::filesystem;

const InstalledLayout kLayout{"../share/doc/lumbrel", "../share/locale"};

struct Case {
  const char* layout;
  std::vector<std::string> files;  // below the root; the program lies in root/usr/bin
  std::string manual_folder;       // below the root
  std::string catalog_folder;
};

const Case kCases[] = {
    {"a build tree: both beside the program",
     {"usr/bin/使用说明书.pdf", "usr/bin/locale/zh_CN/LC_MESSAGES/lumbrel.mo", "usr/share/doc/lumbrel/使用说明书.pdf",
      "usr/share/locale/zh_CN/LC_MESSAGES/lumbrel.mo"},
     "usr/bin", "usr/bin/locale"},
    {"installed: both in the installed folders",
     {"usr/share/doc/lumbrel/使用说明书.pdf", "usr/share/locale/zh_CN/LC_MESSAGES/lumbrel.mo",
      "usr/share/locale/de/LC_MESSAGES/coreutils.mo"},
     "usr/share/doc/lumbrel", "usr/share/locale"},
    {"installed, catalogs of other programs only: beside the program",
     {"usr/share/doc/lumbrel/使用说明书.pdf", "usr/share/locale/zh_CN/LC_MESSAGES/coreutils.mo"},
     "usr/share/doc/lumbrel", "usr/bin/locale"},
    {"an empty locale folder beside the program does not hide the installed catalogs",
     {"usr/bin/locale/zh_CN/LC_MESSAGES/other.mo", "usr/share/locale/zh_CN/LC_MESSAGES/lumbrel.mo"},
     "usr/bin", "usr/share/locale"},
    {"nothing anywhere: beside the program", {"usr/bin/lumbrel"}, "usr/bin", "usr/bin/locale"},
    {"a folder named like the manual is no manual", {"usr/share/doc/lumbrel/使用说明书.pdf/x"}, "usr/bin",
     "usr/bin/locale"},
};

TEST(FindProgramFiles, TakesEachFileBesideTheProgramThenWhereItWasInstalled) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.layout);
    const fs::path root = fs::temp_directory_path() / ("lumbrel-program-files-" + std::to_string(std::random_device()()));
    fs::create_directories(root / "usr/bin");
    for (const std::string& file : c.files) {
      fs::create_directories((root / file).parent_path());
      std::ofstream(root / file) << "x";
    }
    const ProgramFiles found = FindProgramFiles((root / "usr/bin").string(), kLayout);
    EXPECT_EQ(found.manual_folder, (root / c.manual_folder).string());
    EXPECT_EQ(found.catalog_folder, (root / c.catalog_folder).string());
    fs::remove_all(root);
  }
}

}  // namespace
}  // namespace lumbrel::platform
