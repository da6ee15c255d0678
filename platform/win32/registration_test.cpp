// regsvr32 of the library, as an installer or a user runs it: the registry afterwards holds
// exactly the keys and values of the registration data and nothing else, registering twice
// changes nothing, and regsvr32 /u takes away exactly what registration wrote.

#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "addin/registration.h"
#include "platform/win32/automation_values.h"
#include "platform/win32/com_ptr.h"
#include "platform/win32/guid.h"
#include "platform/win32/registry_editor.h"
#include "platform/win32/windows_test_support.h"
#include "resources/com_identity.h"

namespace lumbrel::win32 {
namespace {

// One value of a snapshot: its type and bytes.
struct Data {
  DWORD type = 0;
  std::vector<uint8_t> bytes;
  friend bool operator==(const Data&, const Data&) = default;
};

// Every key below the roots, by "ROOT\path" in upper case (the registry ignores case), with its
// values by upper-case name.
struct Snapshot {
  std::map<std::string, std::map<std::string, Data>> keys;
};

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

void Walk(HKEY key, const std::string& name, Snapshot& out) {
  std::map<std::string, Data>& values = out.keys[Upper(name)];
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
    values[Upper(Narrow(std::wstring_view(value_name.data(), name_length)))] = {type, bytes};
  }
  for (DWORD i = 0; i < subkeys; ++i) {
    std::wstring child_name(longest_subkey + 1, L'\0');
    DWORD length = longest_subkey + 1;
    if (RegEnumKeyExW(key, i, child_name.data(), &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) continue;
    child_name.resize(length);
    // The 32-bit view of a 64-bit registry shows the shared keys (TypeLib) a second time.
    if (name == "HKEY_CLASSES_ROOT" && Upper(Narrow(child_name)) == "WOW6432NODE") continue;
    HKEY child = nullptr;
    if (RegOpenKeyExW(key, child_name.c_str(), 0, KEY_READ, &child) != ERROR_SUCCESS) continue;
    Walk(child, name + "\\" + Narrow(child_name), out);
    RegCloseKey(child);
  }
}

// The two trees registration writes into, as snapshots name them.
constexpr std::string_view kWalkedRoots[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER\\SOFTWARE"};

bool InSnapshot(std::string_view key) {
  for (std::string_view root : kWalkedRoots) {
    if (key.starts_with(root)) return true;
  }
  return false;
}

Snapshot Take() {
  Snapshot s;
  Walk(HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT", s);
  HKEY software = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &software) == ERROR_SUCCESS) {
    Walk(software, "HKEY_CURRENT_USER\\Software", s);
    RegCloseKey(software);
  }
  return s;
}

// What `after` has that `before` has not, or has otherwise: "KEY" for a key, "KEY = NAME" for a value.
std::set<std::string> Added(const Snapshot& before, const Snapshot& after) {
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

Data Expected(const addin::RegistryData& data) {
  Data d;
  if (const auto* text = std::get_if<std::string>(&data)) {
    const std::wstring wide = Widen(*text);
    const auto* bytes = reinterpret_cast<const uint8_t*>(wide.c_str());
    d.type = REG_SZ;
    d.bytes.assign(bytes, bytes + (wide.size() + 1) * sizeof(wchar_t));
  } else {
    const DWORD number = std::get<uint32_t>(data);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&number);
    d.type = REG_DWORD;
    d.bytes.assign(bytes, bytes + sizeof number);
  }
  return d;
}

// Runs regsvr32 silently on the library; its exit code.
DWORD Regsvr32(bool unregister) {
  std::wstring command = L"regsvr32.exe /s ";
  if (unregister) command += L"/u ";
  command += L"\"" + testing_support::LibraryPath() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return static_cast<DWORD>(-1);
  }
  WaitForSingleObject(process.hProcess, 120000);
  DWORD code = static_cast<DWORD>(-1);
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

// The whole sequence runs once; each test reads what it did.
class Regsvr32Run : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    before_ = Take();
    register_code_ = Regsvr32(false);
    registered_ = Take();
    again_code_ = Regsvr32(false);
    registered_again_ = Take();
    unregister_code_ = Regsvr32(true);
    unregistered_ = Take();
    unregister_again_code_ = Regsvr32(true);
    unregistered_again_ = Take();
  }

  static std::string ModulePath() { return Narrow(testing_support::LibraryPath()); }

  static inline Snapshot before_, registered_, registered_again_, unregistered_, unregistered_again_;
  static inline DWORD register_code_, again_code_, unregister_code_, unregister_again_code_;
};

TEST_F(Regsvr32Run, RegistersExactlyTheKeysAndValuesOfTheRegistrationData) {
  ASSERT_EQ(register_code_, 0u);
  std::set<std::string> expected;
  for (const addin::RegistryValue& v : addin::RegistrationValues(ModulePath())) {
    const std::string key = Upper(KeyText(v.key));
    // The key and every parent that was not there before.
    for (size_t cut = key.find('\\'); cut != std::string::npos; cut = key.find('\\', cut + 1)) {
      const std::string parent = key.substr(0, cut);
      if (InSnapshot(parent) && !before_.keys.contains(parent)) expected.insert(parent);
    }
    if (!before_.keys.contains(key)) expected.insert(key);
    expected.insert(key + " = " + Upper(v.name));
    SCOPED_TRACE(key + " = " + v.name);
    ASSERT_TRUE(registered_.keys.contains(key));
    EXPECT_EQ(registered_.keys.at(key).at(Upper(v.name)), Expected(v.data));
  }
  const std::set<std::string> added = Added(before_, registered_);
  for (const std::string& entry : added) EXPECT_TRUE(expected.contains(entry)) << entry << " is not in the data";
  for (const std::string& entry : expected) EXPECT_TRUE(added.contains(entry)) << entry << " was not written";
  // Registration adds; it removes nothing.
  for (const auto& [key, values] : before_.keys) EXPECT_TRUE(registered_.keys.contains(key)) << key;
}

TEST_F(Regsvr32Run, PointsTheClassesAtTheLibrarysOwnPath) {
  for (const resources::ComClass& c : resources::kComClasses) {
    const std::string key = Upper("HKEY_CLASSES_ROOT\\CLSID\\" + std::string(c.clsid) + "\\InprocServer32");
    ASSERT_TRUE(registered_.keys.contains(key)) << key;
    EXPECT_EQ(registered_.keys.at(key).at(""), Expected(ModulePath()));
  }
}

TEST_F(Regsvr32Run, RegisteringTwiceChangesNothing) {
  EXPECT_EQ(again_code_, 0u);
  EXPECT_TRUE(Added(registered_, registered_again_).empty());
  EXPECT_TRUE(Added(registered_again_, registered_).empty());
}

TEST_F(Regsvr32Run, UnregisteringRemovesExactlyWhatRegistrationWrote) {
  EXPECT_EQ(unregister_code_, 0u);
  // The shared parents stay, and they hold nothing of ours: the spreadsheet program's add-in
  // key (created for us in a fresh profile) and the folders above it.
  std::set<std::string> left = Added(before_, unregistered_);
  std::set<std::string> shared;
  const std::string addins = Upper("HKEY_CURRENT_USER\\" + std::string(addin::kAddinsKey));
  for (size_t cut = addins.find('\\'); cut != std::string::npos; cut = addins.find('\\', cut + 1)) {
    shared.insert(addins.substr(0, cut));
  }
  shared.insert(addins);
  for (const std::string& entry : left) EXPECT_TRUE(shared.contains(entry)) << entry << " is left behind";
  // Nothing that was there before has gone.
  for (const auto& [key, values] : before_.keys) {
    ASSERT_TRUE(unregistered_.keys.contains(key)) << key << " was removed";
    EXPECT_EQ(unregistered_.keys.at(key), values) << key;
  }
}

TEST_F(Regsvr32Run, UnregisteringWhatIsNotRegisteredSucceedsAndChangesNothing) {
  EXPECT_EQ(unregister_again_code_, 0u);
  EXPECT_TRUE(Added(unregistered_, unregistered_again_).empty());
  EXPECT_TRUE(Added(unregistered_again_, unregistered_).empty());
}

TEST(Regsvr32, RegistersTheTypeLibrarySoThatItsClientsFindItByItsIdentity) {
  ASSERT_EQ(Regsvr32(false), 0u);
  ComPtr<ITypeLib> library;
  EXPECT_EQ(LoadRegTypeLib(GuidOf(resources::kTypeLibraryGuid), 1, 0, 0, library.Put()), S_OK);
  BSTR path = nullptr;
  EXPECT_EQ(QueryPathOfRegTypeLib(GuidOf(resources::kTypeLibraryGuid), 1, 0, 0, &path), S_OK);
  EXPECT_EQ(Bstr::Adopt(path).Utf8(), Narrow(testing_support::LibraryPath()));
  library.Reset();
  EXPECT_EQ(Regsvr32(true), 0u);
}

}  // namespace
}  // namespace lumbrel::win32
