#pragma once
// The settings dialog FormSet as a real modal window of the system. The model (dialogs/) stays
// the one source of truth: the window is made from its control table when the dialog loads and
// destroyed when it unloads, and every user action goes to the model (typing, OK, Cancel, the
// close box and Esc, the label clicks), which decides what happens. The window shows the model's
// outcome: it hides when the model is hidden, and it goes when the model unloads.
//
// Controls are placed from twips at the window's own resolution; the tab order is the design's
// tab index, the focus opens on CommandOK, no button is the default or the cancel button, and
// the title is empty. While it is shown, the owner (the spreadsheet program's main window) is
// disabled; afterwards it is enabled again and active.

#include <windows.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <string_view>
#include <vector>

#include "dialogs/form_set.h"
#include "platform/win32/gdi_handles.h"

namespace lumbrel::win32 {

class FormSetWindow final : public dialogs::DialogWindow, public dialogs::DialogUser {
 public:
  /// Gives the window that owns the dialog while it is shown: the spreadsheet program's main
  /// window (Application.Hwnd); nullptr for none.
  using OwnerSource = std::function<HWND()>;

  /// Attaches itself to `form` as its window; `form` must not be loaded yet and must outlive
  /// this object. Use this object as the DialogUser of the form's modal showings.
  FormSetWindow(dialogs::FormSet& form, OwnerSource owner);
  /// Detaches from the form and destroys the window.
  ~FormSetWindow() override;
  FormSetWindow(const FormSetWindow&) = delete;
  FormSetWindow& operator=(const FormSetWindow&) = delete;

  // dialogs::DialogWindow: the model's load makes the window, hidden; its unload destroys it.
  void Loaded(dialogs::FormSet& form) override;  // throws ComError when it cannot be made
  void Unloading() noexcept override;
  intptr_t Handle() const override { return reinterpret_cast<intptr_t>(hwnd_); }

  // dialogs::DialogUser: the user in front of the real window. Shows it modally and runs the
  // messages until the model is hidden or unloaded. A WM_QUIT ends the showing (the model then
  // closes the window) and is posted again for the caller's loop. A failure inside a window
  // procedure ends the showing and is thrown from here.
  void Interact(dialogs::FormSet& form) override;

  /// The dialog's window while the dialog is loaded; nullptr otherwise.
  HWND hwnd() const { return hwnd_; }
  /// The window of a control of the design, by name and LabelInfo index; nullptr when there
  /// is none or no window.
  HWND ControlWindow(std::string_view name, int16_t index = -1) const;
  /// The resolution the controls are laid out at.
  int32_t dots_per_inch() const { return dpi_; }

 private:
  static INT_PTR CALLBACK DialogProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  INT_PTR OnMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void OnCommand(int id, int code);
  bool DrawLabel(const DRAWITEMSTRUCT& item);
  bool SetLinkCursor(HWND control, int hit);
  const dialogs::Control* DesignOf(int id) const;
  void Create(const dialogs::FormSet& form);
  void CreateControls();
  void Layout(int32_t dpi);
  void Centre(HWND owner);
  void Destroy() noexcept;

  dialogs::FormSet& form_;
  OwnerSource owner_;
  HWND hwnd_ = nullptr;
  int32_t dpi_ = 96;
  // The design as loaded, and each control's window, by the design's order.
  std::vector<dialogs::Control> design_;
  std::vector<HWND> windows_;
  Font text_font_;
  bool creating_ = false;
  bool in_modal_ = false;
  bool destroy_after_showing_ = false;
  std::exception_ptr failure_;
};

}  // namespace lumbrel::win32
