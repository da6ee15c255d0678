// What a hostile or broken file cannot make the readers do: take memory out of proportion to the
// file, take time out of proportion to its parts, or pass a damaged part on.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "host/a1_address.h"
#include "io/test_package.h"
#include "io/workbook_file.h"
#include "io/zip_archive.h"

namespace lumbrel::io {
namespace {

using host::Value;
using testing::MakeZip;
using testing::PackageWith;
using testing::SheetXml;

// The peak resident memory since ResetPeakMemory, from /proc; nullopt where it cannot be told.
bool ResetPeakMemory() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}
// A size from /proc/self/status ("VmHWM", the peak; "VmRSS", now), in bytes.
std::optional<int64_t> StatusBytes(std::string_view key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(std::string(key) + ":", 0) == 0) return std::stoll(line.substr(key.size() + 1)) * 1024;
  }
  return std::nullopt;
}
std::optional<int64_t> PeakMemoryBytes() { return StatusBytes("VmHWM"); }
std::optional<int64_t> ResidentBytes() { return StatusBytes("VmRSS"); }

TEST(XlsxLimits, CellsScatteredOverManyColumnsAndRowBlocksTakeMemoryByTheirNumber) {
  // 15,000 cells 69 rows apart, each in another column: a block of 4,096 cells for each of
  // them took 1.4 GB; the cells themselves need well under a megabyte.
  std::string data;
  for (int k = 0; k < 15'000; ++k) {
    const int32_t row = 1 + k * 69;
    const std::string ref = host::ToA1({row, 1 + (k * 7919) % host::kMaxColumns});
    data += "<row r=\"" + std::to_string(row) + "\"><c r=\"" + ref + "\"><v>" + std::to_string(k) + "</v></c></row>";
  }
  const std::string package = MakeZip(PackageWith(SheetXml(data)));
  ReadOptions options;
  options.sheet = "Points";
  if (!ResetPeakMemory() || !ResidentBytes()) GTEST_SKIP() << "no /proc/self/clear_refs to measure with";
  const int64_t before = *ResidentBytes();
  auto file = ReadWorkbookBytes(package, FileKind::Xlsx, "t.xlsx", options);
  const std::string written = WriteWorkbookBytes(*file, FileKind::Xlsx);
  const int64_t grown = *PeakMemoryBytes() - before;
  EXPECT_LT(grown, 200 << 20) << "the read and the write took " << (grown >> 20) << " MiB";
  EXPECT_EQ(file->sheet().GetCellValue({1 + 14'999 * 69, 1 + (14'999 * 7919) % host::kMaxColumns}), Value(14'999));
  EXPECT_EQ(file->sheet().LastRow(), 1 + 14'999 * 69);
  EXPECT_EQ(file->sheet().LastColumn(), host::kMaxColumns);
}

TEST(XlsxLimits, APackageOfTooManyPartsIsRefusedAndPartsAreFoundInAnyLetterCase) {
  testing::Parts parts;
  for (int i = 0; i < 11; ++i) parts.push_back({"xl/media/image" + std::to_string(i) + ".png", "p"});
  InflateLimits limits;
  limits.max_parts = 10;
  try {
    ZipReader reader(MakeZip(parts), "t.xlsx", limits);
    ADD_FAILURE() << "opened";
  } catch (const ReadError& e) {
    EXPECT_STREQ(e.what(), "t.xlsx: the package has 11 parts, more than a workbook holds (at most 10)");
  }
  limits.max_parts = 11;
  ZipReader reader(MakeZip(parts), "t.xlsx", limits);
  EXPECT_EQ(reader.EntryName("XL/media/IMAGE7.png"), "xl/media/image7.png");
  EXPECT_EQ(reader.EntryName("xl/media/image11.png"), std::nullopt);
}

TEST(CsvLimits, OneVeryWideRowTakesMemoryByItsFields) {
  // 16,384 fields in 32 KB: a block of 4,096 cells for each column took 1.5 GB.
  std::string csv;
  for (int32_t c = 1; c <= host::kMaxColumns; ++c) csv += c == 1 ? "1" : ",1";
  csv += "\r\n";
  if (!ResetPeakMemory() || !ResidentBytes()) GTEST_SKIP() << "no /proc/self/clear_refs to measure with";
  const int64_t before = *ResidentBytes();
  auto file = ReadWorkbookBytes(csv, FileKind::Csv, "wide.csv");
  EXPECT_EQ(WriteWorkbookBytes(*file, FileKind::Csv), csv);
  const int64_t grown = *PeakMemoryBytes() - before;
  EXPECT_LT(grown, 100 << 20) << "the read and the write took " << (grown >> 20) << " MiB";
}

TEST(CsvLimits, ASheetTooSpreadOutForACsvIsRefusedBeforeAnythingIsWritten) {
  // Two cells, A1 and XFD3000: every one of the 3,000 rows of the .csv would hold 16,384 fields.
  auto file = NewWorkbookFile("S");
  file->sheet().SetCellValue({1, 1}, Value(1));
  file->sheet().SetCellValue({3000, host::kMaxColumns}, Value(2));
  try {
    WriteWorkbookBytes(*file, FileKind::Csv);
    ADD_FAILURE() << "written";
  } catch (const WriteError& e) {
    EXPECT_STREQ(e.what(), "sheet S: a .csv of it would hold 49152000 fields (3000 rows by 16384 columns), more than the "
                           "40 million lumbrel writes; write a .xlsx file instead");
  }
  file->sheet().SetCellValue({3000, host::kMaxColumns}, Value());
  file->sheet().SetCellValue({2000, host::kMaxColumns}, Value(2));
  EXPECT_EQ(WriteWorkbookBytes(*file, FileKind::Csv).size(), 2000u * (host::kMaxColumns - 1 + 2) + 2);
}

}  // namespace
}  // namespace lumbrel::io
