#pragma once
// The base of the library's COM classes: IUnknown, and IDispatch implemented through the type
// library (ITypeInfo::Invoke), so that the runtime's own argument conversions, defaults of
// optional parameters and argument checks apply before a member runs, as for any automation
// server; and ISupportErrorInfo, so that a client reads a failure's description.

#include <windows.h>
#include <oaidl.h>
#include <oleauto.h>

#include <new>
#include <utility>

#include "platform/win32/com_object.h"
#include "platform/win32/com_ptr.h"
#include "platform/win32/error_info.h"
#include "platform/win32/module.h"

namespace lumbrel::win32 {

/// `Interface` is the class's dual interface as the type library describes it (widl's header
/// declares its vtable). A derived class implements its members and may offer more interfaces
/// through OtherInterface.
template <class Interface>
class DispatchObject : public ComObject<Interface, ISupportErrorInfo> {
 public:
  // IDispatch, through the type library.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    *out = ComPtr<ITypeInfo>(type_info_).Detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    return DispGetIDsOfNames(type_info_.Get(), names, count, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* exception, UINT* argument_error) override {
    if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    // A failed member leaves its description in the thread's error object, which Invoke
    // moves into EXCEPINFO; an older one must not be taken for it.
    SetErrorInfo(0, nullptr);
    return type_info_->Invoke(static_cast<Interface*>(this), id, flags, params, result, exception, argument_error);
  }

  // ISupportErrorInfo: every member of the dual interface reports its failures.
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override {
    return IsEqualIID(iid, iid_) ? S_OK : S_FALSE;
  }

 protected:
  /// `iid` the dual interface, described by the library's own type library; the object starts
  /// with one reference.
  explicit DispatchObject(const IID& iid) : iid_(iid), type_info_(OwnTypeInfo(iid)) {}

  /// Another interface the class offers, without a reference added; nullptr when none.
  virtual void* OtherInterface(REFIID) { return nullptr; }

  const IID& interface_id() const { return iid_; }

 private:
  void* FindInterface(REFIID iid) override {
    if (IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, iid_)) return static_cast<Interface*>(this);
    if (IsEqualIID(iid, IID_ISupportErrorInfo)) return static_cast<ISupportErrorInfo*>(this);
    return OtherInterface(iid);
  }

  const IID iid_;
  ComPtr<ITypeInfo> type_info_;
  ModuleReference module_reference_;
};

/// Makes an object of class T (constructed from `args`), asks it for `iid` and drops the
/// creation reference. Never throws: a failed construction gives its HRESULT.
template <class T, class... Args>
HRESULT CreateAndQuery(REFIID iid, void** out, Args&&... args) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  T* object = nullptr;
  try {
    object = new T(std::forward<Args>(args)...);
  } catch (const ComError& e) {
    return e.hr();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
  const HRESULT hr = object->QueryInterface(iid, out);
  object->Release();
  return hr;
}

}  // namespace lumbrel::win32
