#include "platform/win32/module.h"

#include <oleauto.h>

#include "platform/win32/error_info.h"
#include "platform/win32/guid.h"

namespace lumbrel::win32 {

namespace {

HINSTANCE g_instance = nullptr;
LONG g_references = 0;

// The address of a function of this file tells which module it lies in, also before DllMain
// ran or in a test program that links this file.
HINSTANCE ContainingModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ContainingModule), &module);
  return module;
}

}  // namespace

void SetModuleInstance(HINSTANCE instance) { g_instance = instance; }

HINSTANCE ModuleInstance() { return g_instance ? g_instance : ContainingModule(); }

std::wstring ModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(ModuleInstance(), path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) throw ComError(HRESULT_FROM_WIN32(GetLastError()), "the library cannot find its own path");
    // A full buffer may have cut the path short; the longest path Windows has is 32767 units.
    if (length < path.size() || path.size() >= 32768) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

ComPtr<ITypeInfo> OwnTypeInfo(const GUID& guid) {
  ComPtr<ITypeLib> library;
  HRESULT hr = LoadTypeLibEx(ModulePath().c_str(), REGKIND_NONE, library.Put());
  if (FAILED(hr)) throw ComError(hr, "the library's type library cannot be loaded");
  ComPtr<ITypeInfo> info;
  hr = library->GetTypeInfoOfGuid(guid, info.Put());
  if (FAILED(hr)) throw ComError(hr, "the type library does not describe " + TextOf(guid));
  return info;
}

void AddModuleReference() { InterlockedIncrement(&g_references); }
void ReleaseModuleReference() { InterlockedDecrement(&g_references); }
long ModuleReferences() { return InterlockedCompareExchange(&g_references, 0, 0); }

}  // namespace lumbrel::win32
