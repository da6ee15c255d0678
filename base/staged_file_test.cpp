#include "base/staged_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <random>
#include <utility>
#include <vector>

namespace lumbrel::base {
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

TEST(StagedFile, WritesAtOffsetsAndCutsTheContent) {
  ScratchDir scratch;
  StagedFile staged(scratch / "book.xlsx");
  staged.Write("PK....rest of it");
  staged.WriteAt(2, "\x03\x04");
  staged.Truncate(10);
  staged.Commit();
  EXPECT_EQ(ReadFile(scratch / "book.xlsx"), "PK\x03\x04..rest");
}

TEST(FileIdentity, IsOneForEverySpellingOfOneFileAndItsNewName) {
  ScratchDir scratch;
  fs::create_directory(scratch / "sub");
  WriteFile(scratch / "out.xlsx", "a workbook");
  fs::create_hard_link(scratch / "out.xlsx", scratch / "sub" / "hard.xlsx");
  fs::create_symlink("../out.xlsx", scratch / "sub" / "soft.xlsx");
  fs::create_symlink("new.dxf", scratch / "dangling.dxf");
  struct Case {
    std::string a, b;
    bool same;
  };
  const Case kCases[] = {
      {"out.xlsx", "./out.xlsx", true},
      {"out.xlsx", "sub/../out.xlsx", true},
      {"out.xlsx", "sub/hard.xlsx", true},       // another name of the same file
      {"out.xlsx", "sub/soft.xlsx", true},       // a link to it
      {"new.dxf", "./new.dxf", true},            // not there yet: the folder and the name
      {"new.dxf", "sub/../new.dxf", true},
      {"new.dxf", "dangling.dxf", true},         // a link to a name not there yet
      {"new.dxf", "new.svg", false},
      {"new.dxf", "sub/new.dxf", false},
      {"out.xlsx", "sub/out.xlsx", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.a + " ~ " + c.b);
    EXPECT_EQ(OutputIdentity(scratch / c.a) == OutputIdentity(scratch / c.b), c.same);
  }
  EXPECT_EQ(ExistingFileIdentity(scratch / "sub/hard.xlsx"), OutputIdentity(scratch / "out.xlsx"));
  EXPECT_EQ(ExistingFileIdentity(scratch / "new.dxf"), std::nullopt);
}

TEST(FileIdentity, RefusesOutputsThatAreNoRegularFiles) {
  ScratchDir scratch;
  fs::create_symlink("/dev/null", scratch / "null.xlsx");
  ASSERT_EQ(::mkfifo((scratch / "pipe.dxf").c_str(), 0600), 0);
  fs::create_directory(scratch / "folder.svg");
  fs::create_symlink("loop.txt", scratch / "loop.txt");
  struct Case {
    fs::path target;
    std::string reason;
  };
  const Case kCases[] = {
      {"/dev/null", "it is a character device, not a regular file"},
      {scratch / "null.xlsx", "/dev/null is a character device, not a regular file"},
      {scratch / "pipe.dxf", "it is a FIFO (named pipe), not a regular file"},
      {scratch / "folder.svg", "it is a folder, not a regular file"},
      {scratch / "missing" / "out.xlsx", "No such file or directory"},
      {scratch / "loop.txt", "Too many levels of symbolic links"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.target);
    const std::string expected = "cannot write " + c.target.string() + ": " + c.reason;
    try {
      OutputIdentity(c.target);
      ADD_FAILURE() << "taken as an output";
    } catch (const OutputError& e) {
      EXPECT_EQ(e.what(), expected);
    }
    try {
      StagedFile staged(c.target);
      ADD_FAILURE() << "staged";
    } catch (const OutputError& e) {
      EXPECT_EQ(e.what(), expected);
    }
  }
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_TRUE(fs::is_fifo(scratch / "pipe.dxf"));
}

TEST(StagedFile, KeepsTheOwnerGroupModeAndExtendedAttributesOfTheReplacedFile) {
  ScratchDir scratch;
  const auto target = scratch / "survey.xlsx";
  WriteFile(target, "the user's file");
  const bool root = ::geteuid() == 0;
  // As root, the file of another user: the new file must be that user's, or a mode-640 file
  // would no longer be readable to the one it belongs to.
  if (root) {
    ASSERT_EQ(::chown(target.c_str(), 4321, 4322), 0);
  }
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  const bool attributes = ::setxattr(target.c_str(), "user.surveyor", "Li Wei", 6, 0) == 0;
  StagedFile staged(target);
  staged.Write("sorted");
  staged.Commit();
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
  }
  EXPECT_EQ(staged.notice(), "");
  if (attributes) {
    char value[16] = {};
    EXPECT_EQ(::getxattr(target.c_str(), "user.surveyor", value, sizeof value), 6);
    EXPECT_STREQ(value, "Li Wei");
  }
  if (!root || !attributes) GTEST_SKIP() << "owner kept only as root; user attributes need a file system that has them";
}

TEST(StagedFileDeathTest, SaysSoWhenTheSystemDoesNotLetTheUserKeepTheOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
  ScratchDir scratch;
  const auto target = scratch / "shared.xlsx";
  WriteFile(target, "another user's file");
  ASSERT_EQ(::chown(target.c_str(), 4321, 4322), 0);
  ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
  ASSERT_EQ(::chmod(scratch.path().c_str(), 0777), 0);
  // Written by a third user (nobody), who may write the file and its folder but give nothing away.
  EXPECT_EXIT(
      {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) std::_Exit(3);
        StagedFile staged(target);
        staged.Write("new");
        staged.Commit();
        std::_Exit(staged.notice() == target.string() +
                                          " now belongs to this user and group (the system lets only root keep what it had)"
                       ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0666u);
}

TEST(KeepCopy, RefusesASymbolicLinkAtTheCopysNameAndWritesNothingThroughIt) {
  // A link planted where the backup goes, to a file of the user's or to a name not there yet:
  // the file it names stays as it was, and nothing appears where it points.
  ScratchDir scratch;
  WriteFile(scratch / "survey.csv", "the survey");
  WriteFile(scratch / "notes.txt", "the user's notes");
  fs::create_directory(scratch / "elsewhere");
  for (const auto& [name, to] : {std::pair{"to-a-file", scratch / "notes.txt"},
                                 std::pair{"dangling", scratch / "elsewhere" / "planted"}}) {
    SCOPED_TRACE(name);
    const auto copy = scratch / (std::string(name) + ".bak.csv");
    fs::create_symlink(to, copy);
    try {
      KeepCopy(scratch / "survey.csv", copy);
      ADD_FAILURE() << "no refusal";
    } catch (const OutputError& e) {
      EXPECT_EQ(std::string(e.what()), "cannot write " + copy.string() + ": it is a symbolic link (to " + to.string() +
                                           "), which a backup is never written through");
    }
    EXPECT_THROW(OutputIdentity(copy, TargetLink::Refuse), OutputError);
    EXPECT_TRUE(fs::is_symlink(copy));
  }
  EXPECT_EQ(ReadFile(scratch / "notes.txt"), "the user's notes");
  EXPECT_FALSE(fs::exists(scratch / "elsewhere" / "planted"));
  EXPECT_EQ(FilesIn(scratch / "elsewhere"), 0u);
}

TEST(KeepCopy, GivesTheCopyTheOwnerGroupModeAndAttributesOfTheFileItCopies) {
  // Not those of the older copy it replaces, nor of the user who runs the command: as root, a
  // backup of another user's mode-640 survey stays that user's, readable to them and their group.
  ScratchDir scratch;
  const auto file = scratch / "survey.csv";
  const auto copy = scratch / "survey.bak.csv";
  WriteFile(file, std::string(3 << 20, 'x') + "the survey");  // more than one read's worth
  WriteFile(copy, "an older copy");
  ASSERT_EQ(::chmod(copy.c_str(), 0666), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(file.c_str(), 4321, 4322), 0);
  }
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  const bool attributes = ::setxattr(file.c_str(), "user.surveyor", "Li Wei", 6, 0) == 0;
  EXPECT_EQ(KeepCopy(file, copy), "");
  EXPECT_EQ(ReadFile(copy), ReadFile(file));
  struct stat st;
  ASSERT_EQ(::stat(copy.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
  }
  if (attributes) {
    char value[16] = {};
    EXPECT_EQ(::getxattr(copy.c_str(), "user.surveyor", value, sizeof value), 6);
    EXPECT_STREQ(value, "Li Wei");
  }
  EXPECT_EQ(FilesIn(scratch.path()), 2u);
  if (!root || !attributes) GTEST_SKIP() << "owner given away only as root; user attributes need a file system that has them";
}

TEST(KeepCopy, ThatKeepsWhatIsThereTakesOnlyAFreeNameAndLeavesATakenOneAsItWas) {
  // A file, a link or a folder at the name: each stays as it was, nothing is written through
  // the link, and no temporary file is left; a free name takes the copy.
  ScratchDir scratch;
  WriteFile(scratch / "survey.csv", "the survey");
  WriteFile(scratch / "notes.txt", "the user's notes");
  WriteFile(scratch / "older.bak.csv", "an older copy");
  fs::create_symlink(scratch / "notes.txt", scratch / "link.bak.csv");
  fs::create_directory(scratch / "folder.bak.csv");
  for (const char* taken : {"older.bak.csv", "link.bak.csv", "folder.bak.csv"}) {
    SCOPED_TRACE(taken);
    const size_t before = FilesIn(scratch.path());
    try {
      KeepCopy(scratch / "survey.csv", scratch / taken, Existing::Keep);
      ADD_FAILURE() << "the name was taken";
    } catch (const TargetTaken& e) {
      EXPECT_EQ(std::string(e.what()), "cannot write " + (scratch / taken).string() + ": it is there already");
    } catch (const OutputError& e) {
      // A link or a folder is refused before anything is staged.
      EXPECT_NE(std::string(taken), "older.bak.csv") << e.what();
    }
    EXPECT_EQ(FilesIn(scratch.path()), before);
  }
  EXPECT_EQ(ReadFile(scratch / "older.bak.csv"), "an older copy");
  EXPECT_EQ(ReadFile(scratch / "notes.txt"), "the user's notes");
  EXPECT_TRUE(fs::is_symlink(scratch / "link.bak.csv"));
  // A name taken between the look and the rename is taken all the same: the rename itself does
  // not replace.
  StagedFile staged(scratch / "raced.bak.csv", TargetLink::Refuse);
  staged.Write("new content");
  WriteFile(scratch / "raced.bak.csv", "another run's backup");
  EXPECT_THROW(staged.Commit(Existing::Keep), TargetTaken);
  EXPECT_EQ(ReadFile(scratch / "raced.bak.csv"), "another run's backup");
  EXPECT_EQ(KeepCopy(scratch / "survey.csv", scratch / "survey.bak.1.csv", Existing::Keep), "");
  EXPECT_EQ(ReadFile(scratch / "survey.bak.1.csv"), "the survey");
}

TEST(StagedFile, SaysSoWhenTheReplacedFileHasOtherNames) {
  ScratchDir scratch;
  const auto target = scratch / "survey.xlsx";
  WriteFile(target, "old");
  fs::create_hard_link(target, scratch / "copy.xlsx");
  StagedFile staged(target);
  staged.Write("new");
  staged.Commit();
  EXPECT_EQ(ReadFile(target), "new");
  EXPECT_EQ(ReadFile(scratch / "copy.xlsx"), "old");
  EXPECT_EQ(staged.notice(), target.string() +
                                 " had 1 other name (hard links); the file was replaced, so they keep the previous content");
}

TEST(StagedFile, TakesATargetNameAsLongAsTheFileSystemAllows) {
  ScratchDir scratch;
  const std::string name = std::string(244, 'k') + "测量.xlsx";  // 255 bytes
  StagedFile staged(scratch / name);
  EXPECT_LE(staged.temp_path().filename().string().size(), 32u);
  staged.Write("x");
  staged.Commit();
  EXPECT_EQ(ReadFile(scratch / name), "x");
}

TEST(StagedFileDeathTest, RemovesItsTemporaryFileWhenASignalEndsTheProgram) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    ScratchDir scratch;
    WriteFile(scratch / "survey.xlsx", "the user's file");
    EXPECT_EXIT(
        {
          StagedFile staged(scratch / "survey.xlsx");
          StagedFile export_file(scratch / "drawing.dxf");
          staged.Write("half of it");
          std::raise(signal);
        },
        ::testing::KilledBySignal(signal), "");
    EXPECT_EQ(FilesIn(scratch.path()), 1u);
    EXPECT_EQ(ReadFile(scratch / "survey.xlsx"), "the user's file");
  }
}

}  // namespace
}  // namespace lumbrel::base
