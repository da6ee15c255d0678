// The .xlsx reader and writer on a drawn survey sheet of 100,000 points (110,000 rows: points,
// separator rows, the grouping formula in F, the drawing columns I to P), with one thread and
// with one per core. Run from a Release build:
//
//   cmake --build build-release --target xlsx_file_bench && build-release/bench/xlsx_file_bench
//
// Bytes per second are those of the sheet's XML.
#include <benchmark/benchmark.h>

#include <string>

#include "io/test_package.h"
#include "io/workbook_file.h"

namespace lumbrel::io {
namespace {

constexpr int32_t kSections = 10'000;
constexpr int32_t kPoints = 10;

std::unique_ptr<WorkbookFile> DrawnSheet() {
  auto file = NewWorkbookFile("Sheet1");
  workbook::MemorySheet& sheet = file->sheet();
  int32_t row = 1;
  for (int32_t s = 0; s < kSections; ++s) {
    for (int32_t p = 0; p < kPoints; ++p, ++row) {
      const double offset = -11.0 + 2.2 * p;
      std::string id(1, 'P');  // built so: GCC 12 warns of a false overlap in "P" + std::to_string(...)
      id += std::to_string(100000 + row);
      sheet.SetCellValue({row, 1}, id);
      sheet.SetCellValue({row, 2}, 512345.678 + row * 0.731);
      sheet.SetCellValue({row, 3}, 3456789.012 + row * 0.512);
      sheet.SetCellValue({row, 4}, 100.0 + s * 0.013 - offset * offset * 0.004);
      sheet.SetCellValue({row, 5}, 1000.0 + s * 10 + p * 0.37);
      sheet.SetCellFormula({row, 6}, "=IF(E" + std::to_string(row) + "=\"\",\"\",ROUND(E" + std::to_string(row) + "/10,0)*10)",
                           1000.0 + s * 10);
      sheet.SetCellValue({row, 7}, offset);
      sheet.SetCellValue({row, 11}, std::to_string(offset) + "," + std::to_string(100.0 + s * 0.013));
      if (p == 0) {
        sheet.SetCellValue({row, 12}, 1000.0 + s * 10);
        sheet.SetCellValue({row, 14}, 100.008 + s * 0.013);
        sheet.SetCellValue({row, 15}, "-text j MC " + std::to_string(s * 200) + ",20 1. 0 " + std::to_string(1000 + s * 10));
      }
    }
    ++row;  // the separator row
  }
  return file;
}

const std::string& DrawnBytes() {
  static const std::string bytes = WriteWorkbookBytes(*DrawnSheet(), FileKind::Xlsx);
  return bytes;
}

int64_t SheetXmlBytes() {
  static const int64_t n = static_cast<int64_t>(testing::ReadZip(DrawnBytes())["xl/worksheets/sheet1.xml"].size());
  return n;
}

void ReadDrawnSheet(benchmark::State& state) {
  ReadOptions options;
  options.threads = static_cast<int>(state.range(0));
  for (auto _ : state) {
    auto file = ReadWorkbookBytes(DrawnBytes(), FileKind::Xlsx, "drawn.xlsx", options);
    benchmark::DoNotOptimize(file);
  }
  state.SetBytesProcessed(state.iterations() * SheetXmlBytes());
}
BENCHMARK(ReadDrawnSheet)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void WriteDrawnSheet(benchmark::State& state) {
  auto file = ReadWorkbookBytes(DrawnBytes(), FileKind::Xlsx, "drawn.xlsx", {});
  WriteOptions options;
  options.threads = static_cast<int>(state.range(0));
  const auto path = std::filesystem::temp_directory_path() / "lumbrel-xlsx-file-bench.xlsx";
  for (auto _ : state) WriteWorkbook(*file, path, options);
  std::filesystem::remove(path);
  state.SetBytesProcessed(state.iterations() * SheetXmlBytes());
}
BENCHMARK(WriteDrawnSheet)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace lumbrel::io
