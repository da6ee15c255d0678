#include "platform/win32/module_resources.h"

#include "platform/win32/automation_values.h"

namespace lumbrel::win32 {

std::string ModuleResourceTable::String(int32_t id) const {
  // With a buffer size of 0 the call hands out a pointer into the resource itself, so that a
  // string of any length comes whole; 0 means there is no such string (or it is empty).
  const wchar_t* text = nullptr;
  const int length = LoadStringW(module_, static_cast<UINT>(id), reinterpret_cast<LPWSTR>(&text), 0);
  if (length <= 0 || !text) throw addin::ResourceError({base::N_("the library has no string %1$s"), {id}});
  return Narrow(std::wstring_view(text, static_cast<size_t>(length)));
}

std::vector<uint8_t> ModuleResourceTable::Bitmap(int32_t id) const {
  HRSRC found = FindResourceW(module_, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(2));
  HGLOBAL loaded = found ? LoadResource(module_, found) : nullptr;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) throw addin::ResourceError({base::N_("the library has no bitmap %1$s"), {id}});
  const auto* first = static_cast<const uint8_t*>(bytes);
  return std::vector<uint8_t>(first, first + SizeofResource(module_, found));
}

}  // namespace lumbrel::win32
