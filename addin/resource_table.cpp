#include "addin/resource_table.h"

#include "resources/embedded_resources.h"

namespace lumbrel::addin {
namespace {

resources::EmbeddedResource Find(resources::ResourceKind kind, int32_t id, const char* what) {
  auto found = resources::FindEmbedded(kind, id);
  if (!found) throw ResourceError({base::N_("the library has no %1$s resource %2$s"), {what, id}});
  return *found;
}

}  // namespace

std::string EmbeddedResourceTable::String(int32_t id) const {
  auto r = Find(resources::ResourceKind::String, id, "string");
  return std::string(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
}

std::vector<uint8_t> EmbeddedResourceTable::Bitmap(int32_t id) const {
  auto r = Find(resources::ResourceKind::Bitmap, id, "bitmap");
  return std::vector<uint8_t>(r.bytes.begin(), r.bytes.end());
}

}  // namespace lumbrel::addin
