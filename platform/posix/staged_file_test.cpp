#include "platform/staged_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <random>
#include <utility>

namespace lumbrel::platform {
namespace {

namespace fs = std::filesystem;

// A folder of its own for the running test, removed afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = fs::temp_directory_path() /
            ("lumbrel-staged-" + std::string(info->name()) + "-" + std::to_string(std::random_device()()));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  fs::path operator/(std::string_view name) const { return path_ / name; }

 private:
  fs::path path_;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void WriteFile(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

size_t FilesIn(const fs::path& folder) {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++count;
  return count;
}

TEST(StagedFile, ReplacesTheTargetOnlyWhenCommittedAndKeepsItsPermissions) {
  ScratchDir scratch;
  const auto target = scratch / "drawing.txt";
  WriteFile(target, "the user's file");
  const auto kOwnerOnly = fs::perms::owner_read | fs::perms::owner_write;
  fs::permissions(target, kOwnerOnly);
  {
    StagedFile staged(target);
    staged.Write("new ");
    staged.Write("lines");
    EXPECT_EQ(ReadFile(target), "the user's file");  // nothing shows until the commit
    staged.Commit();
  }
  EXPECT_EQ(ReadFile(target), "new lines");
  EXPECT_EQ(fs::status(target).permissions(), kOwnerOnly);
  EXPECT_EQ(FilesIn(scratch.path()), 1u);
}

TEST(StagedFile, GivesANewFileThePermissionsTheUmaskLeaves) {
  ScratchDir scratch;
  const mode_t before = ::umask(022);
  StagedFile staged(scratch / "new.svg");
  staged.Write("<svg/>");
  staged.Commit();
  ::umask(before);
  // Not mkstemp's owner-only 0600: others may read it as they may read any new file.
  EXPECT_EQ(fs::status(scratch / "new.svg").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

TEST(StagedFile, LeavesTheTargetAsItWasAndNoTemporaryFileWithoutACommit) {
  ScratchDir scratch;
  const auto target = scratch / "drawing.txt";
  WriteFile(target, "the user's file");
  {
    StagedFile staged(target);
    staged.Write("half a drawing");
    EXPECT_EQ(FilesIn(scratch.path()), 2u);
    // Moved away, the file is still one: only its last owner removes it.
    StagedFile moved = std::move(staged);
    StagedFile other(scratch / "other.txt");
    other = std::move(moved);
    EXPECT_EQ(FilesIn(scratch.path()), 2u);
  }
  EXPECT_EQ(ReadFile(target), "the user's file");
  EXPECT_EQ(FilesIn(scratch.path()), 1u);
}

TEST(StagedFile, TakesAStagedFileThatAWriterReplacedByName) {
  // The zip library writes a package beside the file it is given and renames it over it.
  ScratchDir scratch;
  const auto target = scratch / "book.xlsx";
  StagedFile staged(target);
  const auto aside = scratch / "aside";
  WriteFile(aside, "package");
  fs::rename(aside, staged.temp_path());
  staged.Commit();
  EXPECT_EQ(ReadFile(target), "package");
  EXPECT_EQ(FilesIn(scratch.path()), 1u);
}

TEST(StagedFile, ReplacesTheFileASymbolicLinkNamesAndKeepsTheLink) {
  ScratchDir scratch;
  fs::create_directory(scratch / "drawings");
  const auto file = scratch / "drawings" / "road.dxf";
  const auto link = scratch / "latest.dxf";
  WriteFile(file, "old drawing");
  fs::create_symlink(fs::path("drawings") / "road.dxf", link);
  StagedFile staged(link);
  staged.Write("new drawing");
  staged.Commit();
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFile(file), "new drawing");
}

TEST(StagedFile, NamesTheTargetWhenItsFolderIsMissing) {
  ScratchDir scratch;
  const auto target = scratch / "no-such-folder" / "drawing.dxf";
  try {
    StagedFile staged(target);
    FAIL() << "created a file in a missing folder";
  } catch (const OutputError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot write " + target.string() + ": No such file or directory");
  }
}

}  // namespace
}  // namespace lumbrel::platform
