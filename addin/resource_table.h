#pragma once
// The library's resources as the add-in reads them: strings and bitmaps by id, read afresh on
// every call, as the Windows library reads its resource section.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/message.h"

namespace lumbrel::addin {

/// A resource the library does not carry.
class ResourceError : public base::Error {
 public:
  using base::Error::Error;
};

class ResourceTable {
 public:
  virtual ~ResourceTable() = default;
  /// String resource `id` as UTF-8; throws ResourceError when there is none.
  virtual std::string String(int32_t id) const = 0;
  /// Bitmap resource `id`: a device-independent bitmap without file header (BITMAPINFOHEADER,
  /// then the pixels); throws ResourceError when there is none.
  virtual std::vector<uint8_t> Bitmap(int32_t id) const = 0;
};

/// The resources embedded into the library at build time (resources/).
class EmbeddedResourceTable : public ResourceTable {
 public:
  std::string String(int32_t id) const override;
  std::vector<uint8_t> Bitmap(int32_t id) const override;
};

}  // namespace lumbrel::addin
