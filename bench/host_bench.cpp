// The initial sort's use of the worksheet host on a full-size sheet: 1,000,000 point rows,
// the grouping formula in every row of F, the sort by F, one separator row inserted per change
// of group walking from the bottom (48,576 of them, so the sheet ends full at 1,048,576 rows),
// then every cell read back. Run from a Release build:
//
//   cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DLUMBREL_BENCH=ON
//   cmake --build build-release --target host_bench
//   /usr/bin/time -v build-release/bench/host_bench
//
// The counters give each phase's seconds and the peak resident memory per filled cell.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "workbook/memory_workbook.h"

namespace lumbrel::workbook {
namespace {

constexpr int32_t kRows = 1'000'000;
constexpr int32_t kGroups = host::kMaxRows - kRows + 1;  // 48,577 groups: 48,576 separators

// "F" + 12 -> "F12", built without the temporaries of operator+.
std::string Cell(std::string_view column, int32_t row) {
  std::string address(column);
  address += std::to_string(row);
  return address;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double PeakResidentBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) * 1024.0;  // Linux reports KiB
}

void InitialSortOnAFullSheet(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    MemoryWorkbook book;
    MemorySheet& sheet = book.AddSheet("Sheet1");
    MemoryApplication app(book);

    // Raw rows as a reader fills them: point id, two user columns, elevation, station, offset, one more.
    uint64_t random = 12345;
    auto next = [&random] {
      random = random * 6364136223846793005ull + 1442695040888963407ull;
      return static_cast<uint32_t>(random >> 33);
    };
    for (int32_t r = 1; r <= kRows; ++r) {
      const int32_t group = static_cast<int32_t>(next() % kGroups);
      // Until every group has a row, take them in turn, so that all 48,577 groups occur.
      const int32_t g = r <= kGroups ? r - 1 : group;
      const double station = g * 10.0 + (static_cast<int32_t>(next() % 99) - 49) / 10.0;
      sheet.SetCellValue({r, 1}, host::Value(Cell("p", r)));
      sheet.SetCellValue({r, 2}, host::Value(static_cast<double>(next() % 1000)));
      sheet.SetCellValue({r, 3}, host::Value(static_cast<double>(r)));
      sheet.SetCellValue({r, 4}, host::Value(100.0 + (next() % 10000) / 1000.0));
      sheet.SetCellValue({r, 5}, host::Value(station));
      sheet.SetCellValue({r, 6}, host::Value((static_cast<int32_t>(next() % 4001) - 2000) / 100.0));
      sheet.SetCellValue({r, 7}, host::Value(static_cast<double>(next() % 7)));
    }
    const double fill_s = Seconds(start);

    // The initial sort, host operation by host operation.
    auto phase = std::chrono::steady_clock::now();
    host::Worksheet& ws = app.ActiveSheet();
    ws.GetRange("F:F")->Select();
    app.Selection()->Insert(host::InsertShift::ToRight);
    const int32_t row_count = ws.UsedRowCount();
    for (int32_t i = 1; i <= row_count; ++i) {
      const std::string e = Cell("E", i);
      std::string formula = "=IF(";
      formula += e;
      formula += "=\"\",\"\",ROUND(";
      formula += e;
      formula += "/10,0)*10)";
      ws.GetRange(Cell("F", i))->SetValue(host::Value(formula));
    }
    const double formulas_s = Seconds(phase);

    phase = std::chrono::steady_clock::now();
    host::SortOptions options;
    ws.GetRange(Cell("A1:H", row_count))->Sort(*ws.GetRange("F1"), options);
    const double sort_s = Seconds(phase);

    phase = std::chrono::steady_clock::now();
    int64_t inserted = 0;
    for (int32_t e = row_count; e >= 2; --e) {
      const host::Value below = ws.GetRange(Cell("F", e))->GetValue();
      const host::Value above = ws.GetRange(Cell("F", e - 1))->GetValue();
      if (!(below == above)) {
        std::string rows = std::to_string(e);
        rows += ':';
        rows += std::to_string(e);
        ws.GetRange(rows)->Select();
        app.Selection()->Insert(host::InsertShift::Down);
        ++inserted;
      }
    }
    const double walk_s = Seconds(phase);

    phase = std::chrono::steady_clock::now();
    double checksum = 0;
    int64_t cells = 0;
    for (int32_t r = 1; r <= host::kMaxRows; ++r) {
      for (int32_t c = 1; c <= 8; ++c) {
        const host::Value v = sheet.GetCellValue({r, c});
        if (v.IsNumber()) checksum += v.Number();
        cells += !v.IsEmpty();
      }
    }
    const double read_s = Seconds(phase);
    const double total_s = Seconds(start);
    benchmark::DoNotOptimize(checksum);

    if (inserted != kGroups - 1 || sheet.LastRow() != host::kMaxRows || cells != int64_t{kRows} * 8) {
      state.SkipWithError("the sequence did not end with a full sheet of 8,000,000 cells");
    }
    state.counters["fill_s"] = fill_s;
    state.counters["formulas_s"] = formulas_s;
    state.counters["sort_s"] = sort_s;
    state.counters["walk_insert_s"] = walk_s;
    state.counters["read_s"] = read_s;
    state.counters["total_s"] = total_s;
    state.counters["separators"] = static_cast<double>(inserted);
    state.counters["peak_bytes_per_cell"] = PeakResidentBytes() / static_cast<double>(cells);
  }
}
BENCHMARK(InitialSortOnAFullSheet)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumbrel::workbook
