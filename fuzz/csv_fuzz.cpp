// libFuzzer target for the .csv reader: any bytes either read or fail with ReadError, and what
// we write from a sheet always reads back.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "io/workbook_file.h"

using namespace lumbrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<io::WorkbookFile> file;
  try {
    file = io::ReadWorkbookBytes(std::string(reinterpret_cast<const char*>(data), size), io::FileKind::Csv, "fuzz.csv");
  } catch (const io::ReadError&) {
    return 0;
  }
  std::string written;
  try {
    written = io::WriteWorkbookBytes(*file, io::FileKind::Csv);
  } catch (const io::WriteError&) {
    return 0;  // rows by columns beyond what a .csv is written with
  }
  try {
    io::ReadWorkbookBytes(written, io::FileKind::Csv, "fuzz.csv");
  } catch (const io::ReadError& e) {
    std::fprintf(stderr, "written .csv does not read back: %s\n", e.what());
    std::abort();
  }
  return 0;
}
