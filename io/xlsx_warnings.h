#pragma once
// What a command's inserts and sorts leave behind in a .xlsx file: the kept parts of the sheet
// (merged cells, conditional formats, drawings, ...) and the defined names that cannot follow.

#include <string>
#include <vector>

#include "base/message.h"
#include "workbook/memory_workbook.h"
#include "io/xlsx_package.h"

namespace lumbrel::io {

/// One warning per kept part whose cells a change moved: "Sheet1: merged cells A3:B4 kept
/// where they were; rows from 3 moved down".
std::vector<base::Message> KeptPartWarnings(const std::string& sheet_name, const SheetParts& parts,
                                            const std::vector<workbook::StructuralChange>& changes);

/// One warning per defined name of the workbook that points into the sheet, when the sheet changed.
std::vector<base::Message> DefinedNameWarnings(const std::string& sheet_name, const std::string& workbook_xml,
                                               const std::vector<workbook::StructuralChange>& changes);

}  // namespace lumbrel::io
