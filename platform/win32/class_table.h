#pragma once
// One table of the library's creatable classes behind DllGetClassObject, in the order of
// resources/com_identity.h's class table, and the class factory that makes their instances.

#include <windows.h>

#include <span>

#include "resources/com_identity.h"

namespace lumbrel::win32 {

/// One creatable class: its identity and how an instance is made and asked for an interface.
struct ClassEntry {
  const resources::ComClass* identity;
  HRESULT (*create)(REFIID iid, void** out) noexcept;
};

/// Every class the library serves, one for each entry of resources::kComClasses.
std::span<const ClassEntry> ClassTable();

/// DllGetClassObject: a class factory of `clsid` asked for `iid`; CLASS_E_CLASSNOTAVAILABLE for
/// a class the library does not serve. Never throws.
HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out) noexcept;

}  // namespace lumbrel::win32
