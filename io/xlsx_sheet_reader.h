#pragma once
// The sheet part a command works on, streamed into the in-memory sheet: cells, formulas (shared
// ones copied to each of their cells), column definitions, row attributes, the selection; the
// parts the workbook does not model are kept as XML text for the writer.

#include <exception>
#include <string>
#include <vector>

#include "workbook/memory_workbook.h"
#include "io/workbook_file.h"
#include "io/xlsx_package.h"
#include "io/zip_archive.h"

namespace lumbrel::io {

/// The rows of a big sheet are read in pieces on several threads; when a piece does not read
/// cleanly on its own, the part must be read again, on one thread, into a fresh sheet (which
/// then gives the canonical result or message).
class ReadAgainInOneStream : public std::exception {
 public:
  const char* what() const noexcept override { return "the sheet's pieces do not read as the whole part"; }
};

/// Reads `part` of the package into `sheet` and `parts`; `xf_styles` are the styles of the
/// package's cell formats, `strings` its shared strings. Reports progress as `stage` for big
/// sheets. With more than one thread (options.threads) the rows are read in pieces on worker
/// threads and may end in ReadAgainInOneStream. Throws ReadError ("file: part:line: cell C9:
/// ...") for anything it cannot read.
void ReadSheetPart(ZipReader& zip, const std::string& file, const std::string& part, const base::Message& stage,
                   workbook::MemorySheet& sheet, SheetParts& parts, const std::vector<std::string>& strings,
                   const std::vector<workbook::CellStyle>& xf_styles, const ReadOptions& options);

}  // namespace lumbrel::io
