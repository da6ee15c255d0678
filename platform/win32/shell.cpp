#include "platform/win32/shell.h"

#include <shellapi.h>

#include "platform/win32/automation_values.h"
#include "platform/win32/module.h"

namespace lumbrel::win32 {

void Win32Shell::Execute(const addin::ShellRequest& request) {
  HWND owner = reinterpret_cast<HWND>(request.owner_window);
  if (owner == nullptr || !IsWindow(owner)) owner = owner_ ? owner_() : nullptr;
  const std::wstring operation = Widen(request.operation);
  const std::wstring file = Widen(request.file);
  const std::wstring parameters = Widen(request.parameters);
  const std::wstring directory = Widen(request.directory);
  execute_(owner, operation.c_str(), file.c_str(), parameters.c_str(), directory.c_str(), request.show);
}

std::string LibraryFolder() {
  std::wstring path = ModulePath();
  const size_t slash = path.find_last_of(L"\\/");
  path.erase(slash == std::wstring::npos ? 0 : slash);
  return Narrow(path);
}

}  // namespace lumbrel::win32
