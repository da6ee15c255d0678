// The worksheet functions on the command line, end to end on the built program: `lumbrel fn`
// (its output line, stderr and exit status) and formulas that `lumbrel calc` computes.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/program_test_support.h"

namespace {

namespace fs = std::filesystem;

using Outcome = lumbrel::cli::testing::ProgramRun;
using lumbrel::cli::testing::ReadFile;
using lumbrel::cli::testing::ShellQuoted;

class CommandLine : public testing::Test {
 protected:
  void SetUp() override {
    // The program the build made for this test, which depends on it: a missing one fails.
    program_ = LUMBREL_CLI;
    ASSERT_TRUE(fs::exists(program_)) << program_;
    temp_ = fs::temp_directory_path() / ("lumbrel_fn_command_test_" + std::to_string(::getpid()));
    fs::create_directories(temp_);
  }
  void TearDown() override {
    if (!temp_.empty()) fs::remove_all(temp_);
  }

  Outcome Lumbrel(const std::vector<std::string>& args) {
    return lumbrel::cli::testing::RunProgram(program_.string(), args, temp_);
  }

  fs::path program_;
  fs::path temp_;
};

TEST_F(CommandLine, FnPrintsTheResultOnOneLine) {
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"fn", "GetPoint", "X=3521456.123 Y=512345.678 Z=45.6", "x"}, "3521456.123\n"},
      {{"fn", "getpoint", "X=3521456.123 Y=512345.678 Z=45.6", "Y,X"}, "512345.678,3521456.123\n"},
      {{"fn", "GetPoint", "X=1 Y=2", "y"}, "#ERROR!\n"},
      {{"fn", "Pl", "12.5", "8"}, "12.5,8\n"},
      {{"fn", "FWJ", "0", "0", "0", "-1"}, "11.25\n"},
      {{"fn", "FWJ", "100", "200", "103", "204"}, "2.21375426475171\n"},
      {{"fn", "FWJ", "0", "0", "-1", "1"}, "5.62500000000585\n"},
      {{"fn", "JL", "0", "0", "-3", "-4"}, "5\n"},
      {{"fn", "Rand0", "-5", "-5"}, "-5\n"},
      {{"fn", "ViewF", "=SUM(B1:B3)"}, "=SUM(B1:B3)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const Outcome run = Lumbrel(c.args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
  }
}

TEST_F(CommandLine, FnFailsWithTheReasonOnStderr) {
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"fn", "Rand0", "0", "40000000000"}, 1,
       "lumbrel: Rand0: argument 2 (upperbound): 40000000000 does not fit a 32-bit integer (overflow)\n"},
      {{"fn", "Rand0", "0", "2147483647"}, 1,
       "lumbrel: Rand0: upperbound - lowerbound + 1 does not fit a 32-bit integer (overflow)\n"},
      {{"fn", "FWJ", "0", "0", "1"}, 1, "lumbrel: FWJ: argument 4 (Y2) is required (missing argument)\n"},
      {{"fn", "JL", "1", "2", "3", "4", "5"}, 1, "lumbrel: JL: takes 4 arguments, got 5 (bad parameter count)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    const Outcome run = Lumbrel(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
  const Outcome outside = Lumbrel({"fn", "RangeAddress"});
  EXPECT_EQ(outside.status, 1);
  EXPECT_EQ(outside.out, "");
  EXPECT_NE(outside.err.find("RangeAddress: "), std::string::npos) << outside.err;

  const Outcome unknown = Lumbrel({"fn", "GetPoints", "x"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("GetPoints"), std::string::npos) << unknown.err;
}

TEST_F(CommandLine, FnDrawsTheSameRandomNumbersInEveryRun) {
  const Outcome first = Lumbrel({"fn", "Rand0", "1", "1000000"});
  const Outcome second = Lumbrel({"fn", "Rand0", "1", "1000000"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, second.out);
  // The first draw of the fixed start.
  EXPECT_EQ(first.out, "814724\n");
}

TEST_F(CommandLine, CalcComputesFormulasThatNameTheWorksheetFunctions) {
  const fs::path input = temp_ / "in.csv";
  const fs::path output = temp_ / "out.csv";
  {
    std::ofstream in(input, std::ios::binary);
    in << "X=3521456.123 Y=512345.678 Z=45.6,\"=GetPoint(A1,\"\"x\"\")\",\"=GetPoint(A1,\"\"y,x\"\")\","
          "\"=getpoint(A1,\"\"x\"\",40000)\"\r\n"
          "100,200,\"=FWJ(A2,B2,A3,B3)\",\"=Pl(A2,B2)\"\r\n"
          "103,204,\"=JL(A2,B2,A3,B3)\",\"=JL(A2,B2,A3)\"\r\n"
          "=RangeAddress(),\"=ViewF(C3)\",\"=Rand0(7,7)\",\"=ViewF(A2:B2)\"\r\n";
  }
  const Outcome run = Lumbrel({"calc", input.string(), "-o", output.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  // GetPoint, Pl and ViewF give texts; those that would read back as a number (100,200 is
  // 100200 when typed) or a formula carry the apostrophe that keeps them texts.
  EXPECT_EQ(ReadFile(output),
            "X=3521456.123 Y=512345.678 Z=45.6,'3521456.123,\"512345.678,3521456.123\",#VALUE!\r\n"
            "100,200,2.21375426475171,\"'100,200\"\r\n"
            "103,204,5,#VALUE!\r\n"
            "A4,\"'=JL(A2,B2,A3,B3)\",7,#VALUE!\r\n");
}

}  // namespace
