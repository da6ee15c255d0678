#pragma once
// The styles part of a .xlsx package, read and written side by side: the CellStyle that each
// cell format stands for, and the cell formats that the command's styles need, appended to it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "workbook/memory_workbook.h"

namespace lumbrel::io {

/// The CellStyle a cell format of styles.xml stands for, for every xf of cellXfs in order.
std::vector<workbook::CellStyle> StylesOfCellFormats(const std::string& styles_xml);

/// The cell formats of styles.xml (a default one when the package has none), with the ones the
/// command's changes need appended. Every format keeps what it had; a changed style is a copy
/// of its source format with the number format or the font replaced.
class StyleTable {
 public:
  explicit StyleTable(const std::string& styles_xml);
  ~StyleTable();
  StyleTable(const StyleTable&) = delete;
  StyleTable& operator=(const StyleTable&) = delete;

  /// Whether a format was appended.
  bool changed() const;
  /// The part's text.
  std::string Text() const;
  /// The index of the cell format for the style, appended when none fits.
  int32_t XfFor(const workbook::CellStyle& style);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumbrel::io
