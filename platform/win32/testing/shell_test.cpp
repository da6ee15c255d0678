#include "platform/win32/shell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "addin/links.h"
#include "dialogs/form_set.h"
#include "survey/drawing_settings.h"
#include "platform/win32/automation_values.h"
#include "platform/win32/testing/windows_test_support.h"

namespace lumbrel::win32 {
namespace {

// One call of ShellExecuteW as it arrived.
struct Execution {
  HWND owner;
  std::wstring operation, file, parameters, directory;
  INT show;
};
std::vector<Execution> g_executions;

HINSTANCE WINAPI RecordExecution(HWND owner, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                                 INT show) {
  g_executions.push_back({owner, operation ? operation : L"(null)", file ? file : L"(null)",
                          parameters ? parameters : L"(null)", directory ? directory : L"(null)", show});
  return reinterpret_cast<HINSTANCE>(42);
}

class Shell : public testing::Test {
 protected:
  void SetUp() override { g_executions.clear(); }
};

TEST_F(Shell, SendsTheRequestInUtf16WithTheHostsWindowAsOwner) {
  Win32Shell shell([] { return reinterpret_cast<HWND>(0x4242); }, &RecordExecution);
  addin::ShellRequest request;
  request.owner_window = 1234;  // the settings dialog's token, which is no window
  request.operation = "Open";
  request.file = "C:\\Lumbrel 横断面/使用说明书.pdf";
  request.directory = "C:\\Lumbrel 横断面";
  request.show = 1;
  shell.Execute(request);
  ASSERT_EQ(g_executions.size(), 1u);
  const Execution& e = g_executions[0];
  EXPECT_EQ(e.owner, reinterpret_cast<HWND>(0x4242));
  EXPECT_EQ(e.operation, L"Open");
  EXPECT_EQ(e.file, L"C:\\Lumbrel \u6A2A\u65AD\u9762/\u4F7F\u7528\u8BF4\u660E\u4E66.pdf");
  EXPECT_EQ(e.parameters, L"");
  EXPECT_EQ(e.directory, L"C:\\Lumbrel \u6A2A\u65AD\u9762");
  EXPECT_EQ(e.show, SW_SHOWNORMAL);
}

TEST_F(Shell, TheSettingsDialogsWindowIsTheOwnerWhenItHasOne) {
  Win32Shell shell([] { return reinterpret_cast<HWND>(0x4242); }, &RecordExecution);
  HWND dialog = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(dialog, nullptr);
  addin::ShellRequest request;
  request.owner_window = reinterpret_cast<intptr_t>(dialog);
  shell.Execute(request);
  DestroyWindow(dialog);
  // A window that has gone is no owner either.
  shell.Execute(request);
  ASSERT_EQ(g_executions.size(), 2u);
  EXPECT_EQ(g_executions[0].owner, dialog);
  EXPECT_EQ(g_executions[1].owner, reinterpret_cast<HWND>(0x4242));
}

TEST_F(Shell, HasNoOwnerWhenTheHostGivesNoWindow) {
  Win32Shell shell([] { return HWND(nullptr); }, &RecordExecution);
  shell.Execute({});
  ASSERT_EQ(g_executions.size(), 1u);
  EXPECT_EQ(g_executions[0].owner, nullptr);
}

TEST_F(Shell, TheLinkOpenerReachesItWithEachTarget) {
  Win32Shell shell([] { return HWND(nullptr); }, &RecordExecution);
  survey::DrawingSettings settings;
  dialogs::FormSet form(settings);
  const addin::LinkSettings links{"https://home.example/", "https://home.example/product", "https://home.example/chat"};
  addin::LinkOpener opener(form, shell, [] { return std::string("C:\\Lumbrel 横断面"); }, [links] { return links; });
  for (const char* key : {"HELP", "index", "qqgroup", "Vexa", "manual"}) opener.GoLink(key);
  std::vector<std::wstring> files;
  for (const Execution& e : g_executions) {
    EXPECT_EQ(e.directory, L"C:\\Lumbrel \u6A2A\u65AD\u9762");
    files.push_back(e.file);
  }
  EXPECT_EQ(files, (std::vector<std::wstring>{L"C:\\Lumbrel \u6A2A\u65AD\u9762/\u4F7F\u7528\u8BF4\u660E\u4E66.pdf",
                                              L"https://home.example/product", L"https://home.example/chat",
                                              L"https://home.example/"}));
}

// A scratch key standing in for HKEY_CURRENT_USER, removed afterwards.
class UserKey : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\LumbrelTest\\links", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &user_, nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    RegCloseKey(user_);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\LumbrelTest");
  }
  void Set(const wchar_t* name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(user_, L"Software\\Verolan\\Lumbrel", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
  }
  void SetText(const wchar_t* name, const std::wstring& text) {
    Set(name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  }
  HKEY user_ = nullptr;
};

TEST_F(UserKey, TheWebAddressesAreTheUsersTextValuesAndNotSetWithoutThem) {
  EXPECT_EQ(LinkSettingsOfUser(user_), addin::LinkSettings{});
  SetText(L"HomePageUrl", L"https://例子.example/主页");
  SetText(L"ProductPageUrl", L"");
  const DWORD number = 7;
  Set(L"ChatGroupPageUrl", REG_DWORD, &number, sizeof number);
  SetText(L"homepageurl2", L"https://other.example/");
  EXPECT_EQ(LinkSettingsOfUser(user_), (addin::LinkSettings{"https://例子.example/主页", "", ""}));
  // A text written without its terminating zero is read whole all the same.
  const std::wstring unterminated = L"https://chat.example/";
  Set(L"ChatGroupPageUrl", REG_SZ, unterminated.data(), static_cast<DWORD>(unterminated.size() * sizeof(wchar_t)));
  EXPECT_EQ(LinkSettingsOfUser(user_).ChatGroupPageUrl, "https://chat.example/");
}

TEST(LibraryFolder, IsTheFolderOfTheModuleTheAdapterIsLinkedInto) {
  // Linked into this program, the adapter's module is the program itself.
  std::wstring folder = testing_support::ProgramFolder();
  folder.pop_back();
  EXPECT_EQ(LibraryFolder(), Narrow(folder));
}

}  // namespace
}  // namespace lumbrel::win32
