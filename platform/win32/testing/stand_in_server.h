#pragma once
// What makes a test stand-in library a COM server: the one class it serves, a factory that makes a
// new object of it for every CreateInstance, and its registration as an in-process server in the
// test prefix (class, server path, ProgID when it has one). stand_in_exports.cpp gives every
// stand-in library its four exports from these.

#include <windows.h>
#include <olectl.h>

#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "addin/registration.h"
#include "platform/win32/automation_values.h"
#include "platform/win32/guid.h"
#include "platform/win32/registry_editor.h"

namespace lumbrel::win32::stand_in {

struct ServedClass {
  std::string_view clsid;
  std::string_view prog_id;  // "" for none
  std::string_view description;
};

/// One static factory for the library's lifetime; CreateInstance makes a new T.
template <class T>
class Factory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = this;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    T* object = new (std::nothrow) T();
    if (!object) return E_OUTOFMEMORY;
    const HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

/// DllGetClassObject of a library that serves `served` with `factory`.
inline HRESULT GetClassObject(const ServedClass& served, IClassFactory& factory, REFCLSID clsid, REFIID iid, void** out) {
  *out = nullptr;
  if (!IsEqualCLSID(clsid, GuidOf(served.clsid))) return CLASS_E_CLASSNOTAVAILABLE;
  return factory.QueryInterface(iid, out);
}

/// DllRegisterServer: the class as an in-process server at the path of `module`.
inline HRESULT RegisterServer(const ServedClass& served, HINSTANCE module) noexcept {
  try {
    const std::string clsid_key = "CLSID\\" + std::string(served.clsid);
    wchar_t path[MAX_PATH * 4] = {};
    GetModuleFileNameW(module, path, static_cast<DWORD>(std::size(path)));
    const addin::RegistryKey cls{addin::RegistryRoot::ClassesRoot, clsid_key};
    const addin::RegistryKey server{addin::RegistryRoot::ClassesRoot, clsid_key + "\\InprocServer32"};
    std::vector<addin::RegistryValue> values = {
        {cls, "", std::string(served.description)},
        {server, "", Narrow(path)},
        {server, "ThreadingModel", std::string("Apartment")},
    };
    if (!served.prog_id.empty()) {
      const addin::RegistryKey cls_prog_id{addin::RegistryRoot::ClassesRoot, clsid_key + "\\ProgID"};
      const addin::RegistryKey prog_id{addin::RegistryRoot::ClassesRoot, std::string(served.prog_id)};
      const addin::RegistryKey prog_id_cls{addin::RegistryRoot::ClassesRoot, std::string(served.prog_id) + "\\CLSID"};
      values.push_back({cls_prog_id, "", std::string(served.prog_id)});
      values.push_back({prog_id, "", std::string(served.description)});
      values.push_back({prog_id_cls, "", std::string(served.clsid)});
    }
    Win32RegistryEditor registry;
    for (const addin::RegistryValue& v : values) registry.SetValue(v);
    return S_OK;
  } catch (...) {
    return SELFREG_E_CLASS;
  }
}

/// DllUnregisterServer: the keys RegisterServer made.
inline HRESULT UnregisterServer(const ServedClass& served) noexcept {
  try {
    Win32RegistryEditor registry;
    registry.DeleteTree({addin::RegistryRoot::ClassesRoot, "CLSID\\" + std::string(served.clsid)});
    if (!served.prog_id.empty()) registry.DeleteTree({addin::RegistryRoot::ClassesRoot, std::string(served.prog_id)});
    return S_OK;
  } catch (...) {
    return SELFREG_E_CLASS;
  }
}

/// What each stand-in library defines for the exports of stand_in_exports.cpp: the class it serves
/// and its factory.
const ServedClass& Served();
IClassFactory& ServedFactory();

}  // namespace lumbrel::win32::stand_in
