// The drawing command on the in-memory sheet, without the file around it: a sorted survey sheet
// of 10,000 sections of 10 points (110,000 rows with the separator rows, the grouping formula in
// F, the offsets of each section out of order), the command itself, and the checks the command
// line runs before and after it. Run from a Release build:
//
//   cmake --build build-release --target draw_command_bench && build-release/bench/draw_command_bench
//
// Each iteration fills a fresh sheet first and frees it after, outside the time measured.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "cli/survey_checks.h"
#include "survey/drawing_settings.h"
#include "workbook/memory_workbook.h"
#include "sections/draw_data.h"

namespace lumbrel {
namespace {

constexpr int32_t kSections = 10'000;
constexpr int32_t kPoints = 10;

// The sheet as `lumbrel sort` leaves it.
std::unique_ptr<workbook::MemoryWorkbook> SortedSheet() {
  auto book = std::make_unique<workbook::MemoryWorkbook>();
  workbook::MemorySheet& sheet = book->AddSheet("Sheet1");
  int32_t row = 1;
  uint32_t random = 12345;
  for (int32_t s = 0; s < kSections; ++s) {
    for (int32_t p = 0; p < kPoints; ++p, ++row) {
      random = random * 1664525u + 1013904223u;
      const double offset = static_cast<int32_t>(random >> 20) / 1000.0 - 2.048;
      std::string id(1, 'P');
      id += std::to_string(100000 + row);
      const std::string e = std::to_string(row);
      sheet.SetCellValue({row, 1}, id);
      sheet.SetCellValue({row, 2}, 512345.678 + row * 0.731);
      sheet.SetCellValue({row, 3}, 3456789.012 + row * 0.512);
      sheet.SetCellValue({row, 4}, 100.0 + s * 0.013 - offset * offset * 0.004);
      sheet.SetCellValue({row, 5}, 1000.0 + s * 10 + p * 0.37);
      sheet.SetCellFormula({row, 6}, "=IF(E" + e + "=\"\",\"\",ROUND(E" + e + "/10,0)*10)", 1000.0 + s * 10);
      sheet.SetCellValue({row, 7}, offset);
    }
    if (s + 1 < kSections) ++row;  // the separator row
  }
  return book;
}

// A fresh sorted sheet with its application; the application goes first when it is freed.
struct Fixture {
  std::unique_ptr<workbook::MemoryWorkbook> book = SortedSheet();
  workbook::MemoryApplication app{*book};
};

struct ConfirmedDialog : survey::ModalDialog {
  explicit ConfirmedDialog(survey::DrawingSettings& settings) : settings_(settings) {}
  void ShowModal() override {
    settings_.ColSpacing = 200;
    settings_.RowSpacing = 200;
    settings_.LabelOffsetY = 20;
    settings_.LabelSize = 1;
    settings_.Cancelled = false;
  }
  survey::DrawingSettings& settings_;
};

void DrawCommand(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto fixture = std::make_unique<Fixture>();
    survey::DrawingSettings settings;
    ConfirmedDialog dialog(settings);
    state.ResumeTiming();
    sections::DrawData(fixture->app, dialog, settings);
    benchmark::DoNotOptimize(fixture);
    state.PauseTiming();
    fixture.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(DrawCommand)->Unit(benchmark::kMillisecond);

// What `lumbrel draw` checks before the command and after it, as it does it.
void DrawChecks(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto fixture = std::make_unique<Fixture>();
    workbook::MemorySheet& sheet = fixture->book->Sheet(0);
    survey::DrawingSettings settings;
    ConfirmedDialog dialog(settings);
    state.ResumeTiming();
    std::string hint = cli::HeadingHint(sheet);
    cli::OutputBlockSnapshot before(sheet);
    std::vector<std::string> warnings = cli::CheckBeforeDraw(sheet);
    state.PauseTiming();
    sections::DrawData(fixture->app, dialog, settings);
    state.ResumeTiming();
    hint += before.ClearedWarning(sheet, "");
    const cli::SheetSections read = cli::ReadSections(sheet);
    for (std::string& w : cli::CheckStationSpread(sheet, read, cli::SpreadAdvice::Draw)) warnings.push_back(std::move(w));
    for (std::string& w : cli::CheckCentreElevations(sheet, read)) warnings.push_back(std::move(w));
    hint += cli::Summary("%1$s, %2$s, %3$s; %4$s", read);
    benchmark::DoNotOptimize(hint);
    benchmark::DoNotOptimize(warnings);
    state.PauseTiming();
    fixture.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(DrawChecks)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumbrel
