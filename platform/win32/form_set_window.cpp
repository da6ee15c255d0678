#include "platform/win32/form_set_window.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/win32/automation_values.h"
#include "platform/win32/dpi.h"
#include "platform/win32/error_info.h"
#include "platform/win32/gdi_text_painter.h"
#include "platform/win32/module.h"
#include "platform/win32/user_control1_window.h"

namespace lumbrel::win32 {

namespace {

using dialogs::Control;
using dialogs::ControlKind;
using dialogs::FormSet;
using dialogs::IsLink;
using dialogs::TakesFocus;

// Control identifiers start above IDOK and IDCANCEL: the dialog manager sends those for Enter
// and Esc, and no control of this dialog is its default or its cancel button.
constexpr int kFirstControlId = 1000;

// Sent by the system when the window moves to a screen of another resolution (Windows 8.1 and
// later): the new resolution in the high word, the suggested window rectangle in lParam.
constexpr UINT kDpiChangedMessage = 0x02E0;

constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_CLIPCHILDREN;

// An empty dialog: no menu, the system's dialog class, an empty title, no controls and no
// font of its own. The controls are made afterwards at their places in pixels.
struct alignas(4) EmptyDialogTemplate {
  DLGTEMPLATE header;
  WORD menu = 0;
  WORD window_class = 0;
  WORD title = 0;
};

std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

}  // namespace

FormSetWindow::FormSetWindow(FormSet& form, OwnerSource owner) : form_(form), owner_(std::move(owner)) {
  form_.SetWindow(this);
}

FormSetWindow::~FormSetWindow() {
  form_.SetWindow(nullptr);
  Destroy();
  UnregisterUserControl1Class(ModuleInstance());
}

void FormSetWindow::Loaded(FormSet& form) { Create(form); }

void FormSetWindow::Create(const FormSet& form) {
  // A window that the last showing left to go goes now.
  Destroy();
  RegisterUserControl1Class(ModuleInstance());
  design_.assign(form.Controls().begin(), form.Controls().end());
  for (Control& c : design_) {
    if (const dialogs::UserControl1* banner = form.Banner(c.name)) c.text = banner->Caption();
  }

  EmptyDialogTemplate empty{};
  empty.header.style = kDialogStyle;
  empty.header.cx = 10;
  empty.header.cy = 10;
  creating_ = true;
  // Owned only while shown: a hidden dialog does not go with a window of the host.
  HWND window = CreateDialogIndirectParamW(ModuleInstance(), &empty.header, nullptr, DialogProcedure,
                                           reinterpret_cast<LPARAM>(this));
  if (window == nullptr) {
    creating_ = false;
    design_.clear();
    throw ComError(HRESULT_FROM_WIN32(GetLastError()), "cannot create the settings dialog's window");
  }
  hwnd_ = window;
  try {
    dpi_ = DotsPerInch(hwnd_);
    CreateControls();
    Layout(dpi_);
  } catch (...) {
    creating_ = false;
    Destroy();
    throw;
  }
  creating_ = false;
}

void FormSetWindow::Unloading() noexcept {
  // While the window is shown it goes once the showing has given the owner back.
  if (in_modal_) {
    destroy_after_showing_ = true;
  } else {
    Destroy();
  }
}

void FormSetWindow::Destroy() noexcept {
  destroy_after_showing_ = false;
  HWND window = std::exchange(hwnd_, nullptr);
  windows_.clear();
  design_.clear();
  if (window != nullptr) DestroyWindow(window);
}

HWND FormSetWindow::ControlWindow(std::string_view name, int16_t index) const {
  for (size_t i = 0; i < design_.size() && i < windows_.size(); ++i) {
    if (design_[i].name == name && design_[i].index == index) return windows_[i];
  }
  return nullptr;
}

const Control* FormSetWindow::DesignOf(int id) const {
  const int i = id - kFirstControlId;
  if (i < 0 || static_cast<size_t>(i) >= design_.size()) return nullptr;
  return &design_[static_cast<size_t>(i)];
}

void FormSetWindow::CreateControls() {
  // The dialog manager moves the focus along the windows' order, which is the order they are
  // made in. So the controls are made in the order of their tab index; a banner takes the place
  // of the first of its controls that takes the focus, and its controls follow it.
  auto order_of = [&](size_t i) {
    const Control& c = design_[i];
    if (c.kind != ControlKind::Banner) return static_cast<int>(c.tab_index);
    int first = INT_MAX;
    for (const Control& inner : design_) {
      if (inner.container == c.name && TakesFocus(inner)) first = std::min(first, static_cast<int>(inner.tab_index));
    }
    return first;
  };
  auto by_tab_order = [&](std::vector<size_t> items) {
    std::stable_sort(items.begin(), items.end(), [&](size_t a, size_t b) { return order_of(a) < order_of(b); });
    return items;
  };
  std::vector<size_t> top_level;
  for (size_t i = 0; i < design_.size(); ++i) {
    if (design_[i].container.empty()) top_level.push_back(i);
  }

  windows_.assign(design_.size(), nullptr);
  const HINSTANCE instance = ModuleInstance();
  auto make = [&](size_t i, HWND parent) {
    const Control& c = design_[i];
    const std::wstring text = Widen(c.text);
    const auto id = reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + static_cast<int>(i)));
    HWND window = nullptr;
    switch (c.kind) {
      case ControlKind::Banner: {
        int32_t dpi = dpi_;
        window = CreateWindowExW(WS_EX_CONTROLPARENT, kUserControl1Class, text.c_str(),
                                 WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, 0, 0, parent, id,
                                 instance, &dpi);
        break;
      }
      case ControlKind::Label:
        window = CreateWindowExW(0, L"STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | SS_OWNERDRAW | SS_NOTIFY, 0, 0, 0,
                                 0, parent, id, instance, nullptr);
        break;
      case ControlKind::TextBox:
        window = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", text.c_str(),
                                 WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL, 0, 0, 0, 0, parent, id,
                                 instance, nullptr);
        break;
      case ControlKind::Button:
        window = CreateWindowExW(0, L"BUTTON", text.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0,
                                 0, 0, parent, id, instance, nullptr);
        break;
    }
    if (window == nullptr) {
      throw ComError(HRESULT_FROM_WIN32(GetLastError()),
                     "cannot create the settings dialog's control " + std::string(c.name));
    }
    windows_[i] = window;
  };
  for (size_t i : by_tab_order(top_level)) {
    make(i, hwnd_);
    if (design_[i].kind != ControlKind::Banner) continue;
    std::vector<size_t> inner;
    for (size_t j = 0; j < design_.size(); ++j) {
      if (design_[j].container == design_[i].name) inner.push_back(j);
    }
    for (size_t j : by_tab_order(inner)) make(j, windows_[i]);
  }
}

void FormSetWindow::Layout(int32_t dpi) {
  Font text_font = DialogFont(FontStyle::Regular, dpi);
  dpi_ = dpi;
  const RECT client{0, 0, dialogs::TwipsToPixels(FormSet::kWidthTwips, dpi),
                    dialogs::TwipsToPixels(FormSet::kHeightTwips, dpi)};
  const RECT outer = OuterRect(client, static_cast<DWORD>(GetWindowLongW(hwnd_, GWL_STYLE)),
                               static_cast<DWORD>(GetWindowLongW(hwnd_, GWL_EXSTYLE)), dpi);
  SetWindowPos(hwnd_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The frame the window really has decides: where it differs from the computed one (its
  // frame is still drawn for the resolution it had), the size is corrected by the difference.
  RECT now{};
  GetClientRect(hwnd_, &now);
  if (now.right != client.right || now.bottom != client.bottom) {
    RECT frame{};
    GetWindowRect(hwnd_, &frame);
    SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left + client.right - now.right,
                 frame.bottom - frame.top + client.bottom - now.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  for (size_t i = 0; i < design_.size(); ++i) {
    const Control& c = design_[i];
    HWND window = windows_[i];
    // Each control lies within its container, and the container clips it.
    const dialogs::Rect r = dialogs::PixelRect(c, dpi);
    if (UserControl1Window* banner = UserControl1Window::From(window)) banner->SetDotsPerInch(dpi);
    SetWindowPos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    switch (c.kind) {
      case ControlKind::TextBox:
      case ControlKind::Button:
        SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(text_font.get()), TRUE);
        break;
      case ControlKind::Label:
        InvalidateRect(window, nullptr, FALSE);
        break;
      case ControlKind::Banner:
        break;
    }
  }
  // The controls have the new fonts now; the old ones can go.
  text_font_ = std::move(text_font);
}

void FormSetWindow::Centre(HWND owner) {
  RECT window{};
  GetWindowRect(hwnd_, &window);
  const LONG width = window.right - window.left;
  const LONG height = window.bottom - window.top;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(owner != nullptr ? owner : hwnd_, MONITOR_DEFAULTTONEAREST), &monitor);
  RECT over = monitor.rcWork;
  if (owner != nullptr && !IsIconic(owner)) GetWindowRect(owner, &over);
  LONG left = over.left + (over.right - over.left - width) / 2;
  LONG top = over.top + (over.bottom - over.top - height) / 2;
  // The whole dialog stays on the screen, its title bar first.
  left = std::max(monitor.rcWork.left, std::min(left, monitor.rcWork.right - width));
  top = std::max(monitor.rcWork.top, std::min(top, monitor.rcWork.bottom - height));
  SetWindowPos(hwnd_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void FormSetWindow::Interact(FormSet& form) {
  // A window destroyed from outside while the dialog stayed loaded is made again, with the
  // texts the dialog holds.
  if (hwnd_ == nullptr) Create(form);
  HWND owner = owner_ ? owner_() : nullptr;
  if (owner != nullptr && !IsWindow(owner)) owner = nullptr;
  SetWindowLongPtrW(hwnd_, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
  if (const int32_t dpi = DotsPerInch(hwnd_); dpi != dpi_) Layout(dpi);
  Centre(owner);

  // An owner that is disabled already (another modal window has it) stays as it is.
  const bool disable_owner = owner != nullptr && IsWindowEnabled(owner);
  if (disable_owner) EnableWindow(owner, FALSE);
  in_modal_ = true;
  failure_ = nullptr;
  std::optional<int> quit;
  try {
    ShowWindow(hwnd_, SW_SHOW);
    SetForegroundWindow(hwnd_);
    if (HWND ok = ControlWindow("CommandOK")) SendMessageW(hwnd_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(ok), TRUE);
    while (hwnd_ != nullptr && form.state() == FormSet::State::Shown && !failure_) {
      MSG message;
      const BOOL got = GetMessageW(&message, nullptr, 0, 0);
      if (got == 0) {
        quit = static_cast<int>(message.wParam);
        break;
      }
      if (got == -1) throw ComError(HRESULT_FROM_WIN32(GetLastError()), "the settings dialog's messages stopped");
      if (!IsDialogMessageW(hwnd_, &message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
  } catch (...) {
    failure_ = std::current_exception();
  }
  in_modal_ = false;
  // The owner is enabled before the dialog goes, so that the system gives it the activation
  // and not to a window of another program.
  if (disable_owner) EnableWindow(owner, TRUE);
  if (hwnd_ != nullptr) {
    ShowWindow(hwnd_, SW_HIDE);
    SetWindowLongPtrW(hwnd_, GWLP_HWNDPARENT, 0);
  }
  if (destroy_after_showing_) Destroy();
  if (owner != nullptr && IsWindow(owner)) {
    if (GetWindowThreadProcessId(owner, nullptr) == GetCurrentThreadId()) {
      SetActiveWindow(owner);
    } else {
      SetForegroundWindow(owner);
    }
  }
  if (quit) PostQuitMessage(*quit);
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

INT_PTR CALLBACK FormSetWindow::DialogProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(window, DWLP_USER, lparam);
    return FALSE;  // the focus is set when the dialog is shown
  }
  auto* self = reinterpret_cast<FormSetWindow*>(GetWindowLongPtrW(window, DWLP_USER));
  if (self == nullptr || self->hwnd_ != window) return FALSE;
  if (message == WM_NCDESTROY) {
    // Destroyed from outside (its owner went): the showing ends, and the model closes it.
    self->hwnd_ = nullptr;
    self->windows_.clear();
    self->design_.clear();
    return FALSE;
  }
  try {
    return self->OnMessage(message, wparam, lparam);
  } catch (...) {
    // No exception leaves a window procedure: the showing ends with it and Interact throws it.
    if (!self->failure_) self->failure_ = std::current_exception();
    PostMessageW(window, WM_NULL, 0, 0);
    return FALSE;
  }
}

INT_PTR FormSetWindow::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      OnCommand(LOWORD(wparam), HIWORD(wparam));
      return TRUE;
    case WM_CLOSE:
      // The close box, Alt+F4 and the system menu: the dialog's own close.
      if (form_.state() == FormSet::State::Shown) form_.Close();
      return TRUE;
    case WM_PAINT:
      if (form_.state() == FormSet::State::Shown) form_.Paint();
      return FALSE;  // the dialog's own painting follows
    case WM_DRAWITEM:
      if (DrawLabel(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam))) {
        SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, TRUE);
        return TRUE;
      }
      return FALSE;
    case WM_SETCURSOR:
      if (SetLinkCursor(reinterpret_cast<HWND>(wparam), LOWORD(lparam))) {
        SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, TRUE);
        return TRUE;
      }
      return FALSE;
    case kDpiChangedMessage: {
      const RECT suggested = *reinterpret_cast<const RECT*>(lparam);
      Layout(HIWORD(wparam));
      SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

void FormSetWindow::OnCommand(int id, int code) {
  // Only a shown dialog takes the user's actions; what reaches a window that is going does nothing.
  if (creating_ || form_.state() != FormSet::State::Shown) return;
  if (id == IDCANCEL) {
    // Esc: the dialog's own close, as its close box.
    form_.Close();
    return;
  }
  // IDOK (Enter where no button has the focus) names no control: no button is the default.
  const Control* c = DesignOf(id);
  if (c == nullptr) return;
  HWND window = windows_[static_cast<size_t>(c - design_.data())];
  switch (c->kind) {
    case ControlKind::Button:
      if (code != BN_CLICKED) return;
      if (c->name == "CommandOK") {
        form_.ClickOK();
        // A refused text keeps the dialog open, without a message; the focus goes to its box
        // with the text selected, ready to be corrected.
        if (form_.state() == FormSet::State::Shown) {
          if (const auto box = form_.LastFailedBox()) {
            if (HWND refused = ControlWindow(*box)) {
              SendMessageW(hwnd_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(refused), TRUE);
            }
          }
        }
      } else if (c->name == "CommandCancel") {
        form_.ClickCancel();
      }
      return;
    case ControlKind::Label:
      if (code == STN_CLICKED) form_.ClickLabel(c->index);
      return;
    case ControlKind::TextBox:
      if (code == EN_CHANGE) form_.TypeInto(c->name, Narrow(WindowText(window)));
      return;
    case ControlKind::Banner:
      return;
  }
}

bool FormSetWindow::DrawLabel(const DRAWITEMSTRUCT& item) {
  if (item.CtlType != ODT_STATIC) return false;
  const Control* c = DesignOf(static_cast<int>(item.CtlID));
  if (c == nullptr || c->kind != ControlKind::Label) return false;
  RECT r = item.rcItem;
  // The label lets the banner under it show through; on the dialog itself it has the face.
  HWND parent = GetParent(item.hwndItem);
  if (const UserControl1Window* banner = UserControl1Window::From(parent)) {
    RECT in_banner = r;
    MapWindowPoints(item.hwndItem, parent, reinterpret_cast<POINT*>(&in_banner), 2);
    banner->PaintBackground(item.hDC, in_banner);
  } else {
    FillRect(item.hDC, &r, GetSysColorBrush(COLOR_BTNFACE));
  }
  const HGDIOBJ previous = SelectObject(item.hDC, text_font_.get());
  SetBkMode(item.hDC, TRANSPARENT);
  SetTextColor(item.hDC, static_cast<COLORREF>(c->colour));
  const std::wstring text = Widen(c->text);
  DrawTextW(item.hDC, text.c_str(), static_cast<int>(text.size()), &r, DT_SINGLELINE | DT_NOPREFIX | DT_LEFT | DT_TOP);
  if (IsLink(*c)) {
    // A link is underlined one pixel below the baseline, and in its last row at the latest:
    // the face's own underline lies below a label as short as its font and would be cut off.
    TEXTMETRICW metrics{};
    SIZE extent{};
    GetTextMetricsW(item.hDC, &metrics);
    GetTextExtentPoint32W(item.hDC, text.c_str(), static_cast<int>(text.size()), &extent);
    const LONG y = std::min(r.top + metrics.tmAscent + 1, r.bottom - 1);
    const RECT line{r.left, y, std::min(r.left + extent.cx, r.right), y + 1};
    SetBkColor(item.hDC, static_cast<COLORREF>(c->colour));
    ExtTextOutW(item.hDC, 0, 0, ETO_OPAQUE, &line, nullptr, 0, nullptr);
  }
  SelectObject(item.hDC, previous);
  return true;
}

bool FormSetWindow::SetLinkCursor(HWND control, int hit) {
  if (hit != HTCLIENT) return false;
  const auto at = std::find(windows_.begin(), windows_.end(), control);
  if (at == windows_.end() || !IsLink(design_[static_cast<size_t>(at - windows_.begin())])) return false;
  SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_HAND)));
  return true;
}

}  // namespace lumbrel::win32
