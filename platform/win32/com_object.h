#pragma once
// IUnknown, written once for every COM class of the library (and of its test servers): one
// reference count for all the object's interfaces, deletion at zero, and QueryInterface asking
// the class which interfaces it has.

#include <windows.h>
#include <unknwn.h>

namespace lumbrel::win32 {

/// `Primary` is the interface that also stands for IUnknown; `Others` are further interfaces
/// of the object. The object starts with one reference, the creator's.
template <class Primary, class... Others>
class ComObject : public Primary, public Others... {
 public:
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = IsEqualIID(iid, IID_IUnknown) ? static_cast<Primary*>(this) : FindInterface(iid);
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

 protected:
  ComObject() = default;
  virtual ~ComObject() = default;

  /// The object's interface `iid` (other than IUnknown), without a reference added; nullptr
  /// when the object has none.
  virtual void* FindInterface(REFIID iid) = 0;

 private:
  LONG references_ = 1;
};

}  // namespace lumbrel::win32
