#include "resources/embedded_resources.h"

#include <array>
#include <cstddef>

namespace lumbrel::resources {
namespace {

#include "resources/embedded_data.inc"

const std::array<EmbeddedResource, 3> kTable = {{
    {ResourceKind::String, kRibbonXmlId, "ribbon.xml", {kRibbonXml, kRibbonXmlSize}},
    {ResourceKind::Bitmap, kCubesBitmapId, "cubes.dib", {kCubesBitmap, kCubesBitmapSize}},
    {ResourceKind::Bitmap, kGlobeBitmapId, "globe.dib", {kGlobeBitmap, kGlobeBitmapSize}},
}};

}  // namespace

std::span<const EmbeddedResource> EmbeddedResources() { return kTable; }

std::optional<EmbeddedResource> FindEmbedded(ResourceKind kind, int32_t id) {
  for (const EmbeddedResource& r : kTable) {
    if (r.kind == kind && r.id == id) return r;
  }
  return std::nullopt;
}

}  // namespace lumbrel::resources
