#pragma once
// Owning handles for the GDI objects the dialog's windows draw with: each is released when it
// goes, on every path, and a failed creation becomes an exception in one place.

#include <windows.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "platform/win32/error_info.h"

namespace lumbrel::win32 {

/// A font, bitmap or brush, deleted with DeleteObject when it goes. Move-only.
template <typename H>
class GdiObject {
 public:
  GdiObject() = default;
  /// Takes over `handle`; throws ComError naming `what` when it is null (the creation failed).
  GdiObject(H handle, const char* what) : handle_(handle) {
    if (handle_ == nullptr) throw ComError(E_FAIL, std::string("cannot create ") + what);
  }
  GdiObject(GdiObject&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  GdiObject& operator=(GdiObject other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  ~GdiObject() {
    if (handle_ != nullptr) DeleteObject(handle_);
  }

  H get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  H handle_ = nullptr;
};

using Font = GdiObject<HFONT>;
using Bitmap = GdiObject<HBITMAP>;
using Brush = GdiObject<HBRUSH>;

/// A memory device context compatible with the screen, deleted when it goes; what was
/// selected into it is put back first.
class MemoryDc {
 public:
  /// Throws ComError when the system has no device context to give.
  MemoryDc() : dc_(CreateCompatibleDC(nullptr)) {
    if (dc_ == nullptr) throw ComError(E_FAIL, "cannot create a memory device context");
  }
  MemoryDc(const MemoryDc&) = delete;
  MemoryDc& operator=(const MemoryDc&) = delete;
  ~MemoryDc() {
    for (int i = count_ - 1; i >= 0; --i) SelectObject(dc_, previous_[i]);
    DeleteDC(dc_);
  }

  HDC get() const { return dc_; }
  /// Selects `object` until the device context goes; at most four, else std::logic_error.
  void Select(HGDIOBJ object) {
    if (count_ == 4) throw std::logic_error("a memory device context holds four selections at most");
    previous_[count_++] = SelectObject(dc_, object);
  }

 private:
  HDC dc_;
  HGDIOBJ previous_[4] = {};
  int count_ = 0;
};

}  // namespace lumbrel::win32
