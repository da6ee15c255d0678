// open_recorder.exe: a harmless target for the shell in the Windows tests. The test prefix opens
// documents and web addresses with it; it appends one line, its first argument and its working
// folder separated by a tab, in UTF-8, to the file named by LUMBREL_OPEN_LOG.

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "platform/win32/automation_values.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  const std::wstring target = arguments && count > 1 ? arguments[1] : L"";
  LocalFree(arguments);
  wchar_t folder[32768] = {};
  GetCurrentDirectoryW(32768, folder);
  wchar_t log[32768] = {};
  if (GetEnvironmentVariableW(L"LUMBREL_OPEN_LOG", log, 32768) == 0) return 2;

  const std::string line = lumbrel::win32::Narrow(target) + "\t" + lumbrel::win32::Narrow(folder) + "\n";
  HANDLE file = CreateFileW(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
  return 0;
}
