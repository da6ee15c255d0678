#pragma once
// The person in front of the settings dialog in the Windows tests: a list of steps that run
// while the dialog's own messages run, each an action through the system's input (SendInput:
// the keyboard and the mouse as the user works them, with hit testing, focus and the dialog
// manager in the way) and a condition that shows it took effect. A thread timer drives them,
// so that they run inside the dialog's modal loop, on its thread.

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace lumbrel::win32::testing_support {

struct Step {
  std::string what;
  std::function<void()> act;
  /// Whether the action has taken effect; null: at once. The last step must end the showing.
  std::function<bool()> done;
};

class ScriptedInput {
 public:
  explicit ScriptedInput(std::vector<Step> steps, std::chrono::milliseconds patience = std::chrono::seconds(10))
      : steps_(std::move(steps)), patience_(patience) {}
  ~ScriptedInput() { Stop(); }
  ScriptedInput(const ScriptedInput&) = delete;
  ScriptedInput& operator=(const ScriptedInput&) = delete;

  /// Starts the steps on the next messages of this thread; `give_up` runs when a step does not
  /// take effect in time (it should end the showing, e.g. by closing the dialog).
  void Start(std::function<void()> give_up) {
    give_up_ = std::move(give_up);
    current() = this;
    timer_ = SetTimer(nullptr, 0, 15, &ScriptedInput::Tick);
    // Under the runtime with its virtual desktop, about one mouse click in forty sent without a
    // low-level hook watching never arrives, or arrives with the next click; with a hook that
    // lets everything pass, none was lost in sixty runs of these tests.
    mouse_hook_ = SetWindowsHookExW(WH_MOUSE_LL, &ScriptedInput::PassOn, GetModuleHandleW(nullptr), 0);
  }
  void Stop() {
    if (timer_ != 0) KillTimer(nullptr, timer_);
    timer_ = 0;
    if (mouse_hook_ != nullptr) UnhookWindowsHookEx(mouse_hook_);
    mouse_hook_ = nullptr;
    if (current() == this) current() = nullptr;
  }

  /// Every step acted and all but the last took effect.
  bool finished() const { return next_ == steps_.size() && failure_.empty(); }
  /// The step that did not take effect, and what the steps noted.
  const std::string& failure() const { return failure_; }

 private:
  static ScriptedInput*& current() {
    static thread_local ScriptedInput* input = nullptr;
    return input;
  }

  static LRESULT CALLBACK PassOn(int code, WPARAM wparam, LPARAM lparam) {
    return CallNextHookEx(nullptr, code, wparam, lparam);
  }

  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (ScriptedInput* self = current()) self->Advance();
  }

  // One action a tick: a step starts once the one before it has taken effect. The last step
  // ends the showing, after which no tick comes; a tick after it means it did not.
  void Advance() {
    if (acting_) {
      const Step& step = steps_[next_ - 1];
      const bool last = next_ == steps_.size();
      if ((step.done && !step.done()) || last) {
        if (std::chrono::steady_clock::now() - started_ > patience_) {
          POINT pointer{};
          GetCursorPos(&pointer);
          failure_ = "step \"" + step.what + "\" did not " + (last ? "end the showing" : "take effect") +
                     " (the pointer at " + std::to_string(pointer.x) + ", " + std::to_string(pointer.y) + ")";
          Stop();
          if (give_up_) give_up_();
        }
        return;
      }
      acting_ = false;
    }
    if (next_ == steps_.size()) {
      Stop();
      return;
    }
    Step& step = steps_[next_++];
    acting_ = true;
    started_ = std::chrono::steady_clock::now();
    step.act();
  }

  std::vector<Step> steps_;
  std::chrono::milliseconds patience_;
  std::function<void()> give_up_;
  UINT_PTR timer_ = 0;
  HHOOK mouse_hook_ = nullptr;
  size_t next_ = 0;
  bool acting_ = false;
  std::chrono::steady_clock::time_point started_;
  std::string failure_;
};

// What the user does, through the system's input queue.

inline void SendKey(WORD key, DWORD flags = 0) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.dwFlags = flags;
  SendInput(1, &input, sizeof input);
}

/// Presses and lets go a key, with Shift, Alt or Control held when asked.
inline void Press(WORD key, std::vector<WORD> held = {}) {
  for (WORD h : held) SendKey(h);
  SendKey(key);
  SendKey(key, KEYEVENTF_KEYUP);
  for (auto h = held.rbegin(); h != held.rend(); ++h) SendKey(*h, KEYEVENTF_KEYUP);
}

/// Types the text as characters, whatever the keyboard layout.
inline void Type(std::wstring_view text) {
  for (wchar_t c : text) {
    INPUT input[2]{};
    for (INPUT& i : input) {
      i.type = INPUT_KEYBOARD;
      i.ki.wScan = c;
      i.ki.dwFlags = KEYEVENTF_UNICODE;
    }
    input[1].ki.dwFlags |= KEYEVENTF_KEYUP;
    SendInput(2, input, sizeof(INPUT));
  }
}

/// Moves the pointer to a point of the screen and clicks the left button there: one batch of
/// input, so that nothing can move the pointer between the move and the click.
inline void ClickAt(POINT screen) {
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
  const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  INPUT input[3]{};
  for (INPUT& i : input) i.type = INPUT_MOUSE;
  // Absolute positions run from 0 to 65535 across the whole desktop.
  input[0].mi.dx = MulDiv(screen.x - left, 65535, width - 1);
  input[0].mi.dy = MulDiv(screen.y - top, 65535, height - 1);
  input[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
  input[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  input[2].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(3, input, sizeof(INPUT));
}

/// A click on `where()`; `effect` shows that it took, and without one the click ends the showing.
inline Step ClickStep(std::string what, std::function<POINT()> where, std::function<bool()> effect = nullptr) {
  return {std::move(what), [=] { ClickAt(where()); }, std::move(effect)};
}

/// The middle of a window, in screen coordinates.
inline POINT CentreOf(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

/// A point on the window's close box, found as the system finds it: the first point from the
/// right of the title bar's middle row that the window reports as HTCLOSE. {-1, -1} when none.
inline POINT CloseBoxOf(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  RECT client{};
  GetClientRect(window, &client);
  POINT client_top{0, 0};
  ClientToScreen(window, &client_top);
  const LONG y = (r.top + client_top.y) / 2;
  for (LONG x = r.right - 1; x > r.left; --x) {
    if (SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HTCLOSE) return POINT{x - 2, y};
  }
  return POINT{-1, -1};
}

}  // namespace lumbrel::win32::testing_support
