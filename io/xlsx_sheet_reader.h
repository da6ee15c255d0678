#pragma once
// The sheet part a command works on, streamed into the in-memory sheet: cells, formulas (shared
// ones copied to each of their cells), column definitions, row attributes, the selection; the
// parts the workbook does not model are kept as XML text for the writer.

#include <string>
#include <vector>

#include "host/memory_workbook.h"
#include "io/workbook_file.h"
#include "io/xlsx_package.h"
#include "io/zip_archive.h"

namespace lumbrel::io {

/// Reads `part` of the package into `sheet` and `parts`; `xf_styles` are the styles of the
/// package's cell formats, `strings` its shared strings. Reports progress as `stage` for big
/// sheets. Throws ReadError ("file: part:line: cell C9: ...") for anything it cannot read.
void ReadSheetPart(ZipReader& zip, const std::string& file, const std::string& part, const std::string& stage,
                   host::MemorySheet& sheet, SheetParts& parts, const std::vector<std::string>& strings,
                   const std::vector<host::CellStyle>& xf_styles, const ProgressFn& progress);

}  // namespace lumbrel::io
