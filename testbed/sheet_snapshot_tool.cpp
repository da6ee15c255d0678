// sheet-snapshot [--texts] FILE: the active sheet of a .xlsx or .csv file as a sheet snapshot on standard
// output, read by the same readers as the lumbrel command line. scripts/test-windows makes the
// stand-in spreadsheet's input of it and compares the Windows library's results with it.

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "io/workbook_file.h"
#include "testbed/sheet_snapshot.h"

int main(int argc, char** argv) {
  const std::string_view first = argc > 1 ? argv[1] : "";
  const bool texts = first == "--texts";
  const int file_arg = texts ? 2 : 1;
  if (argc != file_arg + 1 || first == "-h" || first == "--help") {
    const bool asked = argc == 2 && (first == "-h" || first == "--help");
    std::fprintf(asked ? stdout : stderr,
                 "usage: sheet-snapshot [--texts] FILE\n"
                 "Writes the active sheet of FILE (.xlsx or .csv) cell for cell as text: values, formulas,\n"
                 "formats, columns and the selection, the form the Windows library's tests compare.\n"
                 "--texts adds the text each cell displays, which the Calc extension's tests compare.\n");
    return asked ? 0 : 2;
  }
  try {
    const auto file = lumbrel::io::ReadWorkbook(argv[file_arg]);
    const std::string text = lumbrel::testbed::SheetSnapshot(
        file->sheet(), texts ? lumbrel::testbed::DisplayedTexts::Include : lumbrel::testbed::DisplayedTexts::Leave);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sheet-snapshot: %s\n", e.what());
    return 2;
  }
}
