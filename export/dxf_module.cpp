// The module lumbrel-dxf.so: the DXF writers of the drawing and of the section sheets
// (dxflib), which the program loads only when it writes a DXF. Its exports hand out the writers.
#include "export/dxf.h"
#include "export/sheet_dxf.h"

extern "C" __attribute__((visibility("default"))) lumbrel::exports::DrawingDxfWriter* lumbrel_drawing_dxf() {
  return &lumbrel::exports::Dxf;
}

extern "C" __attribute__((visibility("default"))) lumbrel::exports::SheetDxfWriter* lumbrel_sheet_dxf() {
  return &lumbrel::exports::SheetDxf;
}
