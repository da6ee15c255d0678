#pragma once
// The resources of a loaded module as the add-in reads them: the ribbon definition from its
// string table and the pictures from its bitmaps, read from the module on every call.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "addin/resource_table.h"

namespace lumbrel::win32 {

class ModuleResourceTable : public addin::ResourceTable {
 public:
  /// The resources of `module` (the library's own instance, or a module loaded as data); it
  /// must stay loaded while the table is used.
  explicit ModuleResourceTable(HMODULE module) : module_(module) {}

  /// String `id` of the module's string table, UTF-16 to UTF-8; ResourceError when there is none.
  std::string String(int32_t id) const override;
  /// Bitmap `id` (resource type 2) byte for byte: the information header and the pixels;
  /// ResourceError when there is none.
  std::vector<uint8_t> Bitmap(int32_t id) const override;

 private:
  HMODULE module_;
};

}  // namespace lumbrel::win32
