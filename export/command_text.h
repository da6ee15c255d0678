#pragma once
// The command lines as the user copies them from the sheet into the CAD program's command line.

#include <string>

#include "export/drawing.h"

namespace lumbrel::exports {

/// Column K's lines (vertex lines and section breaks), then column O's label lines, each
/// ended with CRLF, in UTF-8. Empty when the drawing has no lines.
std::string CommandText(const Drawing& drawing);

}  // namespace lumbrel::exports
