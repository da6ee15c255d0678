#pragma once
// What the Windows test programs share: where the library under test is.

#include <windows.h>

#include <string>

namespace lumbrel::win32::testing_support {

/// The library under test: the path in LUMBREL_DLL (scripts/test-windows sets it to the copy it
/// registered), else Lumbrel.dll in the folder above the test program, where the build puts it.
inline std::wstring LibraryPath() {
  wchar_t buffer[32768];
  const DWORD length = GetEnvironmentVariableW(L"LUMBREL_DLL", buffer, 32768);
  if (length > 0 && length < 32768) return std::wstring(buffer, length);
  const DWORD own = GetModuleFileNameW(nullptr, buffer, 32768);
  std::wstring path(buffer, own);
  path.erase(path.find_last_of(L"\\/") + 1);
  return path + L"..\\Lumbrel.dll";
}

/// The exported function `name` of `module` as a pointer of type F; nullptr when it has none.
template <typename F>
F ExportOf(HMODULE module, const char* name) {
  // Through a plain function pointer: GetProcAddress's own type fits no export's signature.
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace lumbrel::win32::testing_support
