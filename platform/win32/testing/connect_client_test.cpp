// Verolan.Connect as the spreadsheet program meets it: created by its ProgID from the registered
// library, connected through IDTExtensibility2 with the stand-in spreadsheet's application, asked
// for the ribbon through IRibbonExtensibility, and its callbacks called by name through IDispatch
// with a ribbon control as the argument, as the ribbon calls them. The help menu's entries go
// through the real shell to a recorder that the test prefix opens documents and web addresses
// with. Every test ends with the stand-in's objects back at their count before it: nothing the
// add-in obtained is kept.
//
// The drawing command shows the settings dialog as the library's real window; the tests answer
// it as a person at the keyboard would (dialog_test_user.h), inside the command's own modal loop.
//
// LUMBREL_PARITY_DIR names a folder of NAME.input.snapshot files (surveys as the command line
// reads them); the parity test presses both buttons on each and writes NAME.sorted.windows.snapshot
// and NAME.drawn.windows.snapshot beside them, for scripts/test-windows to compare with the
// command line's results.

#include <windows.h>
#include <oleauto.h>
#include <olectl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "addin/links.h"
#include "platform/win32/automation_values.h"
#include "platform/win32/com_object.h"
#include "platform/win32/com_ptr.h"
#include "platform/win32/testing/dialog_test_user.h"
#include "platform/win32/guid.h"
#include "platform/win32/host_objects.h"
#include "platform/win32/office_interfaces.h"
#include "platform/win32/testing/stand_in_client.h"
#include "platform/win32/testing/windows_test_support.h"
#include "resources/com_identity.h"
#include "resources/embedded_resources.h"

namespace lumbrel::win32 {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

// A ribbon control as the ribbon passes it: IRibbonControl with its Id, through IDispatch too.
class Control final : public ComObject<IRibbonControl> {
 public:
  explicit Control(std::wstring id) : id_(std::move(id)) {}
  static ComPtr<IDispatch> Make(std::wstring id) { return ComPtr<IDispatch>::Adopt(new Control(std::move(id))); }

  HRESULT STDMETHODCALLTYPE get_Id(BSTR* id) override {
    *id = SysAllocString(id_.c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Context(IDispatch** context) override {
    *context = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Tag(BSTR* tag) override {
    *tag = SysAllocString(L"");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (count != 1 || _wcsicmp(names[0], L"Id") != 0) return DISP_E_UNKNOWNNAME;
    ids[0] = kRibbonControlIdId;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                                   UINT*) override {
    if (id != kRibbonControlIdId) return DISP_E_MEMBERNOTFOUND;
    VariantInit(result);
    result->vt = VT_BSTR;
    return get_Id(&result->bstrVal);
  }

 private:
  void* FindInterface(REFIID iid) override {
    if (IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, GuidOf(kRibbonControlIid))) return static_cast<IRibbonControl*>(this);
    return nullptr;
  }
  std::wstring id_;
};

ULONG References(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

std::string RibbonDefinition() {
  const auto embedded = resources::FindEmbedded(resources::ResourceKind::String, resources::kRibbonXmlId);
  return embedded ? std::string(reinterpret_cast<const char*>(embedded->bytes.data()), embedded->bytes.size()) : "";
}

// A survey of three sections whose stations come unsorted.
const char* const kSurvey =
    "lumbrel-sheet-snapshot 1\n"
    "sheet\tSurvey\n"
    "selection\t$A$1\n"
    "cell\tA1\ttext:p1\ncell\tD1\tnumber:101\ncell\tE1\tnumber:1019\ncell\tF1\tnumber:-5\n"
    "cell\tA2\ttext:p2\ncell\tD2\tnumber:102\ncell\tE2\tnumber:1001\ncell\tF2\tnumber:3\n"
    "cell\tA3\ttext:p3\ncell\tD3\tnumber:103\ncell\tE3\tnumber:1010\ncell\tF3\tnumber:0\n";

class ConnectClient : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(spreadsheet_.application());
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(L"Verolan.Connect", &clsid), S_OK) << "Verolan.Connect is not registered";
    ASSERT_EQ(TextOf(clsid), resources::kConnectClass.clsid);
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, connect_.PutVoid()), S_OK);
    extensibility_ = connect_.As<IDTExtensibility2>(GuidOf(kDTExtensibility2Iid));
    ribbon_ = connect_.As<IRibbonExtensibility>(GuidOf(kRibbonExtensibilityIid));
    ASSERT_TRUE(extensibility_);
    ASSERT_TRUE(ribbon_);
    baseline_ = spreadsheet_.LiveObjects();
    application_references_ = References(spreadsheet_.application());
  }
  void TearDown() override {
    if (connected_) {
      EXPECT_EQ(extensibility_->OnDisconnection(kExtDisconnectHostShutdown, nullptr), S_OK);
    }
    // The add-in released everything of the host, the application included.
    EXPECT_EQ(spreadsheet_.LiveObjects(), baseline_);
    EXPECT_EQ(References(spreadsheet_.application()), application_references_);
    EXPECT_EQ(spreadsheet_.ForeignLocaleCalls(), 0);
  }

  HRESULT Connect(IDispatch* application) {
    SAFEARRAY* custom = SafeArrayCreateVector(VT_VARIANT, 0, 0);
    const HRESULT hr = extensibility_->OnConnection(application, kExtConnectStartup, nullptr, &custom);
    SafeArrayDestroy(custom);
    connected_ = connected_ || SUCCEEDED(hr);
    return hr;
  }
  void ConnectToStandIn() { ASSERT_EQ(Connect(spreadsheet_.application()), S_OK); }

  // Calls a member of _Connect by name as the ribbon calls a callback: the control by value,
  // or by reference as GetImage declares it.
  DispatchOutcome Press(std::string_view callback, IDispatch* control, bool by_reference = false) {
    const std::optional<DISPID> id = DispatchIdOf(connect_.Get(), callback);
    EXPECT_TRUE(id) << callback;
    if (!id) return {};
    IDispatch* held = control;
    VARIANT argument;
    VariantInit(&argument);
    if (by_reference) {
      argument.vt = VT_DISPATCH | VT_BYREF;
      argument.ppdispVal = &held;
    } else {
      argument.vt = VT_DISPATCH;
      argument.pdispVal = control;
    }
    return InvokeMember(connect_.Get(), *id, DISPATCH_METHOD, std::span<VARIANT>(&argument, 1));
  }
  DispatchOutcome Press(std::string_view callback, const wchar_t* control_id = L"hdmButton1") {
    ComPtr<IDispatch> control = Control::Make(control_id);
    DispatchOutcome outcome = Press(callback, control.Get());
    EXPECT_EQ(References(control.Get()), 1u) << callback << " kept the control";
    return outcome;
  }

  // Presses a callback that shows the settings dialog, and answers the dialog with `keys`
  // once it is up in front: Enter confirms it, as the focus opens on 计算.
  DispatchOutcome PressAnsweringTheDialog(std::string_view callback, const wchar_t* control_id,
                                          std::vector<testing_support::Step> keys = {Enter()}) {
    std::vector<testing_support::Step> steps = {
        {"the settings dialog comes up", [] {}, [this] {
           dialog_ = ShownDialog();
           return dialog_ != nullptr && GetForegroundWindow() == dialog_;
         }}};
    steps.insert(steps.end(), keys.begin(), keys.end());
    testing_support::ScriptedInput input(std::move(steps));
    input.Start([this] {
      if (dialog_ != nullptr) PostMessageW(dialog_, WM_CLOSE, 0, 0);
    });
    DispatchOutcome outcome = Press(callback, control_id);
    EXPECT_TRUE(input.finished()) << callback << ": " << input.failure();
    return outcome;
  }
  static testing_support::Step Enter() { return {"Enter", [] { testing_support::Press(VK_RETURN); }, nullptr}; }

  // The settings dialog while it is shown: this thread's visible dialog window.
  static HWND ShownDialog() {
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), &FindShownDialog, reinterpret_cast<LPARAM>(&found));
    return found;
  }
  static BOOL CALLBACK FindShownDialog(HWND window, LPARAM out) {
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (!IsWindowVisible(window) || std::wstring_view(name) != L"#32770") return TRUE;
    *reinterpret_cast<HWND*>(out) = window;
    return FALSE;
  }

  testing_support::StandInSpreadsheet spreadsheet_;
  HWND dialog_ = nullptr;
  ComPtr<IDispatch> connect_;
  ComPtr<IDTExtensibility2> extensibility_;
  ComPtr<IRibbonExtensibility> ribbon_;
  LONG baseline_ = 0;
  ULONG application_references_ = 0;
  bool connected_ = false;
};

TEST_F(ConnectClient, OffersItsDispatchInterfaceAndBothOfficeInterfacesAsOneObject) {
  ComPtr<IUnknown> from_connect = connect_.As<IUnknown>(IID_IUnknown);
  EXPECT_EQ(extensibility_.As<IUnknown>(IID_IUnknown).Get(), from_connect.Get());
  EXPECT_EQ(ribbon_.As<IUnknown>(IID_IUnknown).Get(), from_connect.Get());
  EXPECT_TRUE(ribbon_.As<IUnknown>(GuidOf(resources::kConnectClass.iid)));
  ComPtr<ISupportErrorInfo> errors = connect_.As<ISupportErrorInfo>(IID_ISupportErrorInfo);
  ASSERT_TRUE(errors);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(GuidOf(kDTExtensibility2Iid)), S_OK);
}

TEST_F(ConnectClient, ConnectsOnlyToASpreadsheetApplicationAndAgainAfterADisconnection) {
  // A worksheet of the program is an automation object, but no application.
  spreadsheet_.Load(kSurvey);
  Variant sheet = spreadsheet_.Call("ActiveSheet");
  ASSERT_TRUE(ObjectOf(sheet.get()));
  EXPECT_EQ(Connect(ObjectOf(sheet.get())), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(Connect(nullptr), DISP_E_TYPEMISMATCH);
  sheet = Variant();
  // Nothing was stored: a command has no application to work on.
  DispatchOutcome unconnected = Press("test1");
  EXPECT_EQ(unconnected.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(unconnected.description, "test1: the add-in is not connected to a spreadsheet application");

  ConnectToStandIn();
  // The connection keeps one reference to the application, and only one.
  EXPECT_EQ(References(spreadsheet_.application()), application_references_ + 1);
  EXPECT_TRUE(Press("test1").ok());
  EXPECT_EQ(References(spreadsheet_.application()), application_references_ + 1);
  ASSERT_EQ(extensibility_->OnDisconnection(kExtDisconnectUserClosed, nullptr), S_OK);
  connected_ = false;
  EXPECT_EQ(References(spreadsheet_.application()), application_references_);
  EXPECT_EQ(Press("test1").hr, DISP_E_EXCEPTION);
  EXPECT_EQ(spreadsheet_.LiveObjects(), baseline_);

  ConnectToStandIn();
  EXPECT_TRUE(PressAnsweringTheDialog("test2", L"hdmButton2").ok());
  EXPECT_EQ(extensibility_->OnAddInsUpdate(nullptr), S_OK);
  EXPECT_EQ(extensibility_->OnStartupComplete(nullptr), S_OK);
  EXPECT_EQ(extensibility_->OnBeginShutdown(nullptr), S_OK);
}

TEST_F(ConnectClient, TheConnectionEventsAnswerThroughTheirOwnDispatchToo) {
  ComPtr<IDispatch> events = extensibility_.As<IDispatch>(GuidOf(kDTExtensibility2Iid));
  ASSERT_EQ(DispatchIdOf(events.Get(), "onconnection"), std::optional<DISPID>(kOnConnectionId));
  Variant application = Variant::Object(spreadsheet_.application());
  Variant mode(host::Value(1));
  Variant add_in;
  Variant custom = Variant::Missing();
  VARIANT args[] = {application.get(), mode.get(), add_in.get(), custom.get()};
  EXPECT_TRUE(InvokeMember(extensibility_.Get(), kOnConnectionId, DISPATCH_METHOD, args).ok());
  connected_ = true;
  spreadsheet_.Load(kSurvey);
  EXPECT_TRUE(Press("test1").ok());
  // The wrong number of arguments, and a member the interface does not have.
  EXPECT_EQ(InvokeMember(extensibility_.Get(), kOnDisconnectionId, DISPATCH_METHOD, {}).hr, DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(DispatchIdOf(events.Get(), "test1"), std::nullopt);
}

TEST_F(ConnectClient, GivesTheRibbonDefinitionForEveryRibbonId) {
  const std::string expected = RibbonDefinition();
  ASSERT_FALSE(expected.empty());
  for (const wchar_t* id : {L"", L"Microsoft.Excel.Workbook", L"Microsoft.Word.Document"}) {
    SCOPED_TRACE(Narrow(id));
    Bstr ribbon_id = Bstr::Adopt(SysAllocString(id));
    Bstr xml;
    ASSERT_EQ(ribbon_->GetCustomUI(ribbon_id.Get(), xml.Put()), S_OK);
    EXPECT_EQ(xml.Utf8(), expected);

    Variant argument(host::Value(Narrow(id)));
    DispatchOutcome by_name = InvokeMember(connect_.Get(), *DispatchIdOf(connect_.Get(), "IRibbonExtensibility_GetCustomUI"),
                                           DISPATCH_METHOD, std::span<VARIANT>(&argument.get(), 1));
    ASSERT_TRUE(by_name.ok());
    EXPECT_EQ(Utf8Of(by_name.result.get().bstrVal), expected);
    DispatchOutcome office = InvokeMember(ribbon_.Get(), kGetCustomUIId, DISPATCH_METHOD, std::span<VARIANT>(&argument.get(), 1));
    ASSERT_TRUE(office.ok());
    EXPECT_EQ(Utf8Of(office.result.get().bstrVal), expected);
  }
  DispatchOutcome own = InvokeMember(connect_.Get(), *DispatchIdOf(connect_.Get(), "GetRibbonXML"), DISPATCH_METHOD, {});
  EXPECT_EQ(Utf8Of(own.result.get().bstrVal), expected);
}

TEST_F(ConnectClient, GivesBothPicturesPixelForPixelAndNoPictureForAnyOtherId) {
  struct Case {
    const wchar_t* id;
    int32_t bitmap;  // 0: no picture
  };
  const Case kCases[] = {
      {L"Button2", resources::kCubesBitmapId}, {L"Button3", resources::kGlobeBitmapId}, {L"button2", 0},
      {L"BUTTON3", 0}, {L"Button4", 0}, {L"", 0}, {L"hdmButton1", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Narrow(c.id));
    ComPtr<IDispatch> control = Control::Make(c.id);
    DispatchOutcome outcome = Press("GetImage", control.Get(), /*by_reference=*/true);
    ASSERT_EQ(outcome.hr, S_OK) << outcome.Explain();
    IDispatch* picture_object = ObjectOf(outcome.result.get());
    if (c.bitmap == 0) {
      EXPECT_EQ(picture_object, nullptr);
      continue;
    }
    ASSERT_NE(picture_object, nullptr);
    ComPtr<IPicture> picture = ComPtr<IDispatch>::Share(picture_object).As<IPicture>(IID_IPicture);
    ASSERT_TRUE(picture);
    SHORT type = 0;
    picture->get_Type(&type);
    EXPECT_EQ(type, PICTYPE_BITMAP);
    OLE_HANDLE handle = 0;
    ASSERT_EQ(picture->get_Handle(&handle), S_OK);
    DIBSECTION section{};
    ASSERT_EQ(GetObjectW(reinterpret_cast<HBITMAP>(static_cast<uintptr_t>(handle)), sizeof section, &section),
              static_cast<int>(sizeof section));
    const auto resource = resources::FindEmbedded(resources::ResourceKind::Bitmap, c.bitmap);
    ASSERT_TRUE(resource);
    EXPECT_EQ(section.dsBmih.biWidth, 64);
    EXPECT_EQ(section.dsBmih.biHeight, 64);
    EXPECT_EQ(section.dsBmih.biBitCount, 32);
    const auto* pixels = static_cast<const uint8_t*>(section.dsBm.bmBits);
    const std::span<const uint8_t> expected = resource->bytes.subspan(sizeof(BITMAPINFOHEADER));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), pixels)) << "the picture's pixels differ from the bitmap's";
    EXPECT_EQ(References(control.Get()), 1u);
  }
}

TEST_F(ConnectClient, RefusesACallbackWithoutAControl) {
  ConnectToStandIn();
  EXPECT_EQ(Press("test1", static_cast<IDispatch*>(nullptr)).exception_code, DISP_E_TYPEMISMATCH);
  EXPECT_EQ(InvokeMember(connect_.Get(), *DispatchIdOf(connect_.Get(), "test1"), DISPATCH_METHOD, {}).hr,
            DISP_E_BADPARAMCOUNT);
}

TEST_F(ConnectClient, SortsAndDrawsTheActiveSheetInPlace) {
  ConnectToStandIn();
  spreadsheet_.Load(kSurvey);
  ASSERT_TRUE(Press("test1").ok());
  const std::string sorted = spreadsheet_.Snapshot();
  EXPECT_THAT(sorted, HasSubstr("cell\tA1\ttext:p2\n"));
  EXPECT_THAT(sorted, HasSubstr("cell\tF1\tnumber:1000\tformula==IF(E1=\"\",\"\",ROUND(E1/10,0)*10)\n"));
  EXPECT_THAT(sorted, HasSubstr("cell\tA3\ttext:p3\n"));
  EXPECT_THAT(sorted, HasSubstr("cell\tA5\ttext:p1\n"));
  EXPECT_THAT(sorted, HasSubstr("selection\t$2:$2\n"));
  // Both commands keep the program from drawing while they work, and from computing while they
  // only write.
  EXPECT_EQ(spreadsheet_.ScreenUpdatingLog(), "off,on");
  EXPECT_EQ(spreadsheet_.CalculationLog(), "manual,automatic");

  ASSERT_TRUE(PressAnsweringTheDialog("test2", L"hdmButton2").ok());
  const std::string drawn = spreadsheet_.Snapshot();
  // The dialog's defaults: 200 between sections, labels 20 above, size 1.
  EXPECT_THAT(drawn, HasSubstr("cell\tK1\ttext:3,102\tformat=@\tsize=9\tcolor=6299648\n"));
  EXPECT_THAT(drawn, HasSubstr("cell\tK3\ttext:200,303\t"));
  EXPECT_THAT(drawn, HasSubstr("cell\tO3\ttext:-text j MC 400,420 1. 0 1020\t"));
  EXPECT_THAT(drawn, HasSubstr("selection\t$K$1\n"));
  EXPECT_EQ(spreadsheet_.ScreenUpdatingLog(), "off,on,off,on");
  EXPECT_EQ(spreadsheet_.CalculationLog(), "manual,automatic,manual,automatic");
}

// The drawing command with the real dialog in front of the program's window: a person tabs
// to TextBoxCol, types 150 over its text, tabs back to 计算 and presses Enter.
TEST_F(ConnectClient, TheDrawingCommandTakesWhatIsTypedIntoTheDialogOwnedByTheProgramsWindow) {
  HWND program = CreateWindowExW(0, L"STATIC", L"Stand-in spreadsheet", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                 800, 600, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(program, nullptr);
  spreadsheet_.SetHwnd(static_cast<LONG>(reinterpret_cast<intptr_t>(program)));
  ConnectToStandIn();
  spreadsheet_.Load(kSurvey);
  ASSERT_TRUE(Press("test1").ok());
  using testing_support::Press;
  DispatchOutcome outcome = PressAnsweringTheDialog(
      "test2", L"hdmButton2",
      {{"while shown",
        [&] {
          EXPECT_EQ(GetWindow(dialog_, GW_OWNER), program);
          EXPECT_FALSE(IsWindowEnabled(program)) << "the program waits while the dialog is up";
        },
        nullptr},
       {"Tab to TextBoxCol and type 150",
        [] {
          for (int i = 0; i < 3; ++i) Press(VK_TAB);
          testing_support::Type(L"150");
        },
        nullptr},
       {"back to 计算, and Enter",
        [] {
          for (int i = 0; i < 3; ++i) Press(VK_TAB, {VK_SHIFT});
          Press(VK_RETURN);
        },
        nullptr}});
  EXPECT_TRUE(outcome.ok()) << outcome.Explain();
  EXPECT_TRUE(IsWindowEnabled(program));
  EXPECT_EQ(GetActiveWindow(), program) << "the program is active again";
  // The second section's origin lies 150 to the right of the first's.
  EXPECT_THAT(spreadsheet_.Snapshot(), HasSubstr("cell\tK3\ttext:150,303\t"));
  spreadsheet_.SetHwnd(0);
  DestroyWindow(program);
}

TEST_F(ConnectClient, TheDrawingCommandCancelledInTheDialogChangesNothing) {
  ConnectToStandIn();
  spreadsheet_.Load(kSurvey);
  ASSERT_TRUE(Press("test1").ok());
  const std::string sorted = spreadsheet_.Snapshot();
  DispatchOutcome outcome = PressAnsweringTheDialog(
      "test2", L"hdmButton2", {{"Esc", [] { testing_support::Press(VK_ESCAPE); }, nullptr}});
  EXPECT_TRUE(outcome.ok()) << outcome.Explain();
  EXPECT_EQ(spreadsheet_.Snapshot(), sorted);
  // Only the sort's own switches: the cancelled drawing switched nothing.
  EXPECT_EQ(spreadsheet_.ScreenUpdatingLog(), "off,on");
}

TEST_F(ConnectClient, AFailingHostOperationEndsTheCommandWithTheSheetAsItLeftIt) {
  ConnectToStandIn();
  spreadsheet_.Load(kSurvey);
  // The column and the lower separator go in; the upper one is refused.
  spreadsheet_.Refuse("Insert", 2);
  DispatchOutcome outcome = Press("test1");
  EXPECT_EQ(outcome.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(outcome.exception_code, E_FAIL);
  EXPECT_THAT(outcome.description, StartsWith("test1: Insert $2:$2: Insert method of Range class failed (0x800A03EC"));
  const std::string sheet = spreadsheet_.Snapshot();
  EXPECT_THAT(sheet, HasSubstr("cell\tA1\ttext:p2\n"));
  EXPECT_THAT(sheet, HasSubstr("cell\tA2\ttext:p3\n"));
  EXPECT_THAT(sheet, HasSubstr("cell\tA4\ttext:p1\n"));
  EXPECT_THAT(sheet, testing::Not(HasSubstr("cell\tA3\t")));
  EXPECT_THAT(sheet, HasSubstr("selection\t$2:$2\n"));
  // What the user had comes back, also after a failure.
  EXPECT_EQ(spreadsheet_.ScreenUpdatingLog(), "off,on");
  EXPECT_EQ(spreadsheet_.CalculationLog(), "manual,automatic");
  spreadsheet_.Refuse("Insert", -1);
}

TEST_F(ConnectClient, ACommandOnASheetThatIsNoWorksheetFailsBeforeChangingAnything) {
  ConnectToStandIn();
  spreadsheet_.Load(kSurvey);
  spreadsheet_.Activate("chart");
  for (const char* callback : {"test1", "test2"}) {
    SCOPED_TRACE(callback);
    DispatchOutcome outcome = Press(callback);
    EXPECT_EQ(outcome.hr, DISP_E_EXCEPTION);
    EXPECT_THAT(outcome.description, HasSubstr("ActiveSheet: the active sheet is no worksheet"));
  }
  spreadsheet_.Activate("worksheet");
  EXPECT_EQ(spreadsheet_.Snapshot(), kSurvey);
  EXPECT_EQ(spreadsheet_.ScreenUpdatingLog(), "");
}

// The help menu through the real shell: the test prefix (and only it) opens .pdf and .html files
// and http and https addresses with open_recorder.exe, which notes what it was given and in which
// folder it started.
class HelpMenu : public ConnectClient {
 protected:
  static void SetUpTestSuite() {
    const std::wstring command = L"\"" + testing_support::ProgramFolder() + L"open_recorder.exe\" \"%1\"";
    for (const auto& [key, value] : {std::pair<std::wstring, std::wstring>{L".pdf", L"Lumbrel.TestDocument"},
                                     {L".html", L"Lumbrel.TestDocument"},
                                     {L"Lumbrel.TestDocument\\shell\\open\\command", command},
                                     {L"http\\shell\\open\\command", command},
                                     {L"https\\shell\\open\\command", command}}) {
      RegSetValueW(HKEY_CLASSES_ROOT, key.c_str(), REG_SZ, value.c_str(), static_cast<DWORD>(value.size() * 2));
    }
  }

  void SetUp() override {
    ConnectClient::SetUp();
    log_ = testing_support::ProgramFolder() + L"open.log";
    DeleteFileW(log_.c_str());
    SetEnvironmentVariableW(L"LUMBREL_OPEN_LOG", log_.c_str());
    const std::wstring library = testing_support::LibraryPath();
    folder_ = library.substr(0, library.find_last_of(L"\\/"));
    manual_ = folder_ + L"/" + Widen(addin::kManualFileName);
    // The manual's pages, as the installer puts them beside the library.
    for (std::string_view page : {addin::kHomePage, addin::kProductPage, addin::kChatGroupPage}) {
      ASSERT_TRUE(testing_support::WriteFileBytes(folder_ + L"/" + Widen(page), "<!DOCTYPE html>\n"));
    }
  }
  void TearDown() override {
    DeleteFileW(manual_.c_str());
    for (std::string_view page : {addin::kHomePage, addin::kProductPage, addin::kChatGroupPage}) {
      DeleteFileW((folder_ + L"/" + Widen(page)).c_str());
    }
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Verolan");
    ConnectClient::TearDown();
  }

  // Sets one of the user's web addresses, as the user or an administrator does.
  static void SetAddress(const wchar_t* name, const std::wstring& address) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Verolan\\Lumbrel", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(address.c_str()),
                   static_cast<DWORD>((address.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }

  // The page beside the library, as the shell hands it to its program.
  std::string Page(std::string_view page) const { return Narrow(folder_) + "\\" + std::string(page); }

  // The lines the recorder wrote, once there are `count` of them (or after 20 seconds).
  std::vector<std::string> Opened(size_t count) {
    std::vector<std::string> lines;
    for (int i = 0; i < 200; ++i) {
      lines.clear();
      const std::string log = testing_support::ReadFileBytes(log_).value_or("");
      for (size_t start = 0, end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(log.substr(start, end - start));
      }
      if (lines.size() >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return lines;
  }

  std::wstring log_;
  std::wstring folder_;
  std::wstring manual_;
};

TEST_F(HelpMenu, EachEntryOpensItsTargetInTheLibrarysFolder) {
  ASSERT_TRUE(testing_support::WriteFileBytes(manual_, "%PDF-1.4\n"));
  const std::string folder = Narrow(folder_);
  struct Case {
    const char* callback;
    std::string opened;
  };
  const Case kCases[] = {
      // The shell hands a document to its program by the document's full path; with no address
      // set, each web entry opens its page of the manual beside the library.
      {"FunGoHelp", Page(addin::kManualFileName)},
      {"FunGoWeb", Page(addin::kProductPage)},
      {"FunGoQQGroup", Page(addin::kChatGroupPage)},
      {"FunGoVexa", Page(addin::kHomePage)},
  };
  std::vector<std::string> expected;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.callback);
    // Without a connection too: the links need no workbook.
    EXPECT_TRUE(Press(c.callback, L"viewHelpFile").ok());
    expected.push_back(c.opened + "\t" + folder);
    EXPECT_EQ(Opened(expected.size()), expected);
  }
}

TEST_F(HelpMenu, AMissingManualOpensNothingAndReportsNothing) {
  EXPECT_TRUE(Press("FunGoHelp", L"viewHelpFile").ok());
  EXPECT_TRUE(Press("FunGoVexa", L"viewHelpWeb").ok());
  // The home page opens; the manual did not, and nothing said so.
  EXPECT_EQ(Opened(1), std::vector<std::string>{Page(addin::kHomePage) + "\t" + Narrow(folder_)});
}

TEST_F(HelpMenu, TheUsersAddressesAreReadAtEveryClickAndOnlyWebAddressesOpen) {
  const std::string folder = Narrow(folder_);
  std::vector<std::string> expected;
  // One click, then the lines the recorder has written (the shell starts it on its own).
  auto click = [&](const char* callback, const wchar_t* control, std::optional<std::string> opens) {
    SCOPED_TRACE(callback);
    EXPECT_TRUE(Press(callback, control).ok());
    if (opens) expected.push_back(*opens + "\t" + folder);
    EXPECT_EQ(Opened(expected.size()), expected);
  };
  SetAddress(L"ProductPageUrl", L"https://例子.example/教程?v=1.1");
  SetAddress(L"HomePageUrl", L"http://intranet.example/lumbrel/");
  click("FunGoWeb", L"viewHelpVidio", "https://例子.example/教程?v=1.1");
  click("FunGoVexa", L"viewHelpWeb", "http://intranet.example/lumbrel/");
  // Changed while the library is loaded: the next click takes the new address.
  SetAddress(L"ProductPageUrl", L"https://updates.example/");
  click("FunGoWeb", L"viewHelpUpdata", "https://updates.example/");
  // No web address: nothing is opened and nothing reported; one set empty opens its page.
  SetAddress(L"ChatGroupPageUrl", L"C:\\Windows\\System32\\calc.exe");
  click("FunGoQQGroup", L"viewHelpQQgroup", std::nullopt);
  SetAddress(L"HomePageUrl", L"");
  click("FunGoVexa", L"viewHelpWeb", Page(addin::kHomePage));
}

// Both buttons on each survey of LUMBREL_PARITY_DIR, with the sheet after each written out.
TEST_F(ConnectClient, PressesBothButtonsOnEverySurveyOfTheParityFolder) {
  wchar_t buffer[32768] = {};
  const DWORD length = GetEnvironmentVariableW(L"LUMBREL_PARITY_DIR", buffer, 32768);
  ASSERT_GT(length, 0u) << "LUMBREL_PARITY_DIR names no folder";
  const std::wstring folder = std::wstring(buffer, length) + L"\\";
  ConnectToStandIn();
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((folder + L"*.input.snapshot").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE) << "no surveys in " << Narrow(folder);
  int surveys = 0;
  do {
    const std::wstring name = found.cFileName;
    const std::wstring stem = name.substr(0, name.size() - std::wstring(L".input.snapshot").size());
    SCOPED_TRACE(Narrow(stem));
    const std::optional<std::string> input = testing_support::ReadFileBytes(folder + name);
    ASSERT_TRUE(input);
    spreadsheet_.Load(*input);
    DispatchOutcome sorted = Press("test1", L"hdmButton1");
    EXPECT_TRUE(sorted.ok()) << sorted.Explain();
    EXPECT_TRUE(testing_support::WriteFileBytes(folder + stem + L".sorted.windows.snapshot", spreadsheet_.Snapshot()));
    DispatchOutcome drawn = PressAnsweringTheDialog("test2", L"hdmButton2");
    EXPECT_TRUE(drawn.ok()) << drawn.Explain();
    EXPECT_TRUE(testing_support::WriteFileBytes(folder + stem + L".drawn.windows.snapshot", spreadsheet_.Snapshot()));
    EXPECT_EQ(spreadsheet_.LiveObjects(), baseline_);
    ++surveys;
  } while (FindNextFileW(search, &found));
  FindClose(search);
  EXPECT_GT(surveys, 0);
}

}  // namespace
}  // namespace lumbrel::win32
