#pragma once
// IDispatch for the Office interfaces a class implements (IDTExtensibility2,
// IRibbonExtensibility). No type library of the library describes them, so the dispatch is a
// table of the interface's members: name, dispatch identifier and the call that converts the
// arguments and runs the member through the interface itself. A member's failure with a
// description comes back as DISP_E_EXCEPTION with its EXCEPINFO, as a type library's dispatch
// gives it.

#include <windows.h>
#include <oaidl.h>
#include <oleauto.h>

#include <span>
#include <string_view>

#include "host/ascii.h"
#include "platform/win32/com_ptr.h"

namespace lumbrel::win32 {

/// The arguments of one call in the order the call lists them (Invoke holds them last first).
class DispatchArguments {
 public:
  explicit DispatchArguments(const DISPPARAMS& params) : params_(params) {}
  UINT size() const { return params_.cArgs; }
  VARIANT& operator[](UINT i) const { return params_.rgvarg[params_.cArgs - 1 - i]; }

 private:
  const DISPPARAMS& params_;
};

template <class Interface>
class OfficeDispatch : public Interface {
 public:
  /// One member: `arguments` the count it takes; `call` converts them and runs the member,
  /// returning its HRESULT (DISP_E_TYPEMISMATCH for an argument that does not convert).
  struct Member {
    const wchar_t* name;
    DISPID id;
    UINT arguments;
    HRESULT (*call)(Interface& self, const DispatchArguments& args, VARIANT* result);
  };

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** out) override {
    if (out) *out = nullptr;
    return DISP_E_BADINDEX;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (!names || !ids || count == 0) return E_INVALIDARG;
    // The members take no named arguments: every name after the first is unknown.
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    for (const Member& m : Members()) {
      if (SameName(m.name, names[0])) ids[0] = m.id;
    }
    return ids[0] != DISPID_UNKNOWN && count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* exception, UINT*) override {
    if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    const Member* member = nullptr;
    for (const Member& m : Members()) {
      if (m.id == id) member = &m;
    }
    if (!member) return DISP_E_MEMBERNOTFOUND;
    if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    DISPPARAMS none{};
    const DISPPARAMS& given = params ? *params : none;
    if (given.cNamedArgs != 0) return DISP_E_NONAMEDARGS;
    if (given.cArgs != member->arguments) return DISP_E_BADPARAMCOUNT;
    if (result) VariantInit(result);
    SetErrorInfo(0, nullptr);
    const HRESULT hr = member->call(*this, DispatchArguments(given), result);
    if (SUCCEEDED(hr) || !exception) return hr;
    // The member's description, from the thread's error object, as a type library's dispatch
    // hands it on.
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.Put()) != S_OK || !info) return hr;
    *exception = EXCEPINFO{};
    info->GetSource(&exception->bstrSource);
    info->GetDescription(&exception->bstrDescription);
    exception->scode = hr;
    return DISP_E_EXCEPTION;
  }

 protected:
  /// `members` is the interface's table; it must outlive the object.
  explicit OfficeDispatch(std::span<const Member> members) : members_(members) {}

 private:
  std::span<const Member> Members() const { return members_; }

  static bool SameName(const wchar_t* a, const wchar_t* b) {
    return a && b && host::EqualsIgnoringAsciiCase(std::wstring_view(a), std::wstring_view(b));
  }

  std::span<const Member> members_;
};

}  // namespace lumbrel::win32
