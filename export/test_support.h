#pragma once
// Test helpers shared by the export tests and the PDF's: the drawing of the worked example, a
// road's sheets in Chinese, a scratch folder, and running an independent tool (the DXF reader,
// the SVG renderer, poppler's readers) on a file.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>

#include "export/drawing.h"
#include "export/sheet_layout.h"
#include "export/survey_section.h"

namespace lumbrel::exports::testing {

/// The worked example with the default settings, as ReadDrawing reads it after the drawing
/// command: two sections at origins 0,0 and 200,200.
inline Drawing WorkedExample() {
  Drawing drawing;
  drawing.outline_lines = {"-5,100.5", "0,101", "4.5,100", "  pl", "197,302.25", "203,303.75"};
  drawing.label_lines = {"-text j MC 0,20 1. 0 1000", "-text j MC 200,220 1. 0 1010"};
  Section first;
  first.first_row = 1;
  first.outline = {{-5, 100.5}, {0, 101}, {4.5, 100}};
  first.origin = Point{0, 0};
  first.centre_elevation = 101;
  first.label = Label{{0, 20}, 1, "1000"};
  Section second;
  second.first_row = 5;
  second.outline = {{197, 302.25}, {203, 303.75}};
  second.origin = Point{200, 200};
  second.centre_elevation = 103;
  second.label = Label{{200, 220}, 1, "1010"};
  drawing.sections = {first, second};
  return drawing;
}

/// A folder of its own for the running test, removed afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // A random part keeps two builds that run the same test at once apart.
    path_ = std::filesystem::temp_directory_path() /
            ("lumbrel-export-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
             std::to_string(std::random_device()()));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

inline void WriteFile(const std::filesystem::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

/// "'it''s'" style quoting for a shell word.
inline std::string ShellQuoted(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  return quoted + "'";
}

struct ToolRun {
  int status = -1;     // the exit status, -1 when it did not run to an exit
  std::string output;  // stdout and stderr together
};

/// Runs a command line in the shell with its output caught in `scratch`.
inline ToolRun RunTool(const std::string& command, const ScratchDir& scratch) {
  const auto output = scratch / "tool-output.txt";
  const int raw = std::system((command + " > " + ShellQuoted(output.string()) + " 2>&1").c_str());
  ToolRun run;
  if (raw != -1 && WIFEXITED(raw)) run.status = WEXITSTATUS(raw);
  run.output = ReadFile(output);
  return run;
}

/// A section of a road: a crown at the centre line `centre`, ditches either side.
inline SurveySection RoadSection(double station, double centre) {
  SurveySection section;
  section.station = station;
  for (const Point& p : {Point{-11, -0.2}, Point{-8.5, -0.95}, Point{-6, -0.18}, Point{0, 0}, Point{6, -0.18},
                         Point{8.5, -0.95}, Point{11, -0.1}}) {
    section.points.push_back({p.x, centre + p.y});
  }
  section.centre_elevation = centre;
  return section;
}

// A road of 20 sections and one wider than the paper, with the words in Chinese.
inline SheetSet ChineseSheets(double exaggeration = 1) {
  std::vector<SurveySection> sections;
  for (int i = 0; i < 20; ++i) sections.push_back(RoadSection(i * 20.0, 100 + i * 0.1));
  SurveySection wide;
  wide.station = 437.5;
  wide.points = {{-120, 95}, {-60, 99}, {0, 101.25}, {75, 97}, {120, 96.5}};
  wide.centre_elevation = 101.25;
  sections.push_back(wide);
  SheetOptions options;
  options.road_name = "G205 改建工程";
  options.date = "2024-05-01";
  options.vertical_exaggeration = exaggeration;
  options.words.offset = "偏距";
  options.words.elevation = "高程";
  options.words.sheet_of = [](size_t n, size_t m) {
    return "第 " + std::to_string(n) + " 页 共 " + std::to_string(m) + " 页";
  };
  return LayOutSheets(sections, options);
}

/// The lines of a tool's output.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace lumbrel::exports::testing
