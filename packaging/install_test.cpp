// `cmake --install` of this build into a folder of its own, and the installed program run from
// there as a user runs it: nothing of the build tree helps it find its manual, its catalogs or
// its example, and the installed tree still works after it has been moved.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli/program_test_support.h"

namespace {

namespace fs = std::filesystem;

using lumbrel::cli::testing::ProgramRun;
using lumbrel::cli::testing::ReadFile;
using lumbrel::cli::testing::RunProgram;
using lumbrel::cli::testing::ShellQuoted;

constexpr const char* kManual = "share/doc/lumbrel/使用说明书.pdf";

// Each test installs afresh into a folder of its own: ctest runs them as processes of their own,
// side by side.
class InstalledTree : public testing::Test {
 protected:
  void SetUp() override {
    const char* binary_dir = std::getenv("LUMBREL_BINARY_DIR");
    ASSERT_NE(binary_dir, nullptr);
    root_ = fs::temp_directory_path() / ("lumbrel-install-test-" + std::to_string(std::random_device()()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "bin");
    prefix_ = root_ / "prefix";
    ProgramRun install =
        RunProgram(LUMBREL_CMAKE, {"--install", binary_dir, "--prefix", prefix_.string()}, root_);
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    // The desktop's opener, standing in for the real one: notes what it was asked to open.
    std::ofstream opener(root_ / "bin" / "xdg-open");
    opener << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> " << ShellQuoted((root_ / "opened.log").string()) << "\n";
    opener.close();
    fs::permissions(root_ / "bin" / "xdg-open", fs::perms::owner_all);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // The installed program, in the folder `cwd` (so nothing is found beside the caller), with the
  // stand-in opener first on PATH.
  ProgramRun Installed(const std::vector<std::string>& args, const std::string& environment = "") {
    return RunProgram((prefix_ / "bin" / "lumbrel").string(), args, root_,
                      "cd " + ShellQuoted(root_.string()) + " && env PATH=" + ShellQuoted((root_ / "bin").string()) +
                          ":\"$PATH\" " + environment);
  }

  // What `lumbrel link KEY` printed and what the opener got; it runs detached, so wait a little.
  std::string OpenedByLink(const std::string& key = "help") {
    fs::remove(root_ / "opened.log");
    const ProgramRun run = Installed({"link", key});
    EXPECT_EQ(run.status, 0) << run.err;
    for (int i = 0; i < 200 && ReadFile(root_ / "opened.log").empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(ReadFile(root_ / "opened.log"), run.out);
    return run.out;
  }
  std::string OpenedByLinkHelp() { return OpenedByLink("help"); }

  fs::path root_;
  fs::path prefix_;
};

TEST_F(InstalledTree, HoldsTheProgramTheManualTheExamplesTheCatalogsTheManPageAndTheCopyrightAndNothingElse) {
  std::set<std::string> files;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(prefix_)) {
    if (!e.is_directory()) files.insert(fs::relative(e.path(), prefix_).string());
  }
  const std::set<std::string> expected = {
      "bin/lumbrel",
      std::string(LUMBREL_MODULE_DIR) + "/lumbrel-pdf.so",
      std::string(LUMBREL_MODULE_DIR) + "/lumbrel-dxf.so",
      std::string(LUMBREL_MODULE_DIR) + "/lumbrel-picture.so",
      kManual,
      "share/doc/lumbrel/copyright",
      "share/lumbrel/examples/road-survey.csv",
      "share/lumbrel/examples/road-survey.xlsx",
      "share/locale/zh_CN/LC_MESSAGES/lumbrel.mo",
      "share/man/man1/lumbrel.1.gz",
      "share/man/zh_CN/man1/lumbrel.1.gz",
      // The manual's web pages, which the help menu opens for a web address not set.
      "share/doc/lumbrel/help.html",
      "share/doc/lumbrel/tutorial.html",
      "share/doc/lumbrel/version.html",
      "share/doc/lumbrel/manual.css",
      "share/doc/lumbrel/dialog.png",
      "share/doc/lumbrel/section.svg",
      "share/doc/lumbrel/sheet.png",
  };
  EXPECT_EQ(files, expected);
  EXPECT_EQ(ReadFile(prefix_ / kManual), ReadFile(fs::path(LUMBREL_BUILT_PROGRAM).parent_path() / "使用说明书.pdf"));
}

TEST_F(InstalledTree, RunsTheInstalledExampleAsTheBuiltProgramDoes) {
  const ProgramRun version = Installed({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, RunProgram(LUMBREL_BUILT_PROGRAM, {"--version"}, root_).out);

  // The workbook sorted; the .csv twin compared with what the built program makes of it (a
  // .xlsx carries the time it was written).
  const fs::path examples = prefix_ / "share/lumbrel/examples";
  const ProgramRun sort = Installed({"sort", (examples / "road-survey.xlsx").string(), "-o", "sorted.xlsx", "--quiet"});
  ASSERT_EQ(sort.status, 0) << sort.err;
  EXPECT_FALSE(ReadFile(root_ / "sorted.xlsx").empty());

  const ProgramRun csv = Installed({"sort", (examples / "road-survey.csv").string(), "-o", "sorted.csv", "--quiet"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  const ProgramRun built = RunProgram(
      LUMBREL_BUILT_PROGRAM, {"sort", (examples / "road-survey.csv").string(), "-o", "built.csv", "--quiet"}, root_,
      "cd " + ShellQuoted(root_.string()) + " &&");
  ASSERT_EQ(built.status, 0) << built.err;
  const std::string sorted = ReadFile(root_ / "sorted.csv");
  EXPECT_FALSE(sorted.empty());
  EXPECT_TRUE(sorted == ReadFile(root_ / "built.csv")) << "the installed program sorts otherwise than the built one";
}

TEST_F(InstalledTree, LinkHelpOpensTheInstalledManual) {
  EXPECT_EQ(OpenedByLinkHelp(), (prefix_ / kManual).string() + "\n");
}

TEST_F(InstalledTree, TheWebLinksOpenTheInstalledPagesOfTheManualWhenNoAddressIsSet) {
  const fs::path docs = prefix_ / "share/doc/lumbrel";
  EXPECT_EQ(OpenedByLink("vexa"), (docs / "help.html").string() + "\n");
  EXPECT_EQ(OpenedByLink("index"), (docs / "tutorial.html").string() + "\n");
  EXPECT_EQ(OpenedByLink("qqgroup"), (docs / "version.html").string() + "\n");
  EXPECT_NE(ReadFile(docs / "version.html").find(LUMBREL_VERSION), std::string::npos);
}

TEST_F(InstalledTree, SpeaksChineseFromTheInstalledCatalogs) {
  const ProgramRun english = Installed({"--help"});
  const ProgramRun chinese = Installed({"--help"}, "LANG=zh_CN.UTF-8");
  EXPECT_EQ(english.status, 0);
  EXPECT_EQ(chinese.status, 0);
  EXPECT_NE(english.out.find("print the version and exit"), std::string::npos) << english.out;
  EXPECT_NE(chinese.out.find("显示版本并退出"), std::string::npos) << chinese.out;
}

TEST_F(InstalledTree, FindsItsFilesWhereverTheTreeIsMoved) {
  const fs::path moved = root_ / "moved 横断面";
  fs::rename(prefix_, moved);
  prefix_ = moved;
  EXPECT_EQ(OpenedByLinkHelp(), (moved / kManual).string() + "\n");
  EXPECT_NE(Installed({"--help"}, "LANG=zh_CN.UTF-8").out.find("显示版本并退出"), std::string::npos);
  // The module that writes PDF sheets, loaded only then, from the moved tree.
  const fs::path examples = moved / "share/lumbrel/examples";
  const ProgramRun sort = Installed({"sort", (examples / "road-survey.xlsx").string(), "-o", "sorted.xlsx", "--quiet"});
  ASSERT_EQ(sort.status, 0) << sort.err;
  const ProgramRun sheets = Installed({"draw", "sorted.xlsx", "-o", "drawn.xlsx", "--sheets", "sheets.pdf", "--quiet"});
  ASSERT_EQ(sheets.status, 0) << sheets.err;
  EXPECT_EQ(ReadFile(root_ / "sheets.pdf").substr(0, 5), "%PDF-");
}

TEST_F(InstalledTree, HasAManPageThatReadsAndShowsEveryCommand) {
  const ProgramRun page = RunProgram(LUMBREL_MAN, {"-l", (prefix_ / "share/man/man1/lumbrel.1.gz").string()}, root_,
                                     "env LC_ALL=C.UTF-8 MANWIDTH=100 MANPAGER=cat PAGER=cat");
  ASSERT_EQ(page.status, 0) << page.err;
  EXPECT_EQ(page.err, "");
  const std::string text = page.out;
  for (const char* part : {"lumbrel - road cross-sections from survey points", "SYNOPSIS", "OPTIONS", "COMMANDS",
                           "EXAMPLES", "FILES", "share/doc/lumbrel/使用说明书.pdf", "初次排序"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
  // Each command's own help, as the program prints it.
  for (const char* command : {"sort", "calc", "draw", "fn", "dialog", "ribbon", "press", "link"}) {
    SCOPED_TRACE(command);
    EXPECT_NE(text.find(std::string("lumbrel ") + command + "\n"), std::string::npos);
    EXPECT_NE(text.find(std::string("Usage: lumbrel ") + command + " "), std::string::npos);
  }
  EXPECT_EQ(text.find('\b'), std::string::npos);  // plain text, no overstriking
}

TEST_F(InstalledTree, HasTheManPageInChineseForManMinusL) {
  // As `man -L zh_CN lumbrel` finds it: the language's folder beside man1, whatever the locale.
  const ProgramRun page = RunProgram(LUMBREL_MAN, {"-L", "zh_CN", "lumbrel"}, root_,
                                     "env LC_ALL=C.UTF-8 MANPATH=" + ShellQuoted((prefix_ / "share/man").string()) +
                                         " MANWIDTH=100 MANPAGER=cat PAGER=cat");
  ASSERT_EQ(page.status, 0) << page.err;
  const std::string text = page.out;
  for (const char* part : {"名称", "lumbrel - 根据测量点生成道路横断面", "摘要", "选项", "命令", "示例", "文件",
                           "share/doc/lumbrel/使用说明书.pdf", "用法: lumbrel sort ", "--group", "--read-stations"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
  for (const char* command : {"sort", "calc", "draw", "fn", "dialog", "ribbon", "press", "link"}) {
    SCOPED_TRACE(command);
    EXPECT_NE(text.find(std::string("lumbrel ") + command + "\n"), std::string::npos);
  }
  // And in English without -L.
  const ProgramRun english = RunProgram(LUMBREL_MAN, {"lumbrel"}, root_,
                                        "env LC_ALL=C.UTF-8 MANPATH=" + ShellQuoted((prefix_ / "share/man").string()) +
                                            " MANWIDTH=100 MANPAGER=cat PAGER=cat");
  EXPECT_NE(english.out.find("lumbrel - road cross-sections"), std::string::npos) << english.out;
}

}  // namespace
