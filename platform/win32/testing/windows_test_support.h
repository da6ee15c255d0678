#pragma once
// What the Windows test programs share: where the library under test is, files read and written
// by their UTF-16 names, and how to run a program of the system.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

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

/// Runs a command line (a program of the system, such as regsvr32 or msiexec) and waits for it,
/// two minutes at most; its exit code, or -1 when it cannot be started or does not end.
inline DWORD RunAndWait(std::wstring command) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return static_cast<DWORD>(-1);
  }
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

/// The exported function `name` of `module` as a pointer of type F; nullptr when it has none.
template <typename F>
F ExportOf(HMODULE module, const char* name) {
  // Through a plain function pointer: GetProcAddress's own type fits no export's signature.
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

/// The folder of the running test program, with a trailing backslash.
inline std::wstring ProgramFolder() {
  wchar_t buffer[32768];
  const DWORD length = GetModuleFileNameW(nullptr, buffer, 32768);
  std::wstring path(buffer, length);
  path.erase(path.find_last_of(L"\\/") + 1);
  return path;
}

/// The bytes of a file; nullopt when it cannot be read.
inline std::optional<std::string> ReadFileBytes(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string bytes;
  char chunk[65536];
  DWORD read = 0;
  while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0) bytes.append(chunk, read);
  CloseHandle(file);
  return bytes;
}

/// Writes `bytes` into a new file (replacing one there); false when it cannot be written.
inline bool WriteFileBytes(const std::wstring& path, std::string_view bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                  written == bytes.size();
  CloseHandle(file);
  return ok;
}

}  // namespace lumbrel::win32::testing_support
