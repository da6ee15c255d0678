#include "platform/win32/cls_function_object.h"

#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "functions/dispatch.h"
#include "host/host_error.h"
#include "lumbrel_idl.h"
#include "platform/win32/automation_values.h"
#include "platform/win32/dispatch_object.h"
#include "platform/win32/error_info.h"
#include "platform/win32/guid.h"
#include "platform/win32/host_objects.h"
#include "resources/com_identity.h"

namespace lumbrel::win32 {

namespace {

const IID& ClsFunctionIid() {
  static const IID iid = GuidOf(resources::kClsFunctionClass.iid);
  return iid;
}

// The spreadsheet program's global object, created by the first RangeAddress and kept until the
// library unloads; only the host's user-interface thread touches it. A plain pointer on purpose:
// a static destructor would release it while the process shuts down, after COM has gone.
IDispatch* g_host_global = nullptr;

IDispatch* HostGlobal() {
  if (!g_host_global) {
    const CLSID clsid = GuidOf(kHostGlobalClsid);
    const IID iid = GuidOf(kHostGlobalIid);
    const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, iid,
                                        reinterpret_cast<void**>(&g_host_global));
    if (FAILED(hr)) {
      g_host_global = nullptr;
      throw host::HostError("Global", "",
                            {base::N_("the spreadsheet program's global object %1$s cannot be created: %2$s"),
                             {TextOf(clsid), HresultText(hr)}});
    }
  }
  return g_host_global;
}

// What the worksheet functions see of the host: the application of the global object, asked
// afresh on every call and released when the call ends.
class FunctionHost : public host::Application {
 public:
  std::unique_ptr<host::Range> Caller() override {
    Variant application = CallHost(HostGlobal(), "Application", {}, "Application", "");
    IDispatch* object = ObjectOf(application.get());
    if (!object) throw host::HostError("Application", "", base::N_("the global object gave no application"));
    return DispatchApplication(ComPtr<IDispatch>::Share(object)).Caller();
  }
  host::Worksheet& ActiveSheet() override { throw Unavailable("ActiveSheet"); }
  void SetScreenUpdating(bool) override { throw Unavailable("ScreenUpdating"); }
  bool ScreenUpdating() const override { throw Unavailable("ScreenUpdating"); }
  std::unique_ptr<host::Range> Selection() override { throw Unavailable("Selection"); }

 private:
  static host::HostError Unavailable(const char* operation) {
    return host::HostError(operation, "", base::N_("worksheet functions do not reach it"));
  }
};

host::FormulaArgument TextArgument(BSTR text) {
  host::FormulaArgument a;
  a.value = host::Value(Utf8Of(text));
  return a;
}

host::FormulaArgument NumberArgument(double number) {
  host::FormulaArgument a;
  a.value = host::Value(number);
  return a;
}

// ViewF's range: the object itself when one arrived, else the value, which the member refuses.
host::FormulaArgument RangeArgument(const VARIANT* rng) {
  host::FormulaArgument a;
  if (IDispatch* object = rng ? ObjectOf(*rng) : nullptr) {
    a.range = std::make_unique<DispatchRange>(ComPtr<IDispatch>::Share(object));
  } else if (rng) {
    a.value = ValueOf(*rng).value_or(host::Value(host::CellError::Value));
  }
  return a;
}

HRESULT Store(const host::Value& value, BSTR* out) {
  if (!value.IsText()) return DISP_E_TYPEMISMATCH;
  *out = Bstr(value.Text()).Detach();
  return S_OK;
}

HRESULT Store(const host::Value& value, double* out) {
  if (!value.IsNumber()) return DISP_E_TYPEMISMATCH;
  *out = value.Number();
  return S_OK;
}

HRESULT Store(const host::Value& value, LONG* out) {
  if (!value.IsNumber()) return DISP_E_TYPEMISMATCH;
  *out = static_cast<LONG>(value.Number());
  return S_OK;
}

template <typename Out>
void Clear(Out* out) {
  *out = Out{};
}

class ClsFunctionObject final : public DispatchObject<_ClsFunction> {
 public:
  ClsFunctionObject() : DispatchObject(ClsFunctionIid()) {}

  HRESULT STDMETHODCALLTYPE GetPoint(BSTR SrcText, BSTR cs, short Round, BSTR* result) override {
    return Run(0x60030000, result, [&] { return Arguments(TextArgument(SrcText), TextArgument(cs), NumberArgument(Round)); });
  }
  HRESULT STDMETHODCALLTYPE Pl(BSTR X, BSTR Y, BSTR* result) override {
    return Run(0x60030001, result, [&] { return Arguments(TextArgument(X), TextArgument(Y)); });
  }
  HRESULT STDMETHODCALLTYPE Rand0(LONG lowerbound, LONG upperbound, LONG* result) override {
    return Run(0x60030002, result,
               [&] { return Arguments(NumberArgument(lowerbound), NumberArgument(upperbound)); });
  }
  HRESULT STDMETHODCALLTYPE RangeAddress(BSTR* result) override {
    return Run(0x60030003, result, [] { return std::vector<host::FormulaArgument>(); });
  }
  HRESULT STDMETHODCALLTYPE FWJ(double X1, double Y1, double X2, double Y2, double* result) override {
    return Run(0x60030004, result, [&] {
      return Arguments(NumberArgument(X1), NumberArgument(Y1), NumberArgument(X2), NumberArgument(Y2));
    });
  }
  HRESULT STDMETHODCALLTYPE JL(double X1, double Y1, double X2, double Y2, double* result) override {
    return Run(0x60030005, result, [&] {
      return Arguments(NumberArgument(X1), NumberArgument(Y1), NumberArgument(X2), NumberArgument(Y2));
    });
  }
  HRESULT STDMETHODCALLTYPE ViewF(VARIANT* rng, BSTR* result) override {
    // The range object is only read: the member never replaces what `rng` refers to.
    return Run(0x60030006, result, [&] { return Arguments(RangeArgument(rng)); });
  }

 private:
  template <typename... A>
  static std::vector<host::FormulaArgument> Arguments(A&&... args) {
    std::vector<host::FormulaArgument> list;
    (list.push_back(std::forward<A>(args)), ...);
    return list;
  }

  // The arguments arrive converted to the declared types by the type library's dispatch; the
  // member table of functions/ runs the member and says how it failed, in one place for every
  // caller of the worksheet functions.
  template <typename Out, typename MakeArguments>
  HRESULT Run(int32_t dispatch_id, Out* result, MakeArguments make_arguments) noexcept {
    const functions::Member* member = functions::FindMember(dispatch_id);
    try {
      if (!result) return E_POINTER;
      Clear(result);
      if (!member) return DISP_E_MEMBERNOTFOUND;
      std::vector<host::FormulaArgument> args = make_arguments();
      const host::CallResult call = functions::Call(*member, args, host_);
      if (!call.ok()) {
        return ReportFailure(interface_id(), resources::kClsFunctionClass.prog_id, call.message.English(),
                             HresultOf(*call.failure));
      }
      const HRESULT stored = Store(*call.value, result);
      if (FAILED(stored)) {
        return ReportFailure(interface_id(), resources::kClsFunctionClass.prog_id,
                             std::string(member->name) + ": the result is not of the declared type (type mismatch)",
                             stored);
      }
      return S_OK;
    } catch (...) {
      return ReportCurrentException(interface_id(), resources::kClsFunctionClass.prog_id,
                                    member ? member->name : std::string_view("ClsFunction"));
    }
  }

  FunctionHost host_;
};

}  // namespace

HRESULT CreateClsFunction(REFIID iid, void** out) noexcept { return CreateAndQuery<ClsFunctionObject>(iid, out); }

void ReleaseHostGlobal() noexcept {
  if (IDispatch* global = std::exchange(g_host_global, nullptr)) global->Release();
}

}  // namespace lumbrel::win32
