#pragma once
// The sheet part a command worked on, written anew from the in-memory sheet while the package
// is written: cells with their formats, formulas with their results, row attributes, column
// definitions, the selection, and the kept parts after the cells.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "io/workbook_file.h"
#include "io/xlsx_package.h"

namespace lumbrel::io {

/// Produces the sheet XML piece by piece; `xf_of` gives the cell format of each style.
class SheetXml {
 public:
  SheetXml(const WorkbookFile::Impl& impl, const SheetParts& parts, std::function<int32_t(host::StyleId)> xf_of,
           const WriteOptions& options);
  ~SheetXml();
  SheetXml(const SheetXml&) = delete;
  SheetXml& operator=(const SheetXml&) = delete;

  /// Appends the next piece to `out`; false once the part is complete.
  bool Next(std::string& out);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumbrel::io
