#include "platform/win32/connect_object.h"

#include <string>
#include <string_view>
#include <type_traits>

#include "lumbrel_idl.h"
#include "platform/win32/dispatch_object.h"
#include "platform/win32/error_info.h"
#include "platform/win32/guid.h"
#include "resources/com_identity.h"

namespace lumbrel::win32 {

namespace {

const IID& ConnectIid() {
  static const IID iid = GuidOf(resources::kConnectClass.iid);
  return iid;
}

class ConnectObject final : public DispatchObject<_Connect> {
 public:
  ConnectObject() : DispatchObject(ConnectIid(), OwnTypeInfo(ConnectIid())) {}

  HRESULT STDMETHODCALLTYPE IRibbonExtensibility_GetCustomUI(BSTR, BSTR* result) override {
    return NotOffered("IRibbonExtensibility_GetCustomUI", result);
  }
  HRESULT STDMETHODCALLTYPE GetRibbonXML(BSTR* result) override { return NotOffered("GetRibbonXML", result); }
  HRESULT STDMETHODCALLTYPE GetImage(IDispatch**, IPictureDisp** result) override {
    return NotOffered("GetImage", result);
  }
  HRESULT STDMETHODCALLTYPE test1(IDispatch*) override { return NotOffered<void>("test1", nullptr); }
  HRESULT STDMETHODCALLTYPE test2(IDispatch*) override { return NotOffered<void>("test2", nullptr); }
  HRESULT STDMETHODCALLTYPE FunGoVexa(IDispatch*) override { return NotOffered<void>("FunGoVexa", nullptr); }
  HRESULT STDMETHODCALLTYPE FunGoWeb(IDispatch*) override { return NotOffered<void>("FunGoWeb", nullptr); }
  HRESULT STDMETHODCALLTYPE FunGoHelp(IDispatch*) override { return NotOffered<void>("FunGoHelp", nullptr); }
  HRESULT STDMETHODCALLTYPE FunGoQQGroup(IDispatch*) override { return NotOffered<void>("FunGoQQGroup", nullptr); }

 private:
  template <typename Out>
  HRESULT NotOffered(std::string_view member, Out* result) noexcept {
    if constexpr (!std::is_void_v<Out>) {
      if (result) *result = nullptr;
    }
    try {
      return ReportFailure(interface_id(), resources::kConnectClass.prog_id,
                           std::string(member) + ": not offered by this build of the library", E_NOTIMPL);
    } catch (...) {
      return E_NOTIMPL;
    }
  }
};

}  // namespace

HRESULT CreateConnect(REFIID iid, void** out) noexcept { return CreateAndQuery<ConnectObject>(iid, out); }

}  // namespace lumbrel::win32
