// Both libraries registered side by side on 64-bit Windows, each by the regsvr32 of its
// bitness, as a user who has both bitnesses of the spreadsheet program (or does not know which
// one they have) registers them: each bitness's client gets its own library and type library;
// unregistering either leaves the other whole (classes, ProgIDs, type library, add-in entry);
// and once both are unregistered the registry is as it was. Run in a 64-bit prefix, whose registry
// this program sees in both views; scripts/test-windows names the files:
//   LUMBREL_DLL32, LUMBREL_DLL64         the two libraries, in the prefix
//   LUMBREL_CLIENT32, LUMBREL_CLIENT64   registered_client_test of each bitness

#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "addin/registration.h"
#include "platform/win32/automation_values.h"
#include "platform/win32/testing/registry_snapshot.h"
#include "platform/win32/testing/windows_test_support.h"

namespace lumbrel::win32 {
namespace {

using addin::Bitness;
using testing_support::Added;
using testing_support::RegistrySnapshot;

std::wstring Environment(const wchar_t* name) {
  wchar_t buffer[32768];
  const DWORD length = GetEnvironmentVariableW(name, buffer, 32768);
  return length > 0 && length < 32768 ? std::wstring(buffer, length) : std::wstring();
}

std::wstring SystemFolder(Bitness bitness) {
  wchar_t folder[MAX_PATH];
  const UINT length = bitness == Bitness::Bits64 ? GetSystemDirectoryW(folder, MAX_PATH)
                                                  : GetSystemWow64DirectoryW(folder, MAX_PATH);
  return std::wstring(folder, length);
}

std::wstring Library(Bitness bitness) {
  return Environment(bitness == Bitness::Bits64 ? L"LUMBREL_DLL64" : L"LUMBREL_DLL32");
}

// regsvr32 of the library's own bitness, silently; its exit code.
DWORD Regsvr32(Bitness bitness, const wchar_t* options) {
  return testing_support::RunAndWait(L"\"" + SystemFolder(bitness) + L"\\regsvr32.exe\" /s " + options + L"\"" +
                                     Library(bitness) + L"\"");
}

// The client of that bitness, told what to expect; its exit code (0: it found what it expected).
DWORD Client(Bitness bitness, const wchar_t* expect) {
  SetEnvironmentVariableW(L"LUMBREL_EXPECT", expect);
  SetEnvironmentVariableW(L"LUMBREL_DLL", Library(bitness).c_str());
  const std::wstring client = Environment(bitness == Bitness::Bits64 ? L"LUMBREL_CLIENT64" : L"LUMBREL_CLIENT32");
  return testing_support::RunAndWait(L"\"" + client + L"\"");
}

// The classes root with its 32-bit view (HKEY_CLASSES_ROOT\Wow6432Node, which this 64-bit
// program sees), and the user's software with the spreadsheet program's keys.
RegistrySnapshot Take() {
  return testing_support::TakeSnapshot(
      {{HKEY_CLASSES_ROOT, L"", "HKEY_CLASSES_ROOT"}, {HKEY_CURRENT_USER, L"Software", "HKEY_CURRENT_USER\\Software"}});
}

// The keys and values a registration of one bitness writes, as this program names them.
std::set<std::string> EntriesOf(Bitness bitness) {
  std::set<std::string> entries;
  for (const addin::RegistryValue& v : addin::RegistrationValues(Narrow(Library(bitness)), bitness)) {
    std::string key = v.key.root == addin::RegistryRoot::ClassesRoot ? "HKEY_CLASSES_ROOT\\" : "HKEY_CURRENT_USER\\";
    if (bitness == Bitness::Bits32 && addin::IsPerView(v.key)) key += "Wow6432Node\\";
    key = host::AsciiUppercase(key + v.key.path);
    entries.insert(key);
    if (!std::holds_alternative<addin::KeyOnly>(v.data)) entries.insert(key + " = " + host::AsciiUppercase(v.name));
  }
  return entries;
}

// Which of `entries` the snapshot lacks.
std::set<std::string> Missing(const RegistrySnapshot& snapshot, const std::set<std::string>& entries) {
  std::set<std::string> missing;
  for (const std::string& e : entries) {
    const size_t equals = e.find(" = ");
    const std::string key = e.substr(0, equals);
    const auto found = snapshot.keys.find(key);
    if (found == snapshot.keys.end() || (equals != std::string::npos && !found->second.contains(e.substr(equals + 3)))) {
      missing.insert(e);
    }
  }
  return missing;
}

class SideBySide : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The key of the spreadsheet program's COM add-ins, which registration leaves when it goes.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Widen(addin::kAddinsKey).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    before_ = Take();
  }
  static inline RegistrySnapshot before_;
};

TEST_F(SideBySide, EachClientGetsItsOwnAndEachUnregisteredInTurnLeavesTheOtherWhole) {
  ASSERT_FALSE(Library(Bitness::Bits32).empty());
  ASSERT_FALSE(Library(Bitness::Bits64).empty());
  const std::set<std::string> entries32 = EntriesOf(Bitness::Bits32), entries64 = EntriesOf(Bitness::Bits64);

  // Both registered: each client its own.
  ASSERT_EQ(Regsvr32(Bitness::Bits32, L""), 0u);
  ASSERT_EQ(Regsvr32(Bitness::Bits64, L""), 0u);
  EXPECT_EQ(Client(Bitness::Bits32, L"own"), 0u);
  EXPECT_EQ(Client(Bitness::Bits64, L"own"), 0u);
  RegistrySnapshot both = Take();
  EXPECT_EQ(Missing(both, entries32), std::set<std::string>{});
  EXPECT_EQ(Missing(both, entries64), std::set<std::string>{});

  // The 32-bit one unregistered: the 64-bit one keeps everything it needs.
  ASSERT_EQ(Regsvr32(Bitness::Bits32, L"/u "), 0u);
  EXPECT_EQ(Client(Bitness::Bits32, L"none"), 0u);
  EXPECT_EQ(Client(Bitness::Bits64, L"own"), 0u);
  RegistrySnapshot only64 = Take();
  EXPECT_EQ(Missing(only64, entries64), std::set<std::string>{});

  // Registered again, then the 64-bit one unregistered: the 32-bit one keeps everything.
  ASSERT_EQ(Regsvr32(Bitness::Bits32, L""), 0u);
  ASSERT_EQ(Regsvr32(Bitness::Bits64, L"/u "), 0u);
  EXPECT_EQ(Client(Bitness::Bits32, L"own"), 0u);
  EXPECT_EQ(Client(Bitness::Bits64, L"none"), 0u);
  RegistrySnapshot only32 = Take();
  EXPECT_EQ(Missing(only32, entries32), std::set<std::string>{});

  // The last one unregistered: nothing of ours is left, and nothing else has gone.
  ASSERT_EQ(Regsvr32(Bitness::Bits32, L"/u "), 0u);
  EXPECT_EQ(Client(Bitness::Bits32, L"none"), 0u);
  const RegistrySnapshot after = Take();
  EXPECT_EQ(Added(before_, after), std::set<std::string>{});
  EXPECT_EQ(Added(after, before_), std::set<std::string>{});
}

}  // namespace
}  // namespace lumbrel::win32
