#pragma once
// A sheet of the in-memory workbook as text, cell for cell: what the Windows library's tests and
// this machine's command line exchange to show that both give the same sheet. The command line's
// side writes one of its workbook files in this form (sheet-snapshot); the stand-in spreadsheet
// of the Windows tests loads one and writes its sheet in it after the ribbon's commands ran.
//
//   lumbrel-sheet-snapshot 1
//   sheet     Sheet1
//   selection $K$1
//   column    K  width=12.71  hidden=0  format=@
//   cell      F1 number:1000  formula==IF(E1="","",ROUND(E1/10,0)*10)
//   cell      K1 text:-5,100.5  format=@  size=9  color=6299648
//   cell      N1 number:101  text=101.000           (with the displayed texts)
//
// Fields are separated by tabs. Values are empty, number:N, text:T, logical:TRUE|FALSE or
// error:#N/A; numbers in their shortest exact decimal form; texts with \\, \t, \n and \r
// escaped. A cell without a value and without a formula is left out, whatever its format: it
// reads like a cell that was never there. Formats are those of the cell as it shows them
// (its own, or its column's), each part only when it is not the sheet's default, colours as the
// 24-bit value the host shows; a column's width is "default" unless it has a width of its own.

#include <stdexcept>
#include <string>
#include <string_view>

#include "workbook/memory_workbook.h"

namespace lumbrel::testbed {

/// A snapshot text that does not read, with its line: "line 4: unknown value kind \"q:1\"".
class SnapshotError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Whether a cell line also holds the text the cell displays (text=...), which the Calc
/// extension's tests compare with Calc's own display; the reader passes it over.
enum class DisplayedTexts { Leave, Include };

/// The text form of `sheet`, ending with a line end.
std::string SheetSnapshot(const workbook::MemorySheet& sheet, DisplayedTexts texts = DisplayedTexts::Leave);

/// Adds the sheet of `snapshot` to `book` and makes it the active sheet: values stored as they
/// are, formulas with their values as cached results, formats, columns and the selection.
/// Throws SnapshotError.
workbook::MemorySheet& LoadSheetSnapshot(std::string_view snapshot, workbook::MemoryWorkbook& book);

}  // namespace lumbrel::testbed
