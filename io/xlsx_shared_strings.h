#pragma once
// The shared-string table of a .xlsx package, streamed: the texts that cells of type "s" index.

#include <string>
#include <vector>

#include "io/zip_archive.h"

namespace lumbrel::io {

/// The texts of the part, in order (phonetic runs left out); throws ReadError for malformed XML.
std::vector<std::string> ReadSharedStrings(ZipReader& zip, const std::string& file, const std::string& part);

}  // namespace lumbrel::io
