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
#include "platform/win32/module.h"
#include "platform/win32/registry_editor.h"
#include "platform/win32/testing/registry_snapshot.h"
#include "platform/win32/testing/windows_test_support.h"
#include "resources/com_identity.h"

namespace lumbrel::win32 {
namespace {

using testing_support::Added;
using testing_support::RegistrySnapshot;
using Snapshot = RegistrySnapshot;

// The two trees registration writes into, as snapshots name them.
constexpr std::string_view kWalkedRoots[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER\\SOFTWARE"};

bool InSnapshot(std::string_view key) {
  for (std::string_view root : kWalkedRoots) {
    if (key.starts_with(root)) return true;
  }
  return false;
}

// The 32-bit view of a 64-bit registry shows the shared keys (TypeLib) a second time.
Snapshot Take() {
  return testing_support::TakeSnapshot(
      {{HKEY_CLASSES_ROOT, L"", "HKEY_CLASSES_ROOT"}, {HKEY_CURRENT_USER, L"Software", "HKEY_CURRENT_USER\\Software"}},
      {"HKEY_CLASSES_ROOT\\WOW6432NODE"});
}

testing_support::SnapshotData Expected(const addin::RegistryData& data) { return testing_support::DataOf(data); }

// Runs regsvr32 silently on the library; its exit code.
DWORD Regsvr32(bool unregister) {
  std::wstring command = L"regsvr32.exe /s ";
  if (unregister) command += L"/u ";
  return testing_support::RunAndWait(command + L"\"" + testing_support::LibraryPath() + L"\"");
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
  for (const addin::RegistryValue& v : addin::RegistrationValues(ModulePath(), kLibraryBitness)) {
    const std::string key = host::AsciiUppercase(KeyText(v.key));
    // The key and every parent that was not there before.
    for (size_t cut = key.find('\\'); cut != std::string::npos; cut = key.find('\\', cut + 1)) {
      const std::string parent = key.substr(0, cut);
      if (InSnapshot(parent) && !before_.keys.contains(parent)) expected.insert(parent);
    }
    if (!before_.keys.contains(key)) expected.insert(key);
    SCOPED_TRACE(key + " = " + v.name);
    ASSERT_TRUE(registered_.keys.contains(key));
    if (std::holds_alternative<addin::KeyOnly>(v.data)) {
      EXPECT_TRUE(registered_.keys.at(key).empty());
      continue;
    }
    expected.insert(key + " = " + host::AsciiUppercase(v.name));
    EXPECT_EQ(registered_.keys.at(key).at(host::AsciiUppercase(v.name)), Expected(v.data));
  }
  const std::set<std::string> added = Added(before_, registered_);
  for (const std::string& entry : added) EXPECT_TRUE(expected.contains(entry)) << entry << " is not in the data";
  for (const std::string& entry : expected) EXPECT_TRUE(added.contains(entry)) << entry << " was not written";
  // Registration adds; it removes nothing.
  for (const auto& [key, values] : before_.keys) EXPECT_TRUE(registered_.keys.contains(key)) << key;
}

TEST_F(Regsvr32Run, PointsTheClassesAtTheLibrarysOwnPath) {
  for (const resources::ComClass& c : resources::kComClasses) {
    const std::string key = host::AsciiUppercase("HKEY_CLASSES_ROOT\\CLSID\\" + std::string(c.clsid) + "\\InprocServer32");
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
  const std::string addins = host::AsciiUppercase("HKEY_CURRENT_USER\\" + std::string(addin::kAddinsKey));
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
