#include "addin/connect.h"

#include <array>
#include <exception>
#include <functional>
#include <stdexcept>

#include "host/ascii.h"
#include "resources/embedded_resources.h"
#include "sections/draw_data.h"
#include "sections/initial_sort.h"

namespace lumbrel::addin {
namespace {

// A ribbon command that cannot start: the add-in is not connected, or nobody can answer the
// settings dialog.
class CommandError : public base::Error {
 public:
  using base::Error::Error;
};

// Runs a command or link action to its end; a failure anywhere in it becomes the callback's
// failure result, with its message, and nothing of it escapes to the host.
host::CallResult Guard(std::string_view callback, const std::function<void()>& action) {
  try {
    action();
    return host::CallResult::Success();
  } catch (const std::exception& e) {
    return host::CallResult::Failure(host::CallFailure::Failed, {base::N_("%1$s: %2$s"), {callback, base::MessageOf(e)}});
  } catch (...) {
    return host::CallResult::Failure(host::CallFailure::Failed, {base::N_("%1$s: %2$s"), {callback, base::N_("unknown failure")}});
  }
}

host::Application& ConnectedApplication(AddinModule& module) {
  host::Application* app = module.application();
  if (!app) throw CommandError(base::N_("the add-in is not connected to a spreadsheet application"));
  return *app;
}

enum class Param { None, Text, Control };

struct MemberEntry {
  ConnectMember member;
  Param param;
  Invocation (*call)(Connect&, const Argument&);
};

const RibbonControl& ControlOf(const Argument& a) { return *std::get<const RibbonControl*>(a); }

Invocation Returning(ReturnValue value) { return {host::CallResult::Success(), std::move(value)}; }

// The members of _Connect in interface order; the dispatch ids are those of lumbrel.idl.
const std::array<MemberEntry, 9> kMembers = {{
    {{0x60030000, "IRibbonExtensibility_GetCustomUI"}, Param::Text,
     [](Connect& c, const Argument& a) { return Returning(c.IRibbonExtensibility_GetCustomUI(std::get<std::string>(a))); }},
    {{0x60030001, "GetRibbonXML"}, Param::None, [](Connect& c, const Argument&) { return Returning(c.GetRibbonXML()); }},
    {{0x60030002, "GetImage"}, Param::Control,
     [](Connect& c, const Argument& a) { return Returning(c.GetImage(ControlOf(a))); }},
    {{0x60030003, "test1"}, Param::Control, [](Connect& c, const Argument& a) { return Invocation{c.test1(ControlOf(a)), {}}; }},
    {{0x60030004, "test2"}, Param::Control, [](Connect& c, const Argument& a) { return Invocation{c.test2(ControlOf(a)), {}}; }},
    {{0x60030005, "FunGoVexa"}, Param::Control,
     [](Connect& c, const Argument& a) { return Invocation{c.FunGoVexa(ControlOf(a)), {}}; }},
    {{0x60030006, "FunGoWeb"}, Param::Control,
     [](Connect& c, const Argument& a) { return Invocation{c.FunGoWeb(ControlOf(a)), {}}; }},
    {{0x60030007, "FunGoHelp"}, Param::Control,
     [](Connect& c, const Argument& a) { return Invocation{c.FunGoHelp(ControlOf(a)), {}}; }},
    {{0x60030008, "FunGoQQGroup"}, Param::Control,
     [](Connect& c, const Argument& a) { return Invocation{c.FunGoQQGroup(ControlOf(a)), {}}; }},
}};

const std::array<ConnectMember, 9> kMemberList = [] {
  std::array<ConnectMember, 9> list{};
  for (size_t i = 0; i < kMembers.size(); ++i) list[i] = kMembers[i].member;
  return list;
}();

bool Fits(Param param, const Argument& a) {
  switch (param) {
    case Param::None:
      return true;
    case Param::Text:
      return std::holds_alternative<std::string>(a);
    case Param::Control:
      return std::holds_alternative<const RibbonControl*>(a) && std::get<const RibbonControl*>(a) != nullptr;
  }
  return false;
}

}  // namespace

std::span<const ConnectMember> ConnectMembers() { return kMemberList; }

host::CallResult Connect::OnConnection(HostObject* application, ConnectMode, HostObject*, std::span<const host::Value>) {
  host::Application* app = application ? application->SpreadsheetApplication() : nullptr;
  if (!app) {
    return host::CallResult::Failure(host::CallFailure::TypeMismatch, base::N_("OnConnection: the object is no spreadsheet application"));
  }
  module_.SetApplication(app);
  return host::CallResult::Success();
}

host::CallResult Connect::OnDisconnection(DisconnectMode, std::span<const host::Value>) {
  module_.SetApplication(nullptr);
  return host::CallResult::Success();
}

host::CallResult Connect::OnAddInsUpdate(std::span<const host::Value>) { return host::CallResult::Success(); }
host::CallResult Connect::OnStartupComplete(std::span<const host::Value>) { return host::CallResult::Success(); }
host::CallResult Connect::OnBeginShutdown(std::span<const host::Value>) { return host::CallResult::Success(); }

std::string Connect::IRibbonExtensibility_GetCustomUI(std::string_view) { return GetRibbonXML(); }

std::string Connect::GetRibbonXML() { return module_.resources().String(resources::kRibbonXmlId); }

std::optional<Picture> Connect::GetImage(const RibbonControl& control) {
  const std::string id = control.Id();
  if (id == "Button2") return Picture{module_.resources().Bitmap(resources::kCubesBitmapId)};
  if (id == "Button3") return Picture{module_.resources().Bitmap(resources::kGlobeBitmapId)};
  return std::nullopt;
}

host::CallResult Connect::test1(const RibbonControl&) {
  return Guard("test1", [&] { sections::InitialSort(ConnectedApplication(module_)); });
}

host::CallResult Connect::test2(const RibbonControl&) {
  return Guard("test2", [&] {
    host::Application& app = ConnectedApplication(module_);
    dialogs::DialogUser* user = module_.dialog_user();
    if (!user) throw CommandError(base::N_("there is nobody to show the settings dialog to"));
    dialogs::FormSetDialog dialog(module_.form(), *user);
    sections::DrawData(app, dialog, module_.settings());
  });
}

host::CallResult Connect::FunGoVexa(const RibbonControl&) {
  return Guard("FunGoVexa", [&] { module_.links().GoLink("vexa"); });
}
host::CallResult Connect::FunGoWeb(const RibbonControl&) {
  return Guard("FunGoWeb", [&] { module_.links().GoLink("index"); });
}
host::CallResult Connect::FunGoHelp(const RibbonControl&) {
  return Guard("FunGoHelp", [&] { module_.links().GoLink("help"); });
}
host::CallResult Connect::FunGoQQGroup(const RibbonControl&) {
  return Guard("FunGoQQGroup", [&] { module_.links().GoLink("qqgroup"); });
}

Invocation Connect::Invoke(std::string_view name, std::span<const Argument> arguments) {
  const MemberEntry* entry = nullptr;
  for (const MemberEntry& m : kMembers) {
    if (host::EqualsIgnoringAsciiCase(m.member.name, name)) {
      entry = &m;
      break;
    }
  }
  if (!entry) return {host::CallResult::Failure(host::CallFailure::UnknownName, {base::N_("_Connect has no member %1$s"), {name}}), {}};

  const size_t wanted = entry->param == Param::None ? 0 : 1;
  if (arguments.size() != wanted) {
    return {host::CallResult::Failure(host::CallFailure::BadParamCount, {base::N_("%1$s takes %2$s argument(s), not %3$s"),
                                                            {entry->member.name, wanted, arguments.size()}}),
            {}};
  }
  const Argument none;
  const Argument& argument = wanted ? arguments[0] : none;
  if (!Fits(entry->param, argument)) {
    return {host::CallResult::Failure(host::CallFailure::TypeMismatch,
                                {base::N_("%1$s: wrong kind of argument"), {entry->member.name}}), {}};
  }
  try {
    return entry->call(*this, argument);
  } catch (const std::exception& e) {
    return {host::CallResult::Failure(host::CallFailure::Failed, {base::N_("%1$s: %2$s"), {entry->member.name, base::MessageOf(e)}}),
            {}};
  } catch (...) {
    return {host::CallResult::Failure(host::CallFailure::Failed,
                                {base::N_("%1$s: %2$s"), {entry->member.name, base::N_("unknown failure")}}),
            {}};
  }
}

}  // namespace lumbrel::addin
