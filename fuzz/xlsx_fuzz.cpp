// libFuzzer target for the .xlsx reader. The first byte picks what the rest is: 0, a whole
// package; 1, the XML of the sheet; 2, styles.xml; 3, sharedStrings.xml; 4, workbook.xml; each
// placed in an otherwise valid package (a mutated zip rarely gets past its checksums, so this
// reaches the XML readers far more often).
// Whatever reads must write, and what we write must read back.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "io/test_package.h"
#include "io/workbook_file.h"

using namespace lumbrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string package;
  if (data[0] == 0) {
    package = rest;
  } else {
    const char* kParts[] = {"xl/worksheets/sheet1.xml", "xl/styles.xml", "xl/sharedStrings.xml", "xl/workbook.xml"};
    const char* part = kParts[(data[0] - 1) % 4];
    io::testing::Parts parts = io::testing::PackageWith(io::testing::SheetXml(
        R"(<row r="1"><c r="A1" t="s" s="1"><v>1</v></c><c r="B1" s="2"><v>2</v></c></row>)"));
    for (auto& [name, text] : parts) {
      if (name == part) text = rest;
    }
    package = io::testing::MakeZip(parts);
  }
  std::unique_ptr<io::WorkbookFile> file;
  try {
    io::ReadOptions options;
    options.sheet = "Points";
    file = io::ReadWorkbookBytes(package, io::FileKind::Xlsx, "fuzz.xlsx", options);
  } catch (const io::ReadError&) {
    return 0;
  }
  std::string written = io::WriteWorkbookBytes(*file, io::FileKind::Xlsx);
  try {
    io::WriteWorkbookBytes(*file, io::FileKind::Csv);
  } catch (const io::WriteError&) {
    // A sheet too spread out for a .csv of it.
  }
  try {
    io::ReadWorkbookBytes(written, io::FileKind::Xlsx, "again.xlsx", {file->sheet().Name(), {}});
  } catch (const io::ReadError& e) {
    // Our own output must always read back.
    std::fprintf(stderr, "written package does not read back: %s\n", e.what());
    std::abort();
  }
  return 0;
}
