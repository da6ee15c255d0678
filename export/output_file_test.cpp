#include "export/output_file.h"

#include <gtest/gtest.h>

#include "export/test_support.h"

namespace lumbrel::exports {
namespace {

using testing::ReadFile;
using testing::ScratchDir;

size_t FilesIn(const std::filesystem::path& folder) {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
  return count;
}

TEST(StagedFile, ReplacesTheTargetOnlyWhenCommittedAndKeepsItsPermissions) {
  ScratchDir scratch;
  const auto target = scratch / "drawing.txt";
  testing::WriteFile(target, "the user's file");
  const auto kOwnerOnly = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
  std::filesystem::permissions(target, kOwnerOnly);
  {
    StagedFile staged(target);
    staged.Write("new lines");
    EXPECT_EQ(ReadFile(target), "the user's file");  // nothing shows until the commit
    staged.Commit();
  }
  EXPECT_EQ(ReadFile(target), "new lines");
  EXPECT_EQ(std::filesystem::status(target).permissions(), kOwnerOnly);
  EXPECT_EQ(FilesIn(scratch.path()), 1u);
}

TEST(StagedFile, LeavesTheTargetAsItWasAndNoTemporaryFileWithoutACommit) {
  ScratchDir scratch;
  const auto target = scratch / "drawing.txt";
  testing::WriteFile(target, "the user's file");
  {
    StagedFile staged(target);
    staged.Write("half a drawing");
    EXPECT_EQ(FilesIn(scratch.path()), 2u);
  }
  EXPECT_EQ(ReadFile(target), "the user's file");
  EXPECT_EQ(FilesIn(scratch.path()), 1u);
}

TEST(StagedFile, ReplacesTheFileASymbolicLinkNamesAndKeepsTheLink) {
  ScratchDir scratch;
  std::filesystem::create_directory(scratch / "drawings");
  const auto file = scratch / "drawings" / "road.dxf";
  const auto link = scratch / "latest.dxf";
  testing::WriteFile(file, "old drawing");
  std::filesystem::create_symlink(std::filesystem::path("drawings") / "road.dxf", link);
  StagedFile staged(link);
  staged.Write("new drawing");
  staged.Commit();
  EXPECT_TRUE(std::filesystem::is_symlink(link));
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
}  // namespace lumbrel::exports
