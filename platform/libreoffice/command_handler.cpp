#include "platform/libreoffice/command_handler.h"

#include <exception>
#include <string>

#include <com/sun/star/awt/XWindowPeer.hpp>
#include <com/sun/star/frame/DispatchResultEvent.hpp>
#include <com/sun/star/frame/DispatchResultState.hpp>
#include <com/sun/star/frame/FeatureStateEvent.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/uno/RuntimeException.hpp>

#include "ribbon/ribbon_host.h"
#include "platform/libreoffice/calc_host.h"
#include "platform/libreoffice/extension_state.h"
#include "platform/libreoffice/uno_text.h"

namespace lumbrel::libreoffice {

namespace css = com::sun::star;
using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;

namespace {

struct Outcome {
  bool ok = false;
  std::string message;
};

// The label of the ribbon control, which names the command's undo step ("初次排序").
std::string LabelOf(const std::string& ribbon_xml, const std::string& control_id) {
  for (const ribbon::RibbonControlEntry& c : ribbon::RibbonControls(ribbon_xml)) {
    if (c.id == control_id) return c.label;
  }
  return control_id;
}

// Presses the control in `frame`: its document is the host while the command runs.
Outcome Press(const Reference<css::uno::XComponentContext>& context, const Reference<css::frame::XFrame>& frame,
              const std::string& control_id) {
  if (!frame.is()) return {false, "the command has no frame"};
  const Reference<css::frame::XController> controller = frame->getController();
  const Reference<css::frame::XModel> model = controller.is() ? controller->getModel() : nullptr;
  const Reference<css::lang::XServiceInfo> document(model, UNO_QUERY);
  if (!document.is() || !document->supportsService("com.sun.star.sheet.SpreadsheetDocument")) {
    return {false, "the frame shows no spreadsheet document"};
  }
  ExtensionState& state = ExtensionState::Get(context);
  addin::Connect& connect = state.connect();
  const std::string ribbon = connect.GetRibbonXML();
  ribbon::PressOutcome pressed;
  {
    // The view is unlocked and the undo step closed when the document goes, also after a failure.
    CalcDocument calc(context, model, Reference<css::sheet::XSpreadsheetView>(controller, UNO_QUERY),
                      LabelOf(ribbon, control_id));
    CalcApplication application(calc);
    addin::ApplicationObject host(application);
    state.settings_dialog().SetParent(Reference<css::awt::XWindowPeer>(frame->getContainerWindow(), UNO_QUERY));
    const host::CallResult connected = connect.OnConnection(&host, addin::ConnectMode::AfterStartup, nullptr, {});
    if (!connected.ok()) return {false, connected.message.English()};
    try {
      pressed = ribbon::PressControl(connect, ribbon, control_id);
    } catch (...) {
      connect.OnDisconnection(addin::DisconnectMode::UserClosed, {});
      state.settings_dialog().SetParent(nullptr);
      throw;
    }
    connect.OnDisconnection(addin::DisconnectMode::UserClosed, {});
    state.settings_dialog().SetParent(nullptr);
  }
  switch (pressed.kind) {
    case ribbon::PressOutcome::Kind::Called:
      return {pressed.result.ok(), pressed.result.message.English()};
    case ribbon::PressOutcome::Kind::NoAction:
      return {true, ""};
    case ribbon::PressOutcome::Kind::NoControl:
      return {false, "the ribbon has no control " + control_id};
  }
  return {false, "unknown outcome"};
}

}  // namespace

void CommandHandler::initialize(const Sequence<Any>& arguments) {
  if (arguments.getLength() > 0) arguments[0] >>= frame_;
}

Reference<css::frame::XDispatch> CommandHandler::queryDispatch(const css::util::URL& url, const rtl::OUString&,
                                                               sal_Int32) {
  if (url.Protocol == rtl::OUString::createFromAscii(kCommandProtocol)) return this;
  return nullptr;
}

Sequence<Reference<css::frame::XDispatch>> CommandHandler::queryDispatches(
    const Sequence<css::frame::DispatchDescriptor>& requests) {
  Sequence<Reference<css::frame::XDispatch>> dispatches(requests.getLength());
  Reference<css::frame::XDispatch>* out = dispatches.getArray();
  for (sal_Int32 i = 0; i < requests.getLength(); ++i) {
    out[i] = queryDispatch(requests[i].FeatureURL, requests[i].FrameName, requests[i].SearchFlags);
  }
  return dispatches;
}

void CommandHandler::dispatch(const css::util::URL& url, const Sequence<css::beans::PropertyValue>& arguments) {
  dispatchWithNotification(url, arguments, nullptr);
}

void CommandHandler::dispatchWithNotification(const css::util::URL& url, const Sequence<css::beans::PropertyValue>&,
                                              const Reference<css::frame::XDispatchResultListener>& listener) {
  // Holds this handler while the command runs, whatever the frame does meanwhile.
  const Reference<css::frame::XNotifyingDispatch> self(this);
  Outcome outcome;
  try {
    outcome = Press(context_, frame_, Utf8(url.Path));
  } catch (const css::uno::Exception& e) {
    outcome = {false, MessageOf(e)};
  } catch (const std::exception& e) {
    outcome = {false, e.what()};
  } catch (...) {
    outcome = {false, "unknown failure"};
  }
  if (!listener.is()) return;
  css::frame::DispatchResultEvent event;
  event.Source = self;
  event.State = outcome.ok ? css::frame::DispatchResultState::SUCCESS : css::frame::DispatchResultState::FAILURE;
  event.Result <<= Ou(outcome.message);
  listener->dispatchFinished(event);
}

void CommandHandler::addStatusListener(const Reference<css::frame::XStatusListener>& listener, const css::util::URL& url) {
  if (!listener.is()) return;
  // Every entry is always available.
  css::frame::FeatureStateEvent state;
  state.FeatureURL = url;
  state.IsEnabled = true;
  state.Requery = false;
  state.Source = static_cast<css::frame::XDispatch*>(this);
  listener->statusChanged(state);
}

void CommandHandler::removeStatusListener(const Reference<css::frame::XStatusListener>&, const css::util::URL&) {}

rtl::OUString CommandHandler::getImplementationName() { return rtl::OUString::createFromAscii(kImplementationName); }

sal_Bool CommandHandler::supportsService(const rtl::OUString& name) { return name == "com.sun.star.frame.ProtocolHandler"; }

Sequence<rtl::OUString> CommandHandler::getSupportedServiceNames() {
  const rtl::OUString name("com.sun.star.frame.ProtocolHandler");
  return Sequence<rtl::OUString>(&name, 1);
}

}  // namespace lumbrel::libreoffice
