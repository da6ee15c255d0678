// Runs the `lumbrel` program as a person would: `lumbrel dialog --png FILE`.

#include <gtest/gtest.h>

#include "cli/program_test_support.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

using Outcome = lumbrel::cli::testing::ProgramRun;
using lumbrel::cli::testing::ReadFile;
using lumbrel::cli::testing::ShellQuoted;

class DialogCommand : public testing::Test {
 protected:
  void SetUp() override {
    // The build names the program it built; LUMBREL_BINARY_DIR, when set, points at another build.
    program_ = LUMBREL_PROGRAM;
    if (const char* binary_dir = std::getenv("LUMBREL_BINARY_DIR")) program_ = fs::path(binary_dir) / "cli" / "lumbrel";
    ASSERT_TRUE(fs::exists(program_)) << program_;
    folder_ = program_.parent_path() /
              ("dialog_command_test." + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Runs lumbrel with these arguments (each quoted) and an optional environment setting.
  Outcome Lumbrel(const std::vector<std::string>& args, const std::string& environment = "") {
    return lumbrel::cli::testing::RunProgram(program_.string(), args, folder_, environment);
  }

  // The files in the test's folder other than `except`: none should be left behind.
  std::vector<std::string> Leftovers(const fs::path& except) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      if (entry.path() != except) names.push_back(entry.path().filename().string());
    }
    return names;
  }

  fs::path program_;
  fs::path folder_;
};

// Width and height from a PNG's header chunk.
std::pair<uint32_t, uint32_t> PngSize(const std::string& png) {
  auto be32 = [&](size_t at) {
    return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
           uint32_t(uint8_t(png[at + 2])) << 8 | uint32_t(uint8_t(png[at + 3]));
  };
  if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || png.compare(12, 4, "IHDR") != 0) {
    return {0, 0};
  }
  return {be32(16), be32(20)};
}

TEST_F(DialogCommand, WritesThePictureAndReplacesAnOldPictureWholly) {
  const fs::path png = folder_ / "dialog.png";
  Outcome run = Lumbrel({"dialog", "--png", png.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(PngSize(ReadFile(png)), (std::pair<uint32_t, uint32_t>{396, 282}));
  EXPECT_TRUE(Leftovers(png).empty());

  run = Lumbrel({"dialog", "--png", png.string(), "--inner", "--text", "TextBoxCol=150", "--text", "Text5=TL"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(PngSize(ReadFile(png)), (std::pair<uint32_t, uint32_t>{394, 250}));
}

TEST_F(DialogCommand, LeavesAFileThatIsNoPictureAloneUnlessAskedToReplaceIt) {
  // `--png survey.xlsx` is a slip of the hand that would have cost the workbook.
  const fs::path book = folder_ / "survey.xlsx";
  std::ofstream(book) << "PK a workbook";
  Outcome run = Lumbrel({"dialog", "--png", book.string()});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "lumbrel: " + book.string() + " is there and is no PNG picture; give --overwrite to replace it\n");
  EXPECT_EQ(ReadFile(book), "PK a workbook");
  run = Lumbrel({"dialog", "--png", book.string(), "--overwrite"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(PngSize(ReadFile(book)), (std::pair<uint32_t, uint32_t>{396, 282}));
  // A device is never replaced, asked or not.
  run = Lumbrel({"dialog", "--png", "/dev/null", "--overwrite"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "lumbrel: cannot write /dev/null: it is a character device, not a regular file\n");
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(DialogCommand, RefusesBadRequestsAndLeavesTheOldFileAlone) {
  const fs::path png = folder_ / "dialog.png";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string environment;
    int status;
    std::string message;
  };
  const Case kCases[] = {
      {"unknown box", {"--text", "TextBoxNone=1"}, "", 2, "no text box \"TextBoxNone\""},
      {"no equals sign", {"--text", "TextBoxCol"}, "", 2, "expected BOX=TEXT"},
      {"no font", {}, "LUMBREL_FONT=/no/such/font.ttc", 1, "/no/such/font.ttc"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::ofstream(png) << "an older file";
    std::vector<std::string> args = {"dialog", "--png", png.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome run = Lumbrel(args, c.environment);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(png), "an older file");
    EXPECT_TRUE(Leftovers(png).empty());
  }
}

TEST_F(DialogCommand, SaysWhyItCannotWrite) {
  struct Case {
    fs::path target;
    int status;
    std::string message;
  };
  const Case kCases[] = {
      {folder_ / "missing" / "dialog.png", 1, "there is no folder"},
      {folder_, 1, "it is a directory"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.target.string());
    const Outcome run = Lumbrel({"dialog", "--png", c.target.string()});
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  EXPECT_EQ(Lumbrel({"dialog"}).status, 2);  // --png is required
  EXPECT_TRUE(Leftovers("").empty());
}

}  // namespace
