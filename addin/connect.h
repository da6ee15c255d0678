#pragma once
// The add-in class `Connect`: the host's connection events, the ribbon definition and the
// ribbon callbacks, which route each control to its command or link. It has no state of its
// own; everything lives in the AddinModule of its library.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "addin/addin_module.h"
#include "host/call_result.h"
#include "host/host.h"
#include "host/value.h"

namespace lumbrel::addin {

/// An object the host hands over, as an automation object would arrive: it may or may not
/// offer the spreadsheet application interface.
class HostObject {
 public:
  virtual ~HostObject() = default;
  /// The spreadsheet application interface of the object; nullptr when it offers none.
  virtual host::Application* SpreadsheetApplication() = 0;
};

/// A host object that is the spreadsheet application.
class ApplicationObject : public HostObject {
 public:
  explicit ApplicationObject(host::Application& application) : application_(application) {}
  host::Application* SpreadsheetApplication() override { return &application_; }

 private:
  host::Application& application_;
};

/// The ribbon control a callback is called for (Office's IRibbonControl).
class RibbonControl {
 public:
  virtual ~RibbonControl() = default;
  virtual std::string Id() const = 0;
};

/// A control known by its id.
class NamedControl : public RibbonControl {
 public:
  explicit NamedControl(std::string id) : id_(std::move(id)) {}
  std::string Id() const override { return id_; }

 private:
  std::string id_;
};

/// A picture object made from a bitmap resource (the Windows shell wraps it as IPictureDisp).
struct Picture {
  std::vector<uint8_t> dib;  // BITMAPINFOHEADER and pixels, as the resource holds them
  friend bool operator==(const Picture&, const Picture&) = default;
};

/// IDTExtensibility2's connection and disconnection modes, with the host's numbers.
enum class ConnectMode : int32_t { AfterStartup = 0, Startup = 1, External = 2, CommandLine = 3 };
enum class DisconnectMode : int32_t { HostShutdown = 0, UserClosed = 1 };

/// An argument of a call by name, and a member's result.
using Argument = std::variant<std::monostate, std::string, const RibbonControl*>;
using ReturnValue = std::variant<std::monostate, std::string, std::optional<Picture>>;

struct Invocation {
  host::CallResult result;
  ReturnValue value;
};

/// The members of `_Connect` in interface order, as the type library lists them.
struct ConnectMember {
  int32_t dispatch_id;
  std::string_view name;
};
std::span<const ConnectMember> ConnectMembers();

class Connect {
 public:
  explicit Connect(AddinModule& module) : module_(module) {}

  // IDTExtensibility2, through the add-in instance object.

  /// Stores `application` in the application reference. An object without the spreadsheet
  /// application interface (or none) fails with TypeMismatch and stores nothing.
  host::CallResult OnConnection(HostObject* application, ConnectMode mode, HostObject* add_in_instance,
                          std::span<const host::Value> custom);
  /// Clears the application reference.
  host::CallResult OnDisconnection(DisconnectMode mode, std::span<const host::Value> custom);
  host::CallResult OnAddInsUpdate(std::span<const host::Value> custom);
  host::CallResult OnStartupComplete(std::span<const host::Value> custom);
  host::CallResult OnBeginShutdown(std::span<const host::Value> custom);

  // _Connect, in interface order.

  /// The ribbon definition for any ribbon id: what GetRibbonXML returns.
  std::string IRibbonExtensibility_GetCustomUI(std::string_view ribbon_id);
  /// String resource 101, read on every call; throws ResourceError when the library lacks it.
  std::string GetRibbonXML();
  /// Bitmap 101 for the control id "Button2", bitmap 102 for "Button3" (exact, case-sensitive),
  /// no picture for any other id.
  std::optional<Picture> GetImage(const RibbonControl& control);
  /// The initial sort on the active sheet.
  host::CallResult test1(const RibbonControl& control);
  /// The drawing command, with the settings dialog shown to the module's dialog user.
  host::CallResult test2(const RibbonControl& control);
  host::CallResult FunGoVexa(const RibbonControl& control);     // link "vexa"
  host::CallResult FunGoWeb(const RibbonControl& control);      // link "index"
  host::CallResult FunGoHelp(const RibbonControl& control);     // link "help"
  host::CallResult FunGoQQGroup(const RibbonControl& control);  // link "qqgroup"

  /// Calls a member of `_Connect` by name (without regard to letter case, as automation names
  /// are matched), converting the arguments as the member table says. Never throws: a failure
  /// inside the member comes back as host::CallFailure::Failed with its message.
  Invocation Invoke(std::string_view name, std::span<const Argument> arguments);

 private:
  AddinModule& module_;
};

}  // namespace lumbrel::addin
