#include "platform/win32/connect_object.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "addin/connect.h"
#include "host/host_error.h"
#include "lumbrel_idl.h"
#include "platform/win32/automation_values.h"
#include "platform/win32/dispatch_object.h"
#include "platform/win32/error_info.h"
#include "platform/win32/guid.h"
#include "platform/win32/host_objects.h"
#include "platform/win32/library_state.h"
#include "platform/win32/office_dispatch.h"
#include "platform/win32/office_interfaces.h"
#include "platform/win32/picture.h"
#include "resources/com_identity.h"

namespace lumbrel::win32 {

namespace {

const IID& ConnectIid() {
  static const IID iid = GuidOf(resources::kConnectClass.iid);
  return iid;
}
const IID& ExtensibilityIid() {
  static const IID iid = GuidOf(kDTExtensibility2Iid);
  return iid;
}
const IID& RibbonIid() {
  static const IID iid = GuidOf(kRibbonExtensibilityIid);
  return iid;
}

// The control a ribbon callback receives, kept for the length of the call; its Id is asked by
// name, as of any automation object.
class DispatchRibbonControl final : public addin::RibbonControl {
 public:
  explicit DispatchRibbonControl(IDispatch* control) : control_(ComPtr<IDispatch>::Share(control)) {}
  std::string Id() const override {
    Variant id = CallHost(control_.Get(), "Id", {}, "IRibbonControl.Id", "");
    const std::optional<host::Value> value = ValueOf(id.get());
    if (!value || !value->IsText()) throw host::HostError("IRibbonControl.Id", "", base::N_("the control gave no text"));
    return value->Text();
  }

 private:
  ComPtr<IDispatch> control_;
};

// The object the host hands to OnConnection. It is the spreadsheet application when it offers
// that interface; the application object is made only then, and kept here until the
// connection has taken it.
class OfferedApplication final : public addin::HostObject {
 public:
  explicit OfferedApplication(IDispatch* object) : object_(object) {}
  host::Application* SpreadsheetApplication() override {
    if (!application_ && object_) {
      ComPtr<IDispatch> application =
          ComPtr<IDispatch>::Share(object_).As<IDispatch>(GuidOf(kSpreadsheetApplicationIid));
      if (application) application_ = std::make_unique<DispatchApplication>(std::move(application));
    }
    return application_.get();
  }
  std::unique_ptr<DispatchApplication> Take() { return std::move(application_); }

 private:
  IDispatch* object_;
  std::unique_ptr<DispatchApplication> application_;
};

// Runs `call` and turns what it threw into the HRESULT of a failed member of `iid`.
template <typename Call>
HRESULT Guarded(const IID& iid, std::string_view member, Call call) noexcept {
  try {
    return call();
  } catch (...) {
    return ReportCurrentException(iid, resources::kConnectClass.prog_id, member);
  }
}

// Argument conversions of the Office interfaces' dispatch: the host's objects and numbers as
// the interfaces declare them.
bool ObjectArgument(const VARIANT& v, IDispatch*& out) {
  Variant plain;
  if (FAILED(VariantCopyInd(plain.Put(), const_cast<VARIANT*>(&v)))) return false;
  if (plain.get().vt == VT_EMPTY || plain.get().vt == VT_NULL) {
    out = nullptr;
    return true;
  }
  out = ObjectOf(v);
  return out != nullptr;
}
bool LongArgument(const VARIANT& v, int32_t& out) {
  Variant number;
  if (FAILED(VariantChangeType(number.Put(), const_cast<VARIANT*>(&v), 0, VT_I4))) return false;
  out = number.get().lVal;
  return true;
}
// The custom array, by reference as the interface passes it; anything else counts as none.
SAFEARRAY** ArrayArgument(VARIANT& v) {
  if (v.vt == (VT_ARRAY | VT_VARIANT | VT_BYREF)) return v.pparray;
  if (v.vt == (VT_ARRAY | VT_VARIANT)) return &v.parray;
  return nullptr;
}

using ExtensibilityMember = OfficeDispatch<IDTExtensibility2>::Member;
constexpr ExtensibilityMember kExtensibilityMembers[] = {
    {L"OnConnection", kOnConnectionId, 4,
     [](IDTExtensibility2& self, const DispatchArguments& args, VARIANT*) -> HRESULT {
       IDispatch* application = nullptr;
       IDispatch* add_in = nullptr;
       int32_t mode = 0;
       if (!ObjectArgument(args[0], application) || !LongArgument(args[1], mode) || !ObjectArgument(args[2], add_in)) {
         return DISP_E_TYPEMISMATCH;
       }
       return self.OnConnection(application, static_cast<ExtConnectMode>(mode), add_in, ArrayArgument(args[3]));
     }},
    {L"OnDisconnection", kOnDisconnectionId, 2,
     [](IDTExtensibility2& self, const DispatchArguments& args, VARIANT*) -> HRESULT {
       int32_t mode = 0;
       if (!LongArgument(args[0], mode)) return DISP_E_TYPEMISMATCH;
       return self.OnDisconnection(static_cast<ExtDisconnectMode>(mode), ArrayArgument(args[1]));
     }},
    {L"OnAddInsUpdate", kOnAddInsUpdateId, 1,
     [](IDTExtensibility2& self, const DispatchArguments& args, VARIANT*) {
       return self.OnAddInsUpdate(ArrayArgument(args[0]));
     }},
    {L"OnStartupComplete", kOnStartupCompleteId, 1,
     [](IDTExtensibility2& self, const DispatchArguments& args, VARIANT*) {
       return self.OnStartupComplete(ArrayArgument(args[0]));
     }},
    {L"OnBeginShutdown", kOnBeginShutdownId, 1,
     [](IDTExtensibility2& self, const DispatchArguments& args, VARIANT*) {
       return self.OnBeginShutdown(ArrayArgument(args[0]));
     }},
};

using RibbonMember = OfficeDispatch<IRibbonExtensibility>::Member;
constexpr RibbonMember kRibbonMembers[] = {
    {L"GetCustomUI", kGetCustomUIId, 1,
     [](IRibbonExtensibility& self, const DispatchArguments& args, VARIANT* result) -> HRESULT {
       Variant id;
       if (FAILED(VariantChangeType(id.Put(), &args[0], 0, VT_BSTR))) return DISP_E_TYPEMISMATCH;
       BSTR xml = nullptr;
       const HRESULT hr = self.GetCustomUI(id.get().bstrVal, &xml);
       if (SUCCEEDED(hr) && result) {
         result->vt = VT_BSTR;
         result->bstrVal = xml;
       } else {
         SysFreeString(xml);
       }
       return hr;
     }},
};


class ConnectObject final : public DispatchObject<_Connect>,
                            public OfficeDispatch<IDTExtensibility2>,
                            public OfficeDispatch<IRibbonExtensibility> {
 public:
  ConnectObject()
      : DispatchObject(ConnectIid()),
        OfficeDispatch<IDTExtensibility2>(kExtensibilityMembers),
        OfficeDispatch<IRibbonExtensibility>(kRibbonMembers),
        connect_(LibraryState::Get().module()) {}

  // One IUnknown for all the interfaces of the object.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return DispatchObject::QueryInterface(iid, out);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return DispatchObject::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return DispatchObject::Release(); }

  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override {
    return IsEqualIID(iid, ConnectIid()) || IsEqualIID(iid, ExtensibilityIid()) || IsEqualIID(iid, RibbonIid())
               ? S_OK
               : S_FALSE;
  }

  // _Connect, in interface order.

  HRESULT STDMETHODCALLTYPE IRibbonExtensibility_GetCustomUI(BSTR RibbonID, BSTR* result) override {
    return Text(ConnectIid(), "IRibbonExtensibility_GetCustomUI", RibbonID, result);
  }
  HRESULT STDMETHODCALLTYPE GetRibbonXML(BSTR* result) override {
    return Text(ConnectIid(), "GetRibbonXML", std::nullopt, result);
  }
  HRESULT STDMETHODCALLTYPE GetImage(IDispatch** control, IPictureDisp** result) override {
    if (!result) return E_POINTER;
    *result = nullptr;
    return Guarded(ConnectIid(), "GetImage", [&] {
      const addin::Invocation call = WithControl("GetImage", control ? *control : nullptr);
      if (!call.result.ok()) return Failure(ConnectIid(), call.result);
      if (const auto& picture = std::get<std::optional<addin::Picture>>(call.value)) {
        *result = PictureOfBitmap(picture->dib).Detach();
      }
      // Any other id gives no picture, and that is no failure.
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE test1(IDispatch* control) override { return Callback("test1", control); }
  HRESULT STDMETHODCALLTYPE test2(IDispatch* control) override { return Callback("test2", control); }
  HRESULT STDMETHODCALLTYPE FunGoVexa(IDispatch* control) override { return Callback("FunGoVexa", control); }
  HRESULT STDMETHODCALLTYPE FunGoWeb(IDispatch* control) override { return Callback("FunGoWeb", control); }
  HRESULT STDMETHODCALLTYPE FunGoHelp(IDispatch* control) override { return Callback("FunGoHelp", control); }
  HRESULT STDMETHODCALLTYPE FunGoQQGroup(IDispatch* control) override { return Callback("FunGoQQGroup", control); }

  // IDTExtensibility2.

  HRESULT STDMETHODCALLTYPE OnConnection(IDispatch* Application, ExtConnectMode ConnectMode, IDispatch*,
                                         SAFEARRAY**) override {
    return Guarded(ExtensibilityIid(), "OnConnection", [&] {
      OfferedApplication offered(Application);
      const host::CallResult r =
          connect_.OnConnection(&offered, static_cast<addin::ConnectMode>(ConnectMode), nullptr, {});
      if (!r.ok()) return Failure(ExtensibilityIid(), r);
      // The module refers to the offered application from now on; the state keeps it alive.
      LibraryState::Get().SetApplication(offered.Take());
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE OnDisconnection(ExtDisconnectMode RemoveMode, SAFEARRAY**) override {
    return Guarded(ExtensibilityIid(), "OnDisconnection", [&] {
      const host::CallResult r = connect_.OnDisconnection(static_cast<addin::DisconnectMode>(RemoveMode), {});
      LibraryState::Get().SetApplication(nullptr);
      return r.ok() ? S_OK : Failure(ExtensibilityIid(), r);
    });
  }
  HRESULT STDMETHODCALLTYPE OnAddInsUpdate(SAFEARRAY**) override {
    return Outcome(ExtensibilityIid(), connect_.OnAddInsUpdate({}));
  }
  HRESULT STDMETHODCALLTYPE OnStartupComplete(SAFEARRAY**) override {
    return Outcome(ExtensibilityIid(), connect_.OnStartupComplete({}));
  }
  HRESULT STDMETHODCALLTYPE OnBeginShutdown(SAFEARRAY**) override {
    return Outcome(ExtensibilityIid(), connect_.OnBeginShutdown({}));
  }

  // IRibbonExtensibility: the same definition for every ribbon.

  HRESULT STDMETHODCALLTYPE GetCustomUI(BSTR RibbonID, BSTR* RibbonXml) override {
    return Text(RibbonIid(), "IRibbonExtensibility_GetCustomUI", RibbonID, RibbonXml);
  }

 private:
  void* OtherInterface(REFIID iid) override {
    if (IsEqualIID(iid, ExtensibilityIid())) return static_cast<IDTExtensibility2*>(this);
    if (IsEqualIID(iid, RibbonIid())) return static_cast<IRibbonExtensibility*>(this);
    return nullptr;
  }

  HRESULT Failure(const IID& iid, const host::CallResult& r) noexcept {
    return ReportFailure(iid, resources::kConnectClass.prog_id, r.message.English(), HresultOf(*r.failure));
  }
  HRESULT Outcome(const IID& iid, const host::CallResult& r) noexcept { return r.ok() ? S_OK : Failure(iid, r); }

  // A member of the core's Connect called by name with the control as its argument, the way
  // the ribbon calls its callbacks; no control (or nullptr) is the wrong kind of argument.
  addin::Invocation WithControl(std::string_view member, IDispatch* control) {
    std::optional<DispatchRibbonControl> wrapped;
    if (control) wrapped.emplace(control);
    const addin::Argument argument = wrapped ? static_cast<const addin::RibbonControl*>(&*wrapped) : nullptr;
    return connect_.Invoke(member, std::span<const addin::Argument>(&argument, 1));
  }

  // A ribbon callback: the command or link runs to its end; the worksheet it took is released
  // on every way out.
  HRESULT Callback(std::string_view member, IDispatch* control) noexcept {
    const HRESULT hr = Guarded(ConnectIid(), member, [&] { return Outcome(ConnectIid(), WithControl(member, control).result); });
    if (DispatchApplication* application = LibraryState::Get().application()) application->EndCommand();
    return hr;
  }

  // A member that gives the ribbon definition; `argument` the ribbon id, when it takes one.
  HRESULT Text(const IID& iid, std::string_view member, std::optional<BSTR> argument, BSTR* result) noexcept {
    if (!result) return E_POINTER;
    *result = nullptr;
    return Guarded(iid, member, [&] {
      addin::Invocation call;
      if (argument) {
        const addin::Argument id = Utf8Of(*argument);
        call = connect_.Invoke(member, std::span<const addin::Argument>(&id, 1));
      } else {
        call = connect_.Invoke(member, {});
      }
      if (!call.result.ok()) return Failure(iid, call.result);
      *result = Bstr(std::get<std::string>(call.value)).Detach();
      return S_OK;
    });
  }

  addin::Connect connect_;
};

}  // namespace

HRESULT CreateConnect(REFIID iid, void** out) noexcept { return CreateAndQuery<ConnectObject>(iid, out); }

}  // namespace lumbrel::win32
