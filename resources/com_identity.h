#pragma once
// The COM identities of the library: its type library, its two public classes and their
// dispatch interfaces. The same GUIDs stand in lumbrel.idl; registration writes them.

#include <string_view>

namespace lumbrel::resources {

inline constexpr std::string_view kTypeLibraryName = "Verolan";
inline constexpr std::string_view kTypeLibraryVersion = "1.0";
inline constexpr std::string_view kTypeLibraryGuid = "{B64BD765-7EAA-434B-914E-1190BDE09DE2}";

/// One creatable class of the library, with its default dispatch interface.
struct ComClass {
  std::string_view name;            // "Connect"
  std::string_view prog_id;         // "Verolan.Connect"
  std::string_view clsid;           // with braces, upper case
  std::string_view interface_name;  // "_Connect"
  std::string_view iid;
};

inline constexpr ComClass kConnectClass = {"Connect", "Verolan.Connect",
                                           "{A531141B-41E6-4B88-AD6E-A2681790EC4A}", "_Connect",
                                           "{7C62024F-E821-4252-88D1-F8EF5ACB6AD7}"};
inline constexpr ComClass kClsFunctionClass = {"ClsFunction", "Verolan.ClsFunction",
                                               "{F485BCD5-DE5D-4B6E-9084-00BFECD19370}", "_ClsFunction",
                                               "{D196A5DC-3C8C-4B9A-9361-7A0B5A80D558}"};

/// The class table: one entry per class that DllGetClassObject serves and registration writes.
inline constexpr ComClass kComClasses[] = {kConnectClass, kClsFunctionClass};

/// The proxy of every dispatch interface described by a type library (the system's PSOAInterface).
inline constexpr std::string_view kAutomationProxyClsid = "{00020424-0000-0000-C000-000000000046}";

}  // namespace lumbrel::resources
