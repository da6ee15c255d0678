#pragma once
// Where in a file a message of the readers and writers is about, put before it: the file, its
// part, the line, the cell, the field. One place for these frames, so that every message of a
// file says where in the same words.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/message.h"

namespace lumbrel::io {

/// "survey.xlsx: <what>".
inline base::Message InFile(std::string_view file, base::Message what) {
  return {base::N_("%1$s: %2$s"), {file, std::move(what)}};
}

/// "survey.csv:12: <what>": a line of a text file.
inline base::Message AtLine(std::string_view file, int64_t line, base::Message what) {
  return {base::N_("%1$s:%2$s: %3$s"), {file, line, std::move(what)}};
}

/// "survey.xlsx: xl/worksheets/sheet1.xml: <what>": a part of a package.
inline base::Message InPart(std::string_view file, std::string_view part, base::Message what) {
  return {base::N_("%1$s: %2$s: %3$s"), {file, part, std::move(what)}};
}

/// "survey.xlsx: xl/worksheets/sheet1.xml:412: <what>": a line of a part.
inline base::Message AtPartLine(std::string_view file, std::string_view part, int64_t line, base::Message what) {
  return {base::N_("%1$s: %2$s:%3$s: %4$s"), {file, part, line, std::move(what)}};
}

/// "cell C9: <what>".
inline base::Message InCell(std::string_view cell, base::Message what) {
  return {base::N_("cell %1$s: %2$s"), {cell, std::move(what)}};
}

/// "field 3: <what>": a field of a .csv line.
inline base::Message InField(int64_t field, base::Message what) {
  return {base::N_("field %1$s: %2$s"), {field, std::move(what)}};
}

}  // namespace lumbrel::io
