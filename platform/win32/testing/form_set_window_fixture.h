#pragma once
// What the Windows tests of the settings dialog share: a stand-in of the spreadsheet program's
// main window as the owner, the dialog of one loaded library as a real window, and the user's
// steps in it (dialog_test_user.h).

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "addin/addin_module.h"
#include "addin/test_support.h"
#include "dialogs/form_set.h"
#include "platform/win32/testing/dialog_test_user.h"
#include "platform/win32/form_set_window.h"

namespace lumbrel::win32::testing_support {

/// "TextBoxCol", "LabelInfo 6": a control as messages name it.
inline std::string NameOf(const dialogs::Control& c) {
  std::string name(c.name);
  if (c.index >= 0) {
    name += ' ';
    name += std::to_string(c.index);
  }
  return name;
}

inline std::wstring TextOf(HWND window) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// The spreadsheet program is aware of the screen's resolution, and so is this test program:
// the system then gives it the real one instead of scaling its windows.
inline const bool kDpiAware = SetProcessDPIAware() != FALSE;

// The spreadsheet program's main window, as the dialog's owner.
inline HWND CreateHostWindow() {
  static const ATOM host_class = [] {
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = DefWindowProcW;
    c.hInstance = GetModuleHandleW(nullptr);
    c.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    c.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    c.lpszClassName = L"LumbrelStandInSpreadsheet";
    return RegisterClassExW(&c);
  }();
  HWND host = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(host_class)), L"Stand-in spreadsheet",
                              WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 900, 650, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  SetForegroundWindow(host);
  return host;
}

// The resolution the run expects the screen to have: 96 unless the script set another.
inline int32_t ExpectedDpi() {
  const char* setting = std::getenv("LUMBREL_EXPECT_DPI");
  return setting != nullptr ? std::atoi(setting) : 96;
}

/// The dialog of one loaded library (its module with a recording shell) as a real window, owned
/// by a stand-in of the spreadsheet program's main window, and the steps a user takes in it.
class FormSetWindowTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(host_, nullptr); }
  void TearDown() override { DestroyWindow(host_); }

  dialogs::FormSet& form() { return module_.form(); }
  survey::DrawingSettings& settings() { return module_.settings(); }
  HWND ControlWindow(std::string_view name, int16_t index = -1) const { return window_.ControlWindow(name, index); }

  // Shows the dialog through the drawing command's seam, with the steps acting in it; a step
  // that has not taken effect after `patience` closes the dialog.
  void ShowWith(std::vector<Step> steps, std::chrono::milliseconds patience = std::chrono::seconds(10)) {
    ScriptedInput input(std::move(steps), patience);
    input.Start([this] {
      if (window_.hwnd() != nullptr) PostMessageW(window_.hwnd(), WM_CLOSE, 0, 0);
    });
    dialogs::FormSetDialog dialog(form(), window_);
    survey::ModalDialog& seam = dialog;
    seam.ShowModal();
    EXPECT_TRUE(input.finished()) << input.failure();
  }

  // The name of the control that has the keyboard focus, "(none)" or "(other)".
  std::string FocusName() {
    HWND focus = GetFocus();
    if (focus == nullptr) return "(none)";
    for (const dialogs::Control& c : form().Controls()) {
      if (ControlWindow(c.name, c.index) == focus) return std::string(c.name);
    }
    return "(other)";
  }

  // A click on the middle of a control; `effect` shows that it took, and without one the
  // click ends the showing.
  Step ClickOn(std::string_view name, int16_t index = -1, std::function<bool()> effect = nullptr) {
    std::string what = "click on ";
    what += name;
    if (index >= 0) {
      what += ' ';
      what += std::to_string(index);
    }
    return ClickStep(std::move(what), [=, this] { return CentreOf(ControlWindow(name, index)); }, std::move(effect));
  }
  Step ClickInto(std::string_view box) {
    return ClickOn(box, -1, [=, this] { return GetFocus() == ControlWindow(box); });
  }
  Step ClickOnTheCloseBox() {
    return ClickStep("click on the close box", [this] { return CloseBoxOf(window_.hwnd()); });
  }
  // Selects the box's whole text with the keyboard and types over it.
  Step TypeOver(std::string_view box, std::wstring text) {
    return {"type into " + std::string(box),
            [=] {
              Press(VK_HOME);
              Press(VK_END, {VK_SHIFT});
              Type(text);
            },
            [=, this] { return TextOf(ControlWindow(box)) == text; }};
  }
  Step PressKey(std::string what, WORD key, std::vector<WORD> held = {}) {
    return {std::move(what), [=] { Press(key, held); }, nullptr};
  }
  Step Check(std::string what, std::function<void()> check) { return {std::move(what), std::move(check), nullptr}; }

  addin::fixtures::CountingResources resources_;
  addin::fixtures::RecordingShell shell_;
  addin::AddinModule module_{resources_, shell_, addin::fixtures::FixedFolder(),
                             addin::fixtures::FixedLinks(addin::fixtures::TestLinks())};
  HWND host_ = CreateHostWindow();
  FormSetWindow window_{module_.form(), [this] { return host_; }};
};

// Where each control of the design must lie in the dialog's client area at `dpi`.
inline RECT ExpectedPlace(const dialogs::FormSet& form, const dialogs::Control& c, int32_t dpi) {
  dialogs::Rect r = dialogs::PixelRect(c, dpi);
  if (!c.container.empty()) {
    const dialogs::Rect container = dialogs::PixelRect(*form.Find(c.container), dpi);
    r = {r.left + container.left, r.top + container.top, r.right + container.left, r.bottom + container.top};
  }
  return RECT{r.left, r.top, r.right, r.bottom};
}

}  // namespace lumbrel::win32::testing_support
