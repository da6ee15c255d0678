#include "platform/win32/testing/registry_snapshot.h"

#include <variant>

#include "platform/win32/automation_values.h"

namespace lumbrel::win32::testing_support {
namespace {

void Walk(HKEY key, const std::string& name, const std::set<std::string>& skipped, RegistrySnapshot& out) {
  std::map<std::string, SnapshotData>& values = out.keys[host::AsciiUppercase(name)];
  DWORD subkeys = 0, longest_subkey = 0, count = 0, longest_name = 0, longest_data = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, &longest_subkey, nullptr, &count, &longest_name,
                       &longest_data, nullptr, nullptr) != ERROR_SUCCESS) {
    return;
  }
  for (DWORD i = 0; i < count; ++i) {
    std::wstring value_name(longest_name + 1, L'\0');
    DWORD name_length = longest_name + 1, type = 0, size = longest_data;
    std::vector<uint8_t> bytes(size);
    if (RegEnumValueW(key, i, value_name.data(), &name_length, nullptr, &type, bytes.data(), &size) != ERROR_SUCCESS) {
      continue;
    }
    bytes.resize(size);
    values[host::AsciiUppercase(Narrow(std::wstring_view(value_name.data(), name_length)))] = {type, bytes};
  }
  for (DWORD i = 0; i < subkeys; ++i) {
    std::wstring child_name(longest_subkey + 1, L'\0');
    DWORD length = longest_subkey + 1;
    if (RegEnumKeyExW(key, i, child_name.data(), &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) continue;
    child_name.resize(length);
    const std::string child = name + "\\" + Narrow(child_name);
    if (skipped.contains(host::AsciiUppercase(child))) continue;
    HKEY handle = nullptr;
    if (RegOpenKeyExW(key, child_name.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) continue;
    Walk(handle, child, skipped, out);
    RegCloseKey(handle);
  }
}

}  // namespace

RegistrySnapshot TakeSnapshot(const std::vector<WalkedTree>& trees, const std::set<std::string>& skipped) {
  RegistrySnapshot s;
  for (const WalkedTree& tree : trees) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(tree.root, tree.path.empty() ? nullptr : tree.path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
      continue;
    }
    Walk(key, tree.name, skipped, s);
    RegCloseKey(key);
  }
  return s;
}

std::set<std::string> Added(const RegistrySnapshot& before, const RegistrySnapshot& after) {
  std::set<std::string> added;
  for (const auto& [key, values] : after.keys) {
    const auto old = before.keys.find(key);
    if (old == before.keys.end()) added.insert(key);
    for (const auto& [name, data] : values) {
      if (old == before.keys.end() || !old->second.contains(name) || old->second.at(name) != data) {
        added.insert(key + " = " + name);
      }
    }
  }
  return added;
}

SnapshotData DataOf(const addin::RegistryData& data) {
  SnapshotData d;
  if (const auto* text = std::get_if<std::string>(&data)) {
    const std::wstring wide = Widen(*text);
    const auto* bytes = reinterpret_cast<const uint8_t*>(wide.c_str());
    d.type = REG_SZ;
    d.bytes.assign(bytes, bytes + (wide.size() + 1) * sizeof(wchar_t));
  } else if (const auto* value = std::get_if<uint32_t>(&data)) {
    const DWORD number = *value;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&number);
    d.type = REG_DWORD;
    d.bytes.assign(bytes, bytes + sizeof number);
  }
  // The key alone has no data; it is never compared as a value.
  return d;
}

}  // namespace lumbrel::win32::testing_support
