// libFuzzer target for the sheet read and written in pieces on several threads, against the
// same read by expat in one stream on one thread. The first byte sets the piece size, the rest is
// the sheet part's XML in an otherwise valid package. Whatever one stream reads, the pieces must
// read the same (or fail with the same message); what is written in pieces must be the text
// written in one piece.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "io/test_package.h"
#include "io/test_sheet_dump.h"
#include "io/workbook_file.h"

using namespace lumbrel;

namespace {

struct Outcome {
  std::unique_ptr<io::WorkbookFile> file;
  std::string text;  // the sheet as read, or the message
};

Outcome Read(const std::string& package, int threads, size_t piece_bytes) {
  io::ReadOptions options;
  options.sheet = "Points";
  options.threads = threads;
  options.piece_bytes = piece_bytes;
  Outcome out;
  try {
    out.file = io::ReadWorkbookBytes(package, io::FileKind::Xlsx, "fuzz.xlsx", options);
    out.text = io::testing::SheetDump(*out.file);
  } catch (const io::ReadError& e) {
    out.text = std::string("error: ") + e.what();
  }
  return out;
}

std::string SheetText(const io::WorkbookFile& file, int threads, size_t piece_cells) {
  io::WriteOptions options;
  options.threads = threads;
  options.piece_cells = piece_cells;
  const std::string bytes = io::WriteWorkbookBytes(file, io::FileKind::Xlsx, nullptr, options);
  return io::testing::ReadZip(bytes)["xl/worksheets/sheet1.xml"];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece_bytes = 1 + data[0] % 128;
  const std::string package = io::testing::MakeZip(
      io::testing::PackageWith(std::string(reinterpret_cast<const char*>(data) + 1, size - 1)));
  Outcome one = Read(package, 1, 0);
  Outcome pieces = Read(package, 3, piece_bytes);
  if (one.text != pieces.text) {
    std::fprintf(stderr, "one stream read:\n%s\nthe pieces read:\n%s\n", one.text.c_str(), pieces.text.c_str());
    std::abort();
  }
  if (!one.file) return 0;
  if (SheetText(*one.file, 1, 1'000'000) != SheetText(*one.file, 3, 1 + data[0] % 5)) {
    std::fprintf(stderr, "the sheet written in pieces differs from the sheet written whole\n");
    std::abort();
  }
  return 0;
}
