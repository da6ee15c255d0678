#include "platform/posix/xdg_open_shell.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/posix/library_folder.h"

namespace lumbrel::platform {
namespace {

namespace fs = std::filesystem;

// A stand-in opener: writes its argument count, each argument on its own line and its working
// directory into a record file, after a pause, so that a caller that waited would be seen.
class FakeOpener : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumbrel-opener-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    opener_ = dir_ / "fake-open";
    std::ofstream script(opener_);
    // The file descriptors and standard output are noted first: the record appears last.
    script << "#!/bin/sh\n"
           << "sleep 1\n"
           << "fds=$(ls /proc/$$/fd); out=$(readlink /proc/$$/fd/1)\n"
           << "printf '%s\\n%s\\n' \"$fds\" \"$out\" > '" << (dir_ / "fds").string() << "'\n"
           << "{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; pwd; } > '" << (dir_ / "record.tmp").string()
           << "'\n"
           << "mv '" << (dir_ / "record.tmp").string() << "' '" << (dir_ / "record").string() << "'\n";
    script.close();
    fs::permissions(opener_, fs::perms::owner_all);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string WaitForRecord() {
    for (int i = 0; i < 100 && !fs::exists(dir_ / "record"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::ifstream in(dir_ / "record");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path dir_;
  fs::path opener_;
};

TEST_F(FakeOpener, StartsTheOpenerWithTheTargetAsItsOneArgumentInTheRequestsFolderWithoutWaiting) {
  // Characters a command interpreter would act on arrive unchanged, and act on nothing.
  const std::string marker = (dir_ / "pwned").string();
  const std::string target = "https://verolan.example/?a=1&b=$(touch " + marker + ");c='d' `touch " + marker + "`";
  XdgOpenShell shell(opener_.string());
  addin::ShellRequest request{0, "Open", target, "", dir_.string(), 1};

  auto start = std::chrono::steady_clock::now();
  shell.Execute(request);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::milliseconds(700));  // the opener sleeps for a second

  // No child of ours is left, running or as a zombie: the opener is not our child.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);

  EXPECT_EQ(WaitForRecord(), "1\n" + target + "\n" + fs::canonical(dir_).string() + "\n");
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(FakeOpener, HandsTheOpenerNoneOfOurFilesAndNoStandardStreamOfOurs) {
  // A file of ours without close-on-exec, as a library might leave one.
  // A high number, so that the shell's own descriptors cannot be taken for it.
  const int opened = ::open((dir_ / "ours").c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(opened, 0);
  const int ours = ::dup2(opened, 57);
  ::close(opened);
  ASSERT_EQ(ours, 57);
  XdgOpenShell shell(opener_.string());
  shell.Execute({0, "Open", "https://verolan.example/", "", dir_.string(), 1});
  WaitForRecord();
  ::close(ours);
  std::ifstream in(dir_ / "fds");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "/dev/null");  // its standard output
  lines.pop_back();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), std::to_string(ours)), 0);
}

TEST_F(FakeOpener, PassesAManualPathWithChineseCharactersAndSpacesAsOneArgument) {
  const std::string manual = (dir_ / "my folder" / "使用说明书.pdf").string();
  XdgOpenShell shell(opener_.string());
  shell.Execute({0, "Open", manual, "", dir_.string(), 1});
  EXPECT_EQ(WaitForRecord(), "1\n" + manual + "\n" + fs::canonical(dir_).string() + "\n");
}

TEST(XdgOpenShell, DoesNothingAndReportsNothingWhenThereIsNoOpener) {
  XdgOpenShell missing("lumbrel-no-such-opener-program");
  EXPECT_NO_THROW(missing.Execute({0, "Open", "https://verolan.example/", "", "/", 1}));
  XdgOpenShell not_executable("/etc/hostname");
  EXPECT_NO_THROW(not_executable.Execute({0, "Open", "https://verolan.example/", "", "/", 1}));
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
}

TEST(LibraryFolder, IsTheFolderOfTheRunningProgram) {
  std::string folder = LibraryFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.front(), '/');
  EXPECT_NE(folder.back(), '/');
  EXPECT_TRUE(fs::exists(fs::path(folder) / "platform_test"));
}

}  // namespace
}  // namespace lumbrel::platform
