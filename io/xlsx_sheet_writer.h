#pragma once
// The sheet part a command worked on, written anew from the in-memory sheet: cells with their
// formats, formulas with their results, row attributes, column definitions, the selection, and
// the kept parts after the cells.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "io/deflate_stream.h"
#include "io/workbook_file.h"
#include "io/xlsx_package.h"

namespace lumbrel::io {

/// The sheet part, compressed: the formulas' results brought up to date on this thread, then
/// the rows read from the sheet, formatted and deflated in pieces on `options.threads` threads
/// (the pieces' rows chosen on this thread); `xf_of` gives the cell format of each style. The
/// bytes are the same whatever the number of threads.
DeflateStream DeflateSheetXml(const WorkbookFile::Impl& impl, const SheetParts& parts,
                              std::function<int32_t(workbook::StyleId)> xf_of, const WriteOptions& options);

}  // namespace lumbrel::io
