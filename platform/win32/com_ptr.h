#pragma once
// ComPtr<T>: owns one reference to a COM interface and releases it when it goes, on every path,
// failures included. Move-only handles elsewhere; a COM reference may be copied (AddRef).

#include <windows.h>
#include <unknwn.h>

#include <cstddef>
#include <utility>

namespace lumbrel::win32 {

template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  ComPtr(const ComPtr& other) : p_(other.p_) {
    if (p_) p_->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~ComPtr() { Reset(); }

  /// A new reference to `p` (AddRef): the caller keeps its own.
  static ComPtr Share(T* p) {
    ComPtr c;
    c.p_ = p;
    if (p) p->AddRef();
    return c;
  }
  /// Takes over a reference the caller owns (from an out parameter or a creation call).
  static ComPtr Adopt(T* p) {
    ComPtr c;
    c.p_ = p;
    return c;
  }

  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

  void Reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  /// Releases what is held and hands out the empty slot, for an out parameter.
  T** Put() {
    Reset();
    return &p_;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }
  /// Gives the reference away, for an out parameter of our own.
  T* Detach() { return std::exchange(p_, nullptr); }

  /// The object's interface `iid` as U; empty when the object does not offer it.
  template <typename U>
  ComPtr<U> As(REFIID iid) const {
    ComPtr<U> out;
    if (p_) p_->QueryInterface(iid, out.PutVoid());
    return out;
  }

 private:
  T* p_ = nullptr;
};

}  // namespace lumbrel::win32
