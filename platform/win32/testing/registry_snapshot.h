#pragma once
// What the Windows test programs see of the registry: every key and value below some trees,
// taken before and after a program changes them (regsvr32, an installer), and the difference.

#include <windows.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "addin/registration.h"
#include "host/ascii.h"

namespace lumbrel::win32::testing_support {

/// One value: its type and bytes.
struct SnapshotData {
  DWORD type = 0;
  std::vector<uint8_t> bytes;
  friend bool operator==(const SnapshotData&, const SnapshotData&) = default;
};

/// Every key by "ROOT\PATH" in upper case (the registry ignores case), with its values by
/// upper-case name ("" for the default value).
struct RegistrySnapshot {
  std::map<std::string, std::map<std::string, SnapshotData>> keys;
};

/// A tree to walk: an open root key, the path below it ("" for the root itself), and the name
/// the snapshot gives it ("HKEY_CURRENT_USER\\SOFTWARE").
struct WalkedTree {
  HKEY root;
  std::wstring path;
  std::string name;
};

/// Everything below the trees. A key whose upper-case name is in `skipped` is not entered (the
/// 32-bit view of a 64-bit registry, or a link to a tree walked already).
RegistrySnapshot TakeSnapshot(const std::vector<WalkedTree>& trees, const std::set<std::string>& skipped = {});

/// What `after` has that `before` has not, or has otherwise: "KEY" for a key, "KEY = NAME" for a
/// value.
std::set<std::string> Added(const RegistrySnapshot& before, const RegistrySnapshot& after);

/// The bytes the registry holds for a value of the registration data: REG_SZ in UTF-16 with its
/// terminating zero, or a REG_DWORD.
SnapshotData DataOf(const addin::RegistryData& data);

}  // namespace lumbrel::win32::testing_support
