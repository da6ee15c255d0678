// The module lumbrel-pdf.so: the section sheets' PDF writer (cairo, and the fourteen libraries it
// brings), which the program loads only when it writes a PDF. Its one export hands out the writer.
#include "pdf/sheet_pdf.h"

extern "C" __attribute__((visibility("default"))) lumbrel::pdf::SheetPdfWriter* lumbrel_sheet_pdf() {
  return &lumbrel::pdf::SheetPdf;
}
