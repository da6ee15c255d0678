// The one installer under the Windows runtime, run as a user runs it (the setup program, which
// hands its package to msiexec), in a prefix where nothing of ours was installed or registered:
// on 64-bit Windows both libraries land in the user's program folder and each is registered in
// the registry view of its bitness, on 32-bit Windows the 32-bit one; the registry holds
// exactly the registration data for the installed libraries, per user, and the worksheet
// functions among the automation add-ins of each version of the spreadsheet program present,
// and nothing else; installing twice, over an older version and over a rebuild of the same
// version ends in one installed copy; an older version does not replace a newer one; removal
// (by the setup program, or by msiexec as the list of programs does it) leaves no file and no key
// behind. The program runs in a prefix of its own bitness: it is 64-bit on 64-bit Windows.
// scripts/test-windows names the files:
//   LUMBREL_SETUP           this build's setup program
//   LUMBREL_OLDER_SETUP     the same sources as version 0.9.0
//   LUMBREL_REBUILT_SETUP   this version built a second time (other product codes)
//   LUMBREL_MSI             this build's package for this Windows, whose properties the test reads
//   LUMBREL_DLL32, LUMBREL_DLL64   the libraries the build made (the second on 64-bit Windows)
//   LUMBREL_MANUAL_DIR, LUMBREL_README   the manual with its pages, and the read-me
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

#include "addin/automation_addin.h"
#include "addin/registration.h"
#include "platform/win32/automation_values.h"
#include "platform/win32/module.h"
#include "platform/win32/testing/registry_snapshot.h"
#include "platform/win32/testing/windows_test_support.h"

namespace lumbrel::win32 {
namespace {

using addin::Bitness;
using testing_support::Added;
using testing_support::RegistrySnapshot;

// A 64-bit test program runs on 64-bit Windows only, and the prefixes of the test are of the
// program's own bitness.
constexpr bool kWideWindows = kLibraryBitness == Bitness::Bits64;

std::wstring Environment(const wchar_t* name) {
  wchar_t buffer[32768];
  const DWORD length = GetEnvironmentVariableW(name, buffer, 32768);
  return length > 0 && length < 32768 ? std::wstring(buffer, length) : std::wstring();
}

// The whole file; "" when it cannot be read.
std::string ReadFile(const std::wstring& path) { return testing_support::ReadFileBytes(path).value_or(""); }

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
// the per-user classes (their 32-bit view below Wow6432Node), and the machine's software tree;
// the machine's 32-bit views and its classes (the classes root once more) are not walked twice.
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

// The rows of a query on a package, each field as text.
std::vector<std::vector<std::string>> PackageRows(const std::wstring& package, const std::wstring& query, UINT fields) {
  std::vector<std::vector<std::string>> rows;
  MSIHANDLE db = 0, view = 0;
  if (MsiOpenDatabaseW(package.c_str(), reinterpret_cast<LPCWSTR>(MSIDBOPEN_READONLY), &db) != ERROR_SUCCESS) return rows;
  if (MsiDatabaseOpenViewW(db, query.c_str(), &view) == ERROR_SUCCESS && MsiViewExecute(view, 0) == ERROR_SUCCESS) {
    for (MSIHANDLE record = 0; MsiViewFetch(view, &record) == ERROR_SUCCESS; MsiCloseHandle(record)) {
      std::vector<std::string> row;
      for (UINT field = 1; field <= fields; ++field) {
        wchar_t buffer[1024];
        DWORD length = 1024;
        row.push_back(MsiRecordGetStringW(record, field, buffer, &length) == ERROR_SUCCESS
                          ? Narrow(std::wstring(buffer, length))
                          : std::string());
      }
      rows.push_back(std::move(row));
    }
    MsiCloseHandle(view);
  }
  MsiCloseHandle(db);
  return rows;
}

// The installed products of the upgrade code, with their versions and the name of the package
// that installed each.
struct Product {
  std::string code;
  std::string version;
  std::string package;
  friend bool operator==(const Product&, const Product&) = default;
};
std::vector<Product> Installed(const std::string& upgrade_code) {
  std::vector<Product> products;
  wchar_t code[39];
  for (DWORD i = 0; MsiEnumRelatedProductsW(Widen(upgrade_code).c_str(), 0, i, code) == ERROR_SUCCESS; ++i) {
    wchar_t version[64], package[MAX_PATH];
    DWORD version_length = 64, package_length = MAX_PATH;
    MsiGetProductInfoW(code, L"VersionString", version, &version_length);
    MsiGetProductInfoW(code, L"PackageName", package, &package_length);
    products.push_back({Narrow(code), Narrow(std::wstring(version, version_length)),
                        Narrow(std::wstring(package, package_length))});
  }
  return products;
}

// The setup program without a user interface, as an administrator deploys it or a user runs it.
DWORD RunSetup(const std::wstring& setup, const wchar_t* options) {
  return testing_support::RunAndWait(L"\"" + setup + L"\" " + options);
}

// The versions of the spreadsheet program this user has: one whose options hold another
// add-in's OPEN value, one that has never been given options.
const std::wstring kOptions16 = L"Software\\Microsoft\\Office\\16.0\\Excel\\Options";
const std::wstring kExcel14 = L"Software\\Microsoft\\Office\\14.0\\Excel";
const std::wstring kOtherAddin = L"/R \"C:\\Tools\\other.xlam\"";
void GiveTheUserTheSpreadsheetProgram() {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kOptions16.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, L"OPEN", 0, REG_SZ, reinterpret_cast<const BYTE*>(kOtherAddin.c_str()),
                 static_cast<DWORD>((kOtherAddin.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kExcel14.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

bool KeyExists(const wchar_t* path, REGSAM view) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// Whether this runtime keeps the per-user classes of 32-bit programs apart, as Windows does (in
// the user's classes below Wow6432Node). A probe key written in the 32-bit view shows; the keys
// it made on its way go again.
bool UserClassesHaveViews() {
  if (!kWideWindows) return false;  // one view only
  const wchar_t* probe = L"Software\\Classes\\CLSID\\{6C1A3A0E-1B7E-4D8A-9E0B-2F0D7C9B5A11}";
  const wchar_t* parents[] = {L"Software\\Classes\\CLSID", L"Software\\Classes"};
  std::vector<const wchar_t*> made;
  for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
    for (const wchar_t* parent : parents) {
      if (!KeyExists(parent, view)) made.push_back(parent);
    }
  }
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, probe, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  const bool apart = RegOpenKeyExW(HKEY_CURRENT_USER, probe, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS;
  if (!apart) RegCloseKey(key);
  RegDeleteKeyExW(HKEY_CURRENT_USER, probe, KEY_WOW64_32KEY, 0);
  RegDeleteKeyExW(HKEY_CURRENT_USER, probe, KEY_WOW64_64KEY, 0);
  for (const wchar_t* parent : made) {
    RegDeleteKeyExW(HKEY_CURRENT_USER, parent, KEY_WOW64_32KEY, 0);
    RegDeleteKeyExW(HKEY_CURRENT_USER, parent, KEY_WOW64_64KEY, 0);
  }
  return apart;
}

// The state after each step of the whole sequence, which runs once; each test reads its part.
struct State {
  DWORD code = 0;  // the setup program's (msiexec's) exit code for the step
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
    setup_ = Environment(L"LUMBREL_SETUP");
    older_ = Environment(L"LUMBREL_OLDER_SETUP");
    rebuilt_ = Environment(L"LUMBREL_REBUILT_SETUP");
    msi_ = Environment(L"LUMBREL_MSI");
    upgrade_code_ = PackageProperty(msi_, L"UpgradeCode");
    views_ = UserClassesHaveViews();
    GiveTheUserTheSpreadsheetProgram();
    auto step = [](DWORD code) {
      return State{code, Take(), FilesBelow(LocalAppData()), Installed(upgrade_code_), InstalledFiles()};
    };
    before_ = step(0);
    installed_ = step(RunSetup(setup_, L"/qn"));
    installed_again_ = step(RunSetup(setup_, L"/qn"));
    removed_ = step(RunSetup(setup_, L"/x /qn"));
    older_installed_ = step(RunSetup(older_, L"/qn"));
    upgraded_ = step(RunSetup(setup_, L"/qn"));
    rebuilt_installed_ = step(RunSetup(rebuilt_, L"/qn"));
    downgrade_ = step(RunSetup(older_, L"/qn"));
    // The list of programs removes a product by its code, without the setup program.
    const std::wstring last = rebuilt_installed_.products.empty() ? L"" : Widen(rebuilt_installed_.products[0].code);
    removed_at_last_ = step(testing_support::RunAndWait(L"msiexec.exe /x " + last + L" /qn"));
  }

  // The libraries this Windows gets, each with the folder it is installed in.
  struct Library {
    Bitness bitness;
    const wchar_t* folder;
    const wchar_t* built;  // the environment variable naming the build's library
  };
  static std::vector<Library> Libraries() {
    std::vector<Library> libraries = {{Bitness::Bits32, L"x86", L"LUMBREL_DLL32"}};
    if (kWideWindows) libraries.push_back({Bitness::Bits64, L"x64", L"LUMBREL_DLL64"});
    return libraries;
  }
  static std::string InstalledModule(const Library& l) {
    return Narrow(InstallFolder() + L"\\" + l.folder + L"\\Lumbrel.dll");
  }

  static inline std::wstring setup_, older_, rebuilt_, msi_;
  static inline std::string upgrade_code_;
  static inline bool views_ = false;
  static inline State before_, installed_, installed_again_, removed_, older_installed_, upgraded_,
      rebuilt_installed_, downgrade_, removed_at_last_;
};

TEST_F(InstallerRun, IsAPackageForOneUserThatNeedsNoElevationAndFitsThisWindows) {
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
  wchar_t platform[64] = {};
  length = 64;
  ASSERT_EQ(MsiSummaryInfoGetPropertyW(summary, 7 /* PID_TEMPLATE */, &type, nullptr, &unused, platform, &length),
            static_cast<UINT>(ERROR_SUCCESS));
  MsiCloseHandle(summary);
  EXPECT_TRUE(word_count & 8) << "word count " << word_count << ": elevated privileges are required";
  // The platform of the package, before the languages.
  EXPECT_TRUE(Narrow(platform).starts_with(kWideWindows ? "x64;" : "Intel;")) << Narrow(platform);
  // The setup program chose this package.
  ASSERT_EQ(installed_.products.size(), 1u);
  EXPECT_EQ(installed_.products[0].package, kWideWindows ? "Lumbrel-x64.msi" : "Lumbrel-x86.msi");
}

TEST_F(InstallerRun, GivesEachLibrarysClassesToAComponentOfItsBitnessWhichWritesThemInItsView) {
  // The installer writes a component's registry entries in the view of the component's bitness
  // (a 64-bit component has attribute 256).
  std::map<std::string, bool> sixty_four_bit;
  for (const auto& row : PackageRows(msi_, L"SELECT `Component`, `Attributes` FROM `Component`", 2)) {
    sixty_four_bit[row[0]] = (std::stoi(row[1]) & 256) != 0;
  }
  std::map<std::string, std::string> servers;  // component: the library its classes name
  for (const auto& row : PackageRows(msi_, L"SELECT `Key`, `Name`, `Value`, `Component_` FROM `Registry`", 4)) {
    if (row[0].ends_with("\\InprocServer32") && row[1].empty()) {
      EXPECT_TRUE(servers.emplace(row[3], row[2]).second || servers[row[3]] == row[2]) << row[0];
    }
  }
  std::map<std::string, std::string> expected = {{"Library32", "[X86DIR]Lumbrel.dll"}};
  if (kWideWindows) expected["Library64"] = "[X64DIR]Lumbrel.dll";
  EXPECT_EQ(servers, expected);
  EXPECT_FALSE(sixty_four_bit.at("Library32"));
  if (kWideWindows) {
    EXPECT_TRUE(sixty_four_bit.at("Library64"));
  }
}

TEST_F(InstallerRun, PutsEachLibraryWithTheManualAndItsPagesIntoAFolderOfItsOwn) {
  ASSERT_EQ(installed_.code, 0u);
  std::set<std::string> added;
  std::set_difference(installed_.files.begin(), installed_.files.end(), before_.files.begin(), before_.files.end(),
                      std::inserter(added, added.end()));
  const std::wstring manual_dir = Environment(L"LUMBREL_MANUAL_DIR");
  std::set<std::string> expected = {"Programs", "Programs\\Lumbrel", "Programs\\Lumbrel\\README.txt"};
  std::map<std::string, std::string> expected_contents = {{"README.txt", ReadFile(Environment(L"LUMBREL_README"))}};
  for (const Library& l : Libraries()) {
    const std::string folder = Narrow(l.folder);
    expected.insert("Programs\\Lumbrel\\" + folder);
    auto add = [&](const std::string& name, const std::string& bytes) {
      expected.insert("Programs\\Lumbrel\\" + folder + "\\" + name);
      expected_contents[folder + "\\" + name] = bytes;
    };
    add("Lumbrel.dll", ReadFile(Environment(l.built)));
    add("使用说明书.pdf", ReadFile(manual_dir + L"\\使用说明书.pdf"));
    for (const wchar_t* page : {L"help.html", L"tutorial.html", L"version.html", L"manual.css", L"dialog.png",
                                L"section.svg", L"sheet.png"}) {
      add(Narrow(page), ReadFile(manual_dir + L"\\" + page));
    }
  }
  for (const std::string& e : expected) EXPECT_TRUE(added.contains(e) || before_.files.contains(e)) << e;
  for (const std::string& a : added) EXPECT_TRUE(expected.contains(a)) << a << " is not the installer's";

  for (const auto& [name, bytes] : expected_contents) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(bytes.empty()) << "cannot read the built " << name;
    ASSERT_TRUE(installed_.installed.contains(name));
    EXPECT_TRUE(installed_.installed.at(name) == bytes) << name << " differs from the one the build made";
  }
}

TEST_F(InstallerRun, WritesExactlyTheRegistrationDataOfEachLibraryInItsViewAndOpensTheFunctionsAtStart) {
  ASSERT_EQ(installed_.code, 0u);
  // Each key with its values, each value with the data it may hold: a key that two libraries
  // write in one place (this runtime has a single view of the user's classes) holds either's.
  std::map<std::string, std::map<std::string, std::vector<testing_support::SnapshotData>>> expected;
  std::set<std::string> keys;
  const std::string user_software = "HKEY_CURRENT_USER\\SOFTWARE";
  auto expect_key = [&](const std::string& key) {
    for (size_t cut = key.find('\\', user_software.size() + 1); cut != std::string::npos; cut = key.find('\\', cut + 1)) {
      keys.insert(key.substr(0, cut));
    }
    keys.insert(key);
  };
  // The package writes what each library alone has, and what both share once, for the folder
  // of this package's own bitness.
  const Bitness own = kLibraryBitness;
  for (const Library& l : Libraries()) {
    for (const addin::RegistryValue& v : addin::RegistrationValues(InstalledModule(l), l.bitness)) {
      const bool shared = addin::IsShared(v.key, l.bitness);
      if (shared && l.bitness != own) continue;
      std::string key = v.key.root == addin::RegistryRoot::ClassesRoot ? user_software + "\\CLASSES\\" : user_software + "\\";
      if (views_ && l.bitness == Bitness::Bits32 && kWideWindows && addin::IsPerView(v.key)) key += "WOW6432NODE\\";
      key = host::AsciiUppercase(key + v.key.path.substr(v.key.root == addin::RegistryRoot::CurrentUser ? 9 : 0));
      expect_key(key);
      if (!std::holds_alternative<addin::KeyOnly>(v.data)) {
        expected[key][host::AsciiUppercase(v.name)].push_back(testing_support::DataOf(v.data));
      }
    }
  }
  // The worksheet functions among the automation add-ins of both versions, after the other
  // add-in of 16.0.
  const testing_support::SnapshotData ours = testing_support::DataOf(addin::OpenValueOfFunctions());
  const std::string options16 = host::AsciiUppercase("HKEY_CURRENT_USER\\" + Narrow(kOptions16));
  const std::string options14 = host::AsciiUppercase("HKEY_CURRENT_USER\\" + Narrow(kExcel14) + "\\Options");
  expect_key(options16);
  expected[options16]["OPEN1"].push_back(ours);
  expect_key(options14);
  expected[options14]["OPEN"].push_back(ours);

  std::set<std::string> allowed;
  for (const std::string& k : keys) {
    if (!before_.registry.keys.contains(k)) allowed.insert(k);
  }
  for (const auto& [key, values] : expected) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(installed_.registry.keys.contains(key));
    for (const auto& [name, data] : values) {
      allowed.insert(key + " = " + name);
      ASSERT_TRUE(installed_.registry.keys.at(key).contains(name)) << name;
      const testing_support::SnapshotData& got = installed_.registry.keys.at(key).at(name);
      EXPECT_NE(std::find(data.begin(), data.end(), got), data.end()) << name;
    }
  }
  for (const std::string& entry : Added(before_.registry, installed_.registry)) {
    EXPECT_TRUE(allowed.contains(entry)) << entry << " is not in the data";
  }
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

TEST_F(InstallerRun, RemovalLeavesNoFileAndNoKeyBehindAndGivesBackTheOtherAddinsPlace) {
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
  EXPECT_EQ(rebuilt_installed_.code, 0u);
  ASSERT_EQ(rebuilt_installed_.products.size(), 1u);
  ASSERT_EQ(upgraded_.products.size(), 1u);
  EXPECT_NE(rebuilt_installed_.products[0].code, upgraded_.products[0].code);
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
