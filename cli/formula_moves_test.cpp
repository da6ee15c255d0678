// Formulas through `lumbrel sort` on a real file: openpyxl writes the survey and reads the
// sorted formula texts back, LibreOffice recalculates both files.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "cli/program_test_support.h"

namespace lumbrel::cli {
namespace {

namespace fs = std::filesystem;

TEST(FormulaMoves, EveryFormulaGivesAfterTheSortWhatItGaveBeforeAsIndependentProgramsReadIt) {
  const fs::path dir = fs::temp_directory_path() / ("lumbrel-formula-moves-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string in = (dir / "in.xlsx").string(), out = (dir / "out.xlsx").string();

  auto made = testing::RunProgram(LUMBREL_PYTHON, {LUMBREL_SCRIPT, "make", in}, dir);
  ASSERT_EQ(made.status, 0) << made.out << made.err;
  auto sorted = testing::RunProgram(LUMBREL_CLI, {"sort", in, "-o", out}, dir);
  ASSERT_EQ(sorted.status, 0) << sorted.err;

  const std::string soffice = LUMBREL_SOFFICE;
  const bool have_soffice = !soffice.empty() && fs::exists(soffice);
  std::vector<std::string> check = {LUMBREL_SCRIPT, "check", in, out};
  if (have_soffice) check.push_back(soffice);
  auto checked = testing::RunProgram(LUMBREL_PYTHON, check, dir);
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
  fs::remove_all(dir);
  if (!have_soffice) GTEST_SKIP() << "LibreOffice (soffice) is not installed: only openpyxl read the formulas";
}

}  // namespace
}  // namespace lumbrel::cli
