#include "export/command_text.h"

namespace lumbrel::exports {

std::string CommandText(const Drawing& drawing) {
  size_t size = 0;
  for (const auto* lines : {&drawing.outline_lines, &drawing.label_lines}) {
    for (const std::string& line : *lines) size += line.size() + 2;
  }
  std::string text;
  text.reserve(size);
  for (const auto* lines : {&drawing.outline_lines, &drawing.label_lines}) {
    for (const std::string& line : *lines) {
      text += line;
      text += "\r\n";
    }
  }
  return text;
}

}  // namespace lumbrel::exports
