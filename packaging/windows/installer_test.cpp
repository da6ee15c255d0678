// The installer under the Windows runtime, run by msiexec as a user runs it, in a prefix where
// nothing of ours was installed or registered: the files land in the user's program folder, the
// registry holds exactly the registration data for the installed library, per user, and
// nothing else; installing twice, over an older version and over a rebuild of the same version
// ends in one installed copy; an older version does not replace a newer one; removal leaves no
// file and no key behind. scripts/test-windows names the packages:
//   LUMBREL_MSI         this build's installer
//   LUMBREL_OLDER_MSI   the same sources as version 0.9.0
//   LUMBREL_REBUILT_MSI this version built a second time (another product code)
//   LUMBREL_MANUAL, LUMBREL_README   the files the installer carries, to compare with
// The library to compare with is the build's own (testing_support::LibraryPath).
//
// PerUserClasses.LinkToTheClassesRoot is a step of its own for the script client: the runtime
// reads classes only from the machine's classes root, where Windows merges the user's classes
// into it; the link makes the user's classes root that same key, as a test prefix may.

#include <windows.h>
#include <msi.h>
#include <msiquery.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "addin/registration.h"
#include "platform/win32/automation_values.h"
#include "platform/win32/registry_snapshot.h"
#include "platform/win32/windows_test_support.h"

namespace lumbrel::win32 {
namespace {

using testing_support::Added;
using testing_support::RegistrySnapshot;

std::wstring Environment(const wchar_t* name) {
  wchar_t buffer[32768];
  const DWORD length = GetEnvironmentVariableW(name, buffer, 32768);
  return length > 0 && length < 32768 ? std::wstring(buffer, length) : std::wstring();
}

// The whole file; "" when it cannot be read.
std::string ReadFile(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "";
  std::string bytes;
  char buffer[65536];
  DWORD got = 0;
  while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

// %LOCALAPPDATA%, the user's own folder for programs and their data.
std::wstring LocalAppData() {
  wchar_t buffer[MAX_PATH];
  return SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer) == S_OK ? buffer : L"";
}

std::wstring InstallFolder() { return LocalAppData() + L"\\Programs\\Lumbrel"; }

// Every file and folder below `folder`, by its path relative to it; the temporary folder, which
// the runtime's programs use as they run, left out.
std::set<std::string> FilesBelow(const std::wstring& folder, const std::wstring& relative = L"") {
  std::set<std::string> files;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\" + relative + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return files;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring path = relative + name;
    if (host::AsciiUppercase(Narrow(path)) == "TEMP") continue;
    files.insert(Narrow(path));
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) files.merge(FilesBelow(folder, path + L"\\"));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return files;
}

// The installer's own records of what is installed (products, features, components, the entry
// in the list of programs) are the installer's business, not the package's.
const std::set<std::string> kInstallerRecords = {
    "HKEY_CURRENT_USER\\SOFTWARE\\MICROSOFT\\INSTALLER",
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\INSTALLER",
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\UNINSTALL",
    "HKEY_CURRENT_USER\\SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\UNINSTALL",
};

// The classes root (where a machine-wide registration would go), the user's software tree with
// the per-user classes, and the machine's software tree; the 32-bit views and the machine's
// classes (the classes root once more) are not walked twice.
RegistrySnapshot Take() {
  std::set<std::string> skipped = {"HKEY_CLASSES_ROOT\\WOW6432NODE", "HKEY_LOCAL_MACHINE\\SOFTWARE\\CLASSES",
                                   "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432NODE"};
  skipped.insert(kInstallerRecords.begin(), kInstallerRecords.end());
  return testing_support::TakeSnapshot({{HKEY_CLASSES_ROOT, L"", "HKEY_CLASSES_ROOT"},
                                        {HKEY_CURRENT_USER, L"Software", "HKEY_CURRENT_USER\\SOFTWARE"},
                                        {HKEY_LOCAL_MACHINE, L"Software", "HKEY_LOCAL_MACHINE\\SOFTWARE"}},
                                       skipped);
}

// One property of a package, read from its Property table.
std::string PackageProperty(const std::wstring& package, const std::wstring& property) {
  MSIHANDLE db = 0, view = 0, record = 0;
  std::string value;
  if (MsiOpenDatabaseW(package.c_str(), reinterpret_cast<LPCWSTR>(MSIDBOPEN_READONLY), &db) != ERROR_SUCCESS) return value;
  const std::wstring query = L"SELECT `Value` FROM `Property` WHERE `Property` = '" + property + L"'";
  if (MsiDatabaseOpenViewW(db, query.c_str(), &view) == ERROR_SUCCESS && MsiViewExecute(view, 0) == ERROR_SUCCESS &&
      MsiViewFetch(view, &record) == ERROR_SUCCESS) {
    wchar_t buffer[256];
    DWORD length = 256;
    if (MsiRecordGetStringW(record, 1, buffer, &length) == ERROR_SUCCESS) value = Narrow(std::wstring(buffer, length));
  }
  if (record) MsiCloseHandle(record);
  if (view) MsiCloseHandle(view);
  MsiCloseHandle(db);
  return value;
}

// The installed products of the upgrade code, with their versions.
struct Product {
  std::string code;
  std::string version;
  friend bool operator==(const Product&, const Product&) = default;
};
std::vector<Product> Installed(const std::string& upgrade_code) {
  std::vector<Product> products;
  wchar_t code[39];
  for (DWORD i = 0; MsiEnumRelatedProductsW(Widen(upgrade_code).c_str(), 0, i, code) == ERROR_SUCCESS; ++i) {
    wchar_t version[64];
    DWORD length = 64;
    MsiGetProductInfoW(code, L"VersionString", version, &length);
    products.push_back({Narrow(code), Narrow(std::wstring(version, length))});
  }
  return products;
}

// msiexec without a user interface, as an administrator deploys or a user double-clicks.
DWORD Msiexec(const wchar_t* action, const std::wstring& package) {
  return testing_support::RunAndWait(L"msiexec.exe " + std::wstring(action) + L" \"" + package + L"\" /qn");
}

// The state after each step of the whole sequence, which runs once; each test reads its part.
struct State {
  DWORD code = 0;  // msiexec's exit code for the step
  RegistrySnapshot registry;
  std::set<std::string> files;  // below %LOCALAPPDATA%
  std::vector<Product> products;
  std::map<std::string, std::string> installed;  // the files of the install folder, by name
};

std::map<std::string, std::string> InstalledFiles() {
  std::map<std::string, std::string> contents;
  const std::wstring folder = InstallFolder();
  for (const std::string& name : FilesBelow(folder)) contents[name] = ReadFile(folder + L"\\" + Widen(name));
  return contents;
}

class InstallerRun : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    msi_ = Environment(L"LUMBREL_MSI");
    older_ = Environment(L"LUMBREL_OLDER_MSI");
    rebuilt_ = Environment(L"LUMBREL_REBUILT_MSI");
    upgrade_code_ = PackageProperty(msi_, L"UpgradeCode");
    auto step = [](DWORD code) {
      return State{code, Take(), FilesBelow(LocalAppData()), Installed(upgrade_code_), InstalledFiles()};
    };
    before_ = step(0);
    installed_ = step(Msiexec(L"/i", msi_));
    installed_again_ = step(Msiexec(L"/i", msi_));
    removed_ = step(Msiexec(L"/x", msi_));
    older_installed_ = step(Msiexec(L"/i", older_));
    upgraded_ = step(Msiexec(L"/i", msi_));
    rebuilt_installed_ = step(Msiexec(L"/i", rebuilt_));
    downgrade_ = step(Msiexec(L"/i", older_));
    removed_at_last_ = step(Msiexec(L"/x", rebuilt_));
  }

  static std::string InstalledModule() { return Narrow(InstallFolder() + L"\\Lumbrel.dll"); }

  static inline std::wstring msi_, older_, rebuilt_;
  static inline std::string upgrade_code_;
  static inline State before_, installed_, installed_again_, removed_, older_installed_, upgraded_,
      rebuilt_installed_, downgrade_, removed_at_last_;
};

TEST_F(InstallerRun, IsAPackageForOneUserThatNeedsNoElevation) {
  ASSERT_FALSE(upgrade_code_.empty()) << "cannot read " << Narrow(msi_);
  // A per-user package sets no ALLUSERS.
  EXPECT_EQ(PackageProperty(msi_, L"ALLUSERS"), "");
  MSIHANDLE summary = 0;
  ASSERT_EQ(MsiGetSummaryInformationW(0, msi_.c_str(), 0, &summary), static_cast<UINT>(ERROR_SUCCESS));
  UINT type = 0;
  INT word_count = 0;
  FILETIME unused{};
  DWORD length = 0;
  ASSERT_EQ(MsiSummaryInfoGetPropertyW(summary, 15 /* PID_WORDCOUNT */, &type, &word_count, &unused, nullptr, &length),
            static_cast<UINT>(ERROR_SUCCESS));
  MsiCloseHandle(summary);
  EXPECT_TRUE(word_count & 8) << "word count " << word_count << ": elevated privileges are required";
}

TEST_F(InstallerRun, PutsTheLibraryTheManualAndTheReadMeIntoTheUsersProgramFolder) {
  ASSERT_EQ(installed_.code, 0u);
  std::set<std::string> added;
  std::set_difference(installed_.files.begin(), installed_.files.end(), before_.files.begin(), before_.files.end(),
                      std::inserter(added, added.end()));
  const std::set<std::string> expected = {"Programs", "Programs\\Lumbrel", "Programs\\Lumbrel\\Lumbrel.dll",
                                          "Programs\\Lumbrel\\README.txt", "Programs\\Lumbrel\\使用说明书.pdf"};
  for (const std::string& e : expected) EXPECT_TRUE(added.contains(e) || before_.files.contains(e)) << e;
  for (const std::string& a : added) EXPECT_TRUE(expected.contains(a)) << a << " is not the installer's";

  const std::map<std::string, std::string> expected_contents = {
      {"Lumbrel.dll", ReadFile(testing_support::LibraryPath())},
      {"README.txt", ReadFile(Environment(L"LUMBREL_README"))},
      {"使用说明书.pdf", ReadFile(Environment(L"LUMBREL_MANUAL"))},
  };
  EXPECT_EQ(installed_.installed.size(), expected_contents.size());
  for (const auto& [name, bytes] : expected_contents) {
    EXPECT_FALSE(bytes.empty()) << "cannot read the built " << name;
    ASSERT_TRUE(installed_.installed.contains(name)) << name;
    EXPECT_TRUE(installed_.installed.at(name) == bytes) << name << " differs from the one the build made";
  }
}

TEST_F(InstallerRun, WritesExactlyTheRegistrationDataForTheInstalledLibraryPerUser) {
  ASSERT_EQ(installed_.code, 0u);
  std::set<std::string> expected;
  for (const addin::RegistryValue& v : addin::RegistrationValues(InstalledModule())) {
    // The classes go to the user's own classes root, which Windows shows first in the classes root.
    const std::string key =
        host::AsciiUppercase((v.key.root == addin::RegistryRoot::ClassesRoot ? "HKEY_CURRENT_USER\\Software\\Classes\\"
                                                              : "HKEY_CURRENT_USER\\") +
              v.key.path);
    for (size_t cut = key.find('\\', std::string("HKEY_CURRENT_USER\\SOFTWARE").size() + 1); cut != std::string::npos;
         cut = key.find('\\', cut + 1)) {
      if (!before_.registry.keys.contains(key.substr(0, cut))) expected.insert(key.substr(0, cut));
    }
    if (!before_.registry.keys.contains(key)) expected.insert(key);
    expected.insert(key + " = " + host::AsciiUppercase(v.name));
    SCOPED_TRACE(key + " = " + v.name);
    ASSERT_TRUE(installed_.registry.keys.contains(key));
    ASSERT_TRUE(installed_.registry.keys.at(key).contains(host::AsciiUppercase(v.name)));
    EXPECT_EQ(installed_.registry.keys.at(key).at(host::AsciiUppercase(v.name)), testing_support::DataOf(v.data));
  }
  const std::set<std::string> added = Added(before_.registry, installed_.registry);
  for (const std::string& entry : added) EXPECT_TRUE(expected.contains(entry)) << entry << " is not in the data";
  for (const std::string& entry : expected) EXPECT_TRUE(added.contains(entry)) << entry << " was not written";
  EXPECT_TRUE(Added(installed_.registry, before_.registry).empty()) << "the install removed something";
  ASSERT_EQ(installed_.products.size(), 1u);
  EXPECT_EQ(installed_.products[0].version, PackageProperty(msi_, L"ProductVersion"));
}

TEST_F(InstallerRun, InstallingTwiceEndsInOneCopy) {
  EXPECT_EQ(installed_again_.code, 0u);
  EXPECT_EQ(installed_again_.products, installed_.products);
  EXPECT_TRUE(Added(installed_.registry, installed_again_.registry).empty());
  EXPECT_TRUE(Added(installed_again_.registry, installed_.registry).empty());
  EXPECT_EQ(installed_again_.files, installed_.files);
}

TEST_F(InstallerRun, RemovalLeavesNoFileAndNoKeyBehind) {
  for (const State* removed : {&removed_, &removed_at_last_}) {
    EXPECT_EQ(removed->code, 0u);
    EXPECT_TRUE(removed->products.empty());
    for (const std::string& entry : Added(before_.registry, removed->registry)) ADD_FAILURE() << entry << " is left";
    for (const std::string& entry : Added(removed->registry, before_.registry)) ADD_FAILURE() << entry << " is gone";
    EXPECT_EQ(removed->files, before_.files);
  }
}

TEST_F(InstallerRun, InstallingOverAnOlderVersionReplacesIt) {
  ASSERT_EQ(older_installed_.code, 0u);
  ASSERT_EQ(older_installed_.products.size(), 1u);
  EXPECT_EQ(older_installed_.products[0].version, "0.9.0");
  EXPECT_EQ(upgraded_.code, 0u);
  ASSERT_EQ(upgraded_.products.size(), 1u);
  EXPECT_EQ(upgraded_.products[0].version, PackageProperty(msi_, L"ProductVersion"));
  EXPECT_TRUE(Added(installed_.registry, upgraded_.registry).empty());
  EXPECT_TRUE(Added(upgraded_.registry, installed_.registry).empty());
  EXPECT_EQ(upgraded_.files, installed_.files);
  EXPECT_TRUE(upgraded_.installed == installed_.installed);
}

TEST_F(InstallerRun, InstallingARebuildOfTheSameVersionReplacesTheInstalledOne) {
  ASSERT_NE(PackageProperty(rebuilt_, L"ProductCode"), PackageProperty(msi_, L"ProductCode"));
  EXPECT_EQ(rebuilt_installed_.code, 0u);
  ASSERT_EQ(rebuilt_installed_.products.size(), 1u);
  EXPECT_EQ(rebuilt_installed_.products[0].code, PackageProperty(rebuilt_, L"ProductCode"));
  EXPECT_TRUE(Added(installed_.registry, rebuilt_installed_.registry).empty());
  EXPECT_TRUE(Added(rebuilt_installed_.registry, installed_.registry).empty());
}

TEST_F(InstallerRun, AnOlderVersionDoesNotReplaceANewerOne) {
  EXPECT_NE(downgrade_.code, 0u);
  EXPECT_EQ(downgrade_.products, rebuilt_installed_.products);
  EXPECT_TRUE(Added(rebuilt_installed_.registry, downgrade_.registry).empty());
  EXPECT_EQ(downgrade_.files, rebuilt_installed_.files);
}

TEST(PerUserClasses, LinkToTheClassesRoot) {
  // Only in a prefix where the user has no classes of their own yet.
  HKEY existing = nullptr;
  ASSERT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, KEY_READ, &existing), ERROR_SUCCESS)
      << "HKEY_CURRENT_USER\\Software\\Classes exists already";
  HKEY link = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, REG_OPTION_CREATE_LINK,
                            KEY_ALL_ACCESS | KEY_CREATE_LINK, nullptr, &link, nullptr),
            ERROR_SUCCESS);
  const std::wstring target = L"\\Registry\\Machine\\Software\\Classes";
  EXPECT_EQ(RegSetValueExW(link, L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(target.c_str()),
                           static_cast<DWORD>(target.size() * sizeof(wchar_t))),
            ERROR_SUCCESS);
  RegCloseKey(link);
  HKEY through = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Classes\\CLSID", 0, KEY_READ, &through), ERROR_SUCCESS);
  if (through) RegCloseKey(through);
}

}  // namespace
}  // namespace lumbrel::win32
