// A stand-in of the spreadsheet program's global object, for the tests only. Registered in a
// test prefix under the class of the real one, so that RangeAddress creates it as it would
// create the real one. Its objects answer by late binding, with the object model's names and
// dispatch identifiers, what the worksheet functions ask:
//
//   Global.Application, Application.Caller (the Index omitted), Range.Address, Range.Formula
//   (dispatch id 261), Range.Rows.Count, Range.Columns.Count, Range.Count.
//
// The tests set it up through members of its own, which the real program does not have:
//   Application.TestRange(address, rows, columns, "formula|formula|...", as_array = False)
//   Application.TestSetCaller(range)        the range Caller gives; none: Caller gives #REF!
//   Application.TestState("LiveObjects" | "GlobalsCreated" | "CallerLocale" | "FormulaReads")
//   Application.TestFail()                  fails as the program does, with an EXCEPINFO

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <olectl.h>

#include <cwctype>
#include <optional>
#include <string>
#include <vector>

#include "addin/registration.h"
#include "platform/win32/automation_values.h"
#include "platform/win32/com_object.h"
#include "platform/win32/com_ptr.h"
#include "platform/win32/guid.h"
#include "platform/win32/host_objects.h"
#include "platform/win32/registry_editor.h"

using namespace lumbrel;
using namespace lumbrel::win32;

namespace {

HINSTANCE g_instance = nullptr;
LONG g_live_objects = 0;
LONG g_globals_created = 0;
LONG g_caller_locale = -1;
LONG g_formula_reads = 0;

// The object model's own dispatch identifiers.
constexpr DISPID kApplication = 0x94;
constexpr DISPID kCaller = 0x171;
constexpr DISPID kAddress = 0xEC;
constexpr DISPID kFormula = kFormulaDispatchId;
constexpr DISPID kRows = 0x102;
constexpr DISPID kColumns = 0xF1;
constexpr DISPID kCount = 0x76;
// The tests' own members.
constexpr DISPID kTestRange = 0x10001;
constexpr DISPID kTestSetCaller = 0x10002;
constexpr DISPID kTestState = 0x10003;
constexpr DISPID kTestFail = 0x10004;

struct Name {
  const wchar_t* name;
  DISPID id;
};

bool SameName(const wchar_t* a, const wchar_t* b) {
  for (; *a && *b; ++a, ++b) {
    if (std::towlower(*a) != std::towlower(*b)) return false;
  }
  return *a == *b;
}

// The base of every object here: IDispatch over a table of names, counted while it lives.
class Object : public ComObject<IDispatch> {
 public:
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (count != 1) return DISP_E_UNKNOWNNAME;
    for (const Name& n : Names()) {
      if (SameName(n.name, names[0])) {
        ids[0] = n.id;
        return S_OK;
      }
    }
    ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID locale, WORD, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* exception, UINT*) override {
    if (id == kTestFail) {
      // The program's own way to fail: its code and message in EXCEPINFO.
      if (exception) {
        *exception = EXCEPINFO{};
        exception->scode = static_cast<SCODE>(0x800A03EC);
        exception->bstrSource = SysAllocString(L"StandInGlobal");
        exception->bstrDescription = SysAllocString(L"Unable to get the TestFail property of the Application class");
      }
      return DISP_E_EXCEPTION;
    }
    // Arguments in call order, through any reference.
    std::vector<const VARIANT*> args;
    for (UINT i = params ? params->cArgs : 0; i > 0; --i) args.push_back(&params->rgvarg[i - 1]);
    Variant out;
    try {
      const HRESULT hr = Call(id, locale, args, out);
      if (FAILED(hr)) return hr;
    } catch (...) {
      return E_FAIL;
    }
    if (result) *result = out.Detach();
    return S_OK;
  }

 protected:
  Object() { InterlockedIncrement(&g_live_objects); }
  ~Object() override { InterlockedDecrement(&g_live_objects); }
  virtual bool Offers(REFIID) const { return false; }
  virtual std::vector<Name> Names() const = 0;
  virtual HRESULT Call(DISPID id, LCID locale, const std::vector<const VARIANT*>& args, Variant& out) = 0;

 private:
  void* FindInterface(REFIID iid) override {
    return IsEqualIID(iid, IID_IDispatch) || Offers(iid) ? static_cast<IDispatch*>(this) : nullptr;
  }
};

// Adopts a new object into a VARIANT.
template <class T>
Variant Hand(T* object) {
  Variant v = Variant::Object(object);
  object->Release();
  return v;
}

std::optional<host::Value> Arg(const std::vector<const VARIANT*>& args, size_t i) {
  if (i >= args.size()) return std::nullopt;
  return ValueOf(*args[i]);
}

class CountObject final : public Object {
 public:
  explicit CountObject(int32_t count) : count_(count) {}

 private:
  std::vector<Name> Names() const override { return {{L"Count", kCount}}; }
  HRESULT Call(DISPID id, LCID, const std::vector<const VARIANT*>&, Variant& out) override {
    if (id != kCount) return DISP_E_MEMBERNOTFOUND;
    out.get().vt = VT_I4;
    out.get().lVal = count_;
    return S_OK;
  }
  int32_t count_;
};

class RangeObject final : public Object {
 public:
  RangeObject(std::wstring address, int32_t rows, int32_t columns, std::vector<std::wstring> formulas, bool as_array)
      : address_(std::move(address)), rows_(rows), columns_(columns), formulas_(std::move(formulas)), as_array_(as_array) {}

 private:
  std::vector<Name> Names() const override {
    return {{L"Address", kAddress}, {L"Formula", kFormula}, {L"Rows", kRows}, {L"Columns", kColumns}, {L"Count", kCount}};
  }
  HRESULT Call(DISPID id, LCID, const std::vector<const VARIANT*>&, Variant& out) override {
    switch (id) {
      case kAddress:
        out.get().bstrVal = SysAllocString(address_.c_str());
        out.get().vt = VT_BSTR;
        return S_OK;
      case kFormula:
        InterlockedIncrement(&g_formula_reads);
        return Formula(out);
      case kRows:
        out = Hand(new CountObject(rows_));
        return S_OK;
      case kColumns:
        out = Hand(new CountObject(columns_));
        return S_OK;
      case kCount:
        out.get().vt = VT_I4;
        out.get().lVal = rows_ * columns_;
        return S_OK;
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
  }

  std::wstring FormulaAt(size_t i) const { return i < formulas_.size() ? formulas_[i] : std::wstring(); }

  // One cell gives its text; several (or one asked to) an array of texts, rows by columns.
  HRESULT Formula(Variant& out) const {
    if (!as_array_ && rows_ == 1 && columns_ == 1) {
      out.get().bstrVal = SysAllocString(FormulaAt(0).c_str());
      out.get().vt = VT_BSTR;
      return S_OK;
    }
    SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(rows_), 1}, {static_cast<ULONG>(columns_), 1}};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
    if (!array) return E_OUTOFMEMORY;
    for (int32_t r = 1; r <= rows_; ++r) {
      for (int32_t c = 1; c <= columns_; ++c) {
        LONG index[2] = {r, c};
        Variant cell;
        cell.get().bstrVal = SysAllocString(FormulaAt(static_cast<size_t>((r - 1) * columns_ + (c - 1))).c_str());
        cell.get().vt = VT_BSTR;
        SafeArrayPutElement(array, index, &cell.get());
      }
    }
    out.get().parray = array;
    out.get().vt = VT_ARRAY | VT_VARIANT;
    return S_OK;
  }

  std::wstring address_;
  int32_t rows_;
  int32_t columns_;
  std::vector<std::wstring> formulas_;
  bool as_array_;
};

// The one application of the stand-in, with the caller the tests set.
class ApplicationObject final : public Object {
 public:
  static ApplicationObject& Instance() {
    // Made on first use and kept while the library is loaded, as the program's application is.
    static ApplicationObject* application = new ApplicationObject();
    return *application;
  }
  void SetCaller(IDispatch* range) { caller_ = ComPtr<IDispatch>::Share(range); }

 private:
  std::vector<Name> Names() const override {
    return {{L"Caller", kCaller},         {L"TestRange", kTestRange}, {L"TestSetCaller", kTestSetCaller},
            {L"TestState", kTestState}, {L"TestFail", kTestFail}};
  }
  HRESULT Call(DISPID id, LCID locale, const std::vector<const VARIANT*>& args, Variant& out) override {
    switch (id) {
      case kCaller:
        g_caller_locale = static_cast<LONG>(locale);
        if (caller_) {
          out = Variant::Object(caller_.Get());
        } else {
          // What the program gives when no cell formula is being computed.
          out = Variant(host::Value(host::CellError::Ref));
        }
        return S_OK;
      case kTestRange:
        return MakeRange(args, out);
      case kTestSetCaller:
        caller_ = ComPtr<IDispatch>::Share(args.empty() ? nullptr : ObjectOf(*args[0]));
        return S_OK;
      case kTestState: {
        const std::optional<host::Value> what = Arg(args, 0);
        if (!what || !what->IsText()) return DISP_E_TYPEMISMATCH;
        LONG value = 0;
        if (what->Text() == "LiveObjects") value = g_live_objects;
        else if (what->Text() == "GlobalsCreated") value = g_globals_created;
        else if (what->Text() == "CallerLocale") value = g_caller_locale;
        else if (what->Text() == "FormulaReads") value = g_formula_reads;
        else return DISP_E_MEMBERNOTFOUND;
        out.get().vt = VT_I4;
        out.get().lVal = value;
        return S_OK;
      }
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
  }

  static HRESULT MakeRange(const std::vector<const VARIANT*>& args, Variant& out) {
    const std::optional<host::Value> address = Arg(args, 0), rows = Arg(args, 1), columns = Arg(args, 2),
                                     formulas = Arg(args, 3), as_array = Arg(args, 4);
    if (!address || !address->IsText() || !rows || !rows->IsNumber() || !columns || !columns->IsNumber() ||
        !formulas || !formulas->IsText()) {
      return DISP_E_TYPEMISMATCH;
    }
    std::vector<std::wstring> cells;
    const std::wstring all = Widen(formulas->Text());
    size_t start = 0;
    for (;;) {
      const size_t bar = all.find(L'|', start);
      cells.push_back(all.substr(start, bar == std::wstring::npos ? std::wstring::npos : bar - start));
      if (bar == std::wstring::npos) break;
      start = bar + 1;
    }
    const bool array = as_array && as_array->IsLogical() && as_array->Logical();
    out = Hand(new RangeObject(Widen(address->Text()), static_cast<int32_t>(rows->Number()),
                               static_cast<int32_t>(columns->Number()), std::move(cells), array));
    return S_OK;
  }

  ApplicationObject() = default;
  ComPtr<IDispatch> caller_;
};

class GlobalObject final : public Object {
 public:
  GlobalObject() { InterlockedIncrement(&g_globals_created); }

 private:
  bool Offers(REFIID iid) const override { return IsEqualIID(iid, GuidOf(kHostGlobalIid)); }
  std::vector<Name> Names() const override { return {{L"Application", kApplication}}; }
  HRESULT Call(DISPID id, LCID, const std::vector<const VARIANT*>&, Variant& out) override {
    if (id != kApplication) return DISP_E_MEMBERNOTFOUND;
    out = Variant::Object(&ApplicationObject::Instance());
    return S_OK;
  }
};

class GlobalFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = this;
    AddRef();
    return S_OK;
  }
  // One static factory: it lives as long as the library.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    GlobalObject* global = new GlobalObject();
    const HRESULT hr = global->QueryInterface(iid, out);
    global->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

GlobalFactory g_factory;

std::vector<addin::RegistryValue> Registration() {
  const std::string clsid_key = "CLSID\\" + std::string(kHostGlobalClsid);
  wchar_t path[MAX_PATH * 4] = {};
  GetModuleFileNameW(g_instance, path, static_cast<DWORD>(std::size(path)));
  const addin::RegistryKey cls{addin::RegistryRoot::ClassesRoot, clsid_key};
  const addin::RegistryKey server{addin::RegistryRoot::ClassesRoot, clsid_key + "\\InprocServer32"};
  return {
      {cls, "", std::string("Stand-in of the spreadsheet program's global object (tests only)")},
      {server, "", Narrow(path)},
      {server, "ThreadingModel", std::string("Apartment")},
  };
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_instance = instance;
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
  *out = nullptr;
  if (!IsEqualCLSID(clsid, GuidOf(kHostGlobalClsid))) return CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(iid, out);
}

STDAPI DllCanUnloadNow() { return S_FALSE; }

STDAPI DllRegisterServer() {
  try {
    Win32RegistryEditor registry;
    for (const addin::RegistryValue& v : Registration()) registry.SetValue(v);
    return S_OK;
  } catch (...) {
    return SELFREG_E_CLASS;
  }
}

STDAPI DllUnregisterServer() {
  try {
    Win32RegistryEditor registry;
    registry.DeleteTree({addin::RegistryRoot::ClassesRoot, "CLSID\\" + std::string(kHostGlobalClsid)});
    return S_OK;
  } catch (...) {
    return SELFREG_E_CLASS;
  }
}
