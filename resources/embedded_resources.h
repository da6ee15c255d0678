#pragma once
// The resources built into the library: the ribbon definition as string 101 and the two
// pictures as bitmaps 101 and 102, all of language 0x0804 (Chinese, PRC), as the Windows
// library carries them in its resource section. The build embeds the files of resources/.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace lumbrel::resources {

enum class ResourceKind { String, Bitmap };

/// The language of the string table and of the bitmaps.
inline constexpr uint16_t kResourceLanguage = 0x0804;

inline constexpr int32_t kRibbonXmlId = 101;     // string: the custom UI XML, UTF-8
inline constexpr int32_t kCubesBitmapId = 101;   // three rising cubes
inline constexpr int32_t kGlobeBitmapId = 102;   // a globe

/// One embedded resource. A bitmap is a device-independent bitmap without file header:
/// BITMAPINFOHEADER (40 bytes), then 64 x 64 pixels of blue, green, red, alpha, rows bottom-up.
struct EmbeddedResource {
  ResourceKind kind;
  int32_t id;
  std::string_view file;  // the source file's name in resources/ or the build's output
  std::span<const uint8_t> bytes;
};

/// Every embedded resource, strings first.
std::span<const EmbeddedResource> EmbeddedResources();

/// The resource of that kind and id; nullopt when the library carries none.
std::optional<EmbeddedResource> FindEmbedded(ResourceKind kind, int32_t id);

}  // namespace lumbrel::resources
