#pragma once
// The base of the test stand-ins' automation objects (the spreadsheet program's global object
// and its application): IDispatch over a table of member names, matched in any case as
// automation matches them, the arguments handed on in the order a call lists them, and a count
// of the objects alive in the module, so that a test sees every reference a client kept.
// A member that fails as the real program's members fail throws StandInFailure, which comes back
// as DISP_E_EXCEPTION with the program's code and a description.

#include <windows.h>
#include <oaidl.h>
#include <oleauto.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/ascii.h"
#include "host/value.h"
#include "platform/win32/automation_values.h"
#include "platform/win32/com_object.h"

namespace lumbrel::win32::stand_in {

struct Name {
  const wchar_t* name;
  DISPID id;
};

/// The code the spreadsheet program's members fail with (its "application-defined error").
inline constexpr HRESULT kHostFailure = static_cast<HRESULT>(0x800A03EC);

/// A member that failed the way the real one would, with its message.
class StandInFailure : public std::runtime_error {
 public:
  explicit StandInFailure(const std::string& message, HRESULT code = kHostFailure)
      : std::runtime_error(message), code_(code) {}
  HRESULT code() const { return code_; }

 private:
  HRESULT code_;
};

/// The objects of this module that are alive.
inline LONG g_live_objects = 0;

/// Members from this identifier on are the tests' own, which the real program does not have.
inline constexpr DISPID kFirstTestMember = 0x10000;
/// The calls of the object model's members this module's objects received (Invoke), and the
/// names they were asked for (GetIDsOfNames), the tests' own members left out.
inline LONG g_calls = 0;
inline LONG g_name_lookups = 0;

/// The arguments of one call, in the order the call lists them.
using Arguments = std::vector<const VARIANT*>;

/// Whether argument `i` was given: present and not an omitted optional one.
inline bool Given(const Arguments& args, size_t i) {
  if (i >= args.size()) return false;
  const VARIANT& v = *args[i];
  return !(v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND);
}

/// Argument `i` as a cell value; nullopt when it is none (or not given).
inline std::optional<host::Value> Arg(const Arguments& args, size_t i) {
  if (!Given(args, i)) return std::nullopt;
  return ValueOf(*args[i]);
}

class Object : public ComObject<IDispatch> {
 public:
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (count != 1) return DISP_E_UNKNOWNNAME;
    for (const Name& n : Names()) {
      if (SameName(n.name, names[0])) {
        if (n.id < kFirstTestMember) InterlockedIncrement(&g_name_lookups);
        ids[0] = n.id;
        return S_OK;
      }
    }
    InterlockedIncrement(&g_name_lookups);
    ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* exception, UINT*) override {
    if (id < kFirstTestMember) InterlockedIncrement(&g_calls);
    Arguments args;
    for (UINT i = params ? params->cArgs : 0; i > 0; --i) args.push_back(&params->rgvarg[i - 1]);
    Variant out;
    try {
      const HRESULT hr = Call(id, flags, locale, args, out);
      if (FAILED(hr)) return hr;
    } catch (const StandInFailure& e) {
      if (exception) {
        *exception = EXCEPINFO{};
        exception->scode = e.code();
        exception->bstrSource = SysAllocString(L"Lumbrel test stand-in");
        exception->bstrDescription = Bstr(e.what()).Detach();
      }
      return DISP_E_EXCEPTION;
    } catch (...) {
      return E_FAIL;
    }
    if (result) *result = out.Detach();
    return S_OK;
  }

 protected:
  Object() { InterlockedIncrement(&g_live_objects); }
  ~Object() override { InterlockedDecrement(&g_live_objects); }
  /// Another interface the object answers for with its IDispatch.
  virtual bool Offers(REFIID) const { return false; }
  virtual std::vector<Name> Names() const = 0;
  /// Runs member `id`; `flags` tells a property put (its value the last argument) from a get.
  virtual HRESULT Call(DISPID id, WORD flags, LCID locale, const Arguments& args, Variant& out) = 0;

 private:
  void* FindInterface(REFIID iid) override {
    return IsEqualIID(iid, IID_IDispatch) || Offers(iid) ? static_cast<IDispatch*>(this) : nullptr;
  }
  static bool SameName(const wchar_t* a, const wchar_t* b) {
    return host::EqualsIgnoringAsciiCase(std::wstring_view(a), std::wstring_view(b));
  }
};

/// A new object handed out in a VARIANT, which takes over the creation reference.
template <class T>
Variant Hand(T* object) {
  Variant v = Variant::Object(object);
  object->Release();
  return v;
}

}  // namespace lumbrel::win32::stand_in
