#include "platform/win32/automation_addin_registry.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "addin/automation_addin.h"
#include "platform/win32/automation_values.h"

namespace lumbrel::win32 {
namespace {

// Two scratch keys under HKEY_CURRENT_USER standing in for the user's and the machine's roots.
class ScratchOffice : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\LumbrelTest\\user", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &user_, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\LumbrelTest\\machine", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &machine_, nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    RegCloseKey(user_);
    RegCloseKey(machine_);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\LumbrelTest");
  }
  static void Make(HKEY root, const std::wstring& path) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  static void SetText(HKEY root, const std::wstring& path, const std::wstring& name, const std::wstring& text) {
    Make(root, path);
    RegSetKeyValueW(root, path.c_str(), name.c_str(), REG_SZ, text.c_str(),
                    static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  }
  // The text values of a key of the user's, by name; nullopt when the key is not there.
  std::optional<std::map<std::string, std::string>> Values(const std::wstring& path) const {
    HKEY key = nullptr;
    if (RegOpenKeyExW(user_, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    std::map<std::string, std::string> values;
    for (DWORD i = 0;; ++i) {
      wchar_t name[256], data[1024];
      DWORD name_length = 256, size = sizeof data, type = 0;
      if (RegEnumValueW(key, i, name, &name_length, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) !=
          ERROR_SUCCESS) {
        break;
      }
      values[Narrow(std::wstring_view(name, name_length))] = Narrow(data);
    }
    RegCloseKey(key);
    return values;
  }

  HKEY user_ = nullptr;
  HKEY machine_ = nullptr;
};

const std::wstring kOffice = L"Software\\Microsoft\\Office\\";

TEST_F(ScratchOffice, FindsTheVersionsTheUserHasRunAndThoseInstalledForTheMachine) {
  Make(user_, kOffice + L"16.0\\Excel");
  Make(user_, kOffice + L"15.0\\Word");  // no Excel of that version
  Make(user_, kOffice + L"11.0\\Excel");  // before the ribbon
  Make(user_, kOffice + L"Common");
  Make(machine_, kOffice + L"14.0\\Excel\\InstallRoot");
  Make(machine_, kOffice + L"ClickToRun\\REGISTRY\\MACHINE\\Software\\Microsoft\\Office\\16.0\\Excel\\InstallRoot");
  Make(machine_, kOffice + L"12.0\\Excel");  // no InstallRoot: not installed
  SpreadsheetOptions options(user_, machine_);
  EXPECT_EQ(options.Versions(), (std::vector<std::string>{"14.0", "16.0"}));
}

TEST_F(ScratchOffice, OpensTheFunctionsInEveryVersionOnceAndTakesThemOutLeavingTheOthersAsTheyWere) {
  Make(user_, kOffice + L"16.0\\Excel");
  SetText(user_, kOffice + L"16.0\\Excel\\Options", L"OPEN", L"/R \"C:\\Tools\\other.xlam\"");
  Make(machine_, kOffice + L"14.0\\Excel\\InstallRoot");
  SpreadsheetOptions options(user_, machine_);
  const std::string ours = addin::OpenValueOfFunctions();

  options.OpenFunctionsAtStart();
  options.OpenFunctionsAtStart();  // a second time changes nothing
  using Values = std::map<std::string, std::string>;
  EXPECT_EQ(this->Values(kOffice + L"16.0\\Excel\\Options"),
            (Values{{"OPEN", "/R \"C:\\Tools\\other.xlam\""}, {"OPEN1", ours}}));
  EXPECT_EQ(this->Values(kOffice + L"14.0\\Excel\\Options"), (Values{{"OPEN", ours}}));

  options.StopOpeningFunctions();
  EXPECT_EQ(this->Values(kOffice + L"16.0\\Excel\\Options"), (Values{{"OPEN", "/R \"C:\\Tools\\other.xlam\""}}));
  // The key made for a version that had none goes again.
  EXPECT_EQ(this->Values(kOffice + L"14.0\\Excel\\Options"), std::nullopt);
  EXPECT_NO_THROW(options.StopOpeningFunctions());
}

}  // namespace
}  // namespace lumbrel::win32
