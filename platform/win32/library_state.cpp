#include "platform/win32/library_state.h"

#include <map>
#include <string>
#include <utility>

#include "platform/win32/automation_values.h"
#include "platform/win32/module.h"

namespace lumbrel::win32 {
namespace {

// A plain pointer on purpose, as the host's global object of the worksheet functions: a static
// destructor would release the host's application while the process shuts down, after COM has gone.
LibraryState* g_state = nullptr;

addin::LinkSettings LinkSettingsOfEnvironment() {
  // The lookup hands out pointers that must live until the settings are made.
  std::map<std::string, std::string> found;
  return addin::LinkSettingsFromEnvironment([&found](const char* name) -> const char* {
    const std::wstring wide_name = Widen(name);
    const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    if (length == 0) return nullptr;
    std::wstring value(length, L'\0');
    const DWORD copied = GetEnvironmentVariableW(wide_name.c_str(), value.data(), length);
    if (copied == 0 || copied >= length) return nullptr;
    value.resize(copied);
    return (found[name] = Narrow(value)).c_str();
  });
}

}  // namespace

LibraryState& LibraryState::Get() {
  if (!g_state) g_state = new LibraryState();
  return *g_state;
}

LibraryState::LibraryState()
    : resources_(ModuleInstance()),
      shell_([this] { return HostWindow(); }),
      module_(resources_, shell_, &LibraryFolder, LinkSettingsOfEnvironment()),
      settings_dialog_(module_.form(), [this] { return HostWindow(); }) {
  // The drawing command shows the dialog's real window to the person at the screen.
  module_.SetDialogUser(&settings_dialog_);
}

HWND LibraryState::HostWindow() const { return application_ ? application_->WindowHandle() : nullptr; }

void LibraryState::SetApplication(std::unique_ptr<DispatchApplication> application) {
  // The old object goes after the new one is in place: the module's reference never points
  // at a released one.
  std::swap(application_, application);
}

void ReleaseLibraryState() noexcept {
  LibraryState* state = std::exchange(g_state, nullptr);
  if (!state) return;
  state->module().SetApplication(nullptr);
  delete state;
}

}  // namespace lumbrel::win32
