#include "addin/connect.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "addin/ribbon_host.h"
#include "addin/test_support.h"
#include "host/memory_workbook.h"
#include "host/workbook_fixtures.h"
#include "sections/draw_data.h"
#include "sections/initial_sort.h"

namespace lumbrel::addin {
namespace {

using fixtures::CountingResources;
using fixtures::RecordingShell;
using host::Value;

// A raw point list: id, -, -, elevation, station, offset (before the initial sort).
std::unique_ptr<host::MemoryWorkbook> RawList() {
  return host::WorkbookFromRows({
      {"p1", "", "", 100.5, 1004, -5},
      {"p4", "", "", 102.25, 1012, -3},
      {"p2", "", "", 101, 998, 0},
      {"p5", "", "", 103.75, 1010, 3},
      {"p3", "", "", 100, 1001, 4.5},
  });
}

// The same points after the initial sort, as the drawing command expects them.
std::unique_ptr<host::MemoryWorkbook> SortedList() {
  return host::WorkbookFromRows({
      {"p1", "", "", 100.5, 1000, 1000, -5},
      {"p2", "", "", 101, 1000, 1000, 0},
      {"p3", "", "", 100, 1000, 1000, 4.5},
      {"", "", "", "", "", "", ""},
      {"p4", "", "", 102.25, 1010, 1010, -3},
      {"p5", "", "", 103.75, 1010, 1010, 3},
  });
}

// Every cell of A1:P12 as text and formula, to compare two sheets.
std::vector<std::string> Snapshot(host::MemorySheet& sheet) {
  std::vector<std::string> cells;
  for (int32_t row = 1; row <= 12; ++row) {
    for (int32_t col = 1; col <= 16; ++col) {
      host::CellContent c = sheet.GetCell({row, col});
      cells.push_back(sheet.GetCellText({row, col}) + "|" + c.formula.value_or(""));
    }
  }
  return cells;
}

class NotAnApplication : public HostObject {
 public:
  host::Application* SpreadsheetApplication() override { return nullptr; }
};

struct ConnectFixture {
  RecordingShell shell;
  CountingResources resources;
  AddinModule module{resources, shell, fixtures::FixedFolder(), fixtures::FixedLinks(fixtures::TestLinks())};
  Connect connect{module};
  std::unique_ptr<host::MemoryWorkbook> book;
  host::MemoryApplication app{*book};
  ApplicationObject app_object{app};
  fixtures::ScriptedUser ok_user{[](dialogs::FormSet& form) { form.ClickOK(); }};

  explicit ConnectFixture(std::unique_ptr<host::MemoryWorkbook> workbook = RawList()) : book(std::move(workbook)) {
    module.SetDialogUser(&ok_user);
  }
  void Connected() { ASSERT_TRUE(connect.OnConnection(&app_object, ConnectMode::Startup, nullptr, {}).ok()); }
  host::MemorySheet& sheet() { return book->Sheet(0); }
};

TEST(Connection, KeepsTheApplicationUntilDisconnectionAndTakesItAgainOnReconnection) {
  ConnectFixture f;
  EXPECT_EQ(f.module.application(), nullptr);
  EXPECT_TRUE(f.connect.OnConnection(&f.app_object, ConnectMode::AfterStartup, nullptr, {}).ok());
  EXPECT_EQ(f.module.application(), &f.app);

  // The other three events change nothing.
  EXPECT_TRUE(f.connect.OnAddInsUpdate({}).ok());
  EXPECT_TRUE(f.connect.OnStartupComplete({}).ok());
  EXPECT_TRUE(f.connect.OnBeginShutdown({}).ok());
  EXPECT_EQ(f.module.application(), &f.app);

  EXPECT_TRUE(f.connect.OnDisconnection(DisconnectMode::UserClosed, {}).ok());
  EXPECT_EQ(f.module.application(), nullptr);
  NamedControl sort("hdmButton1");
  EXPECT_EQ(f.connect.test1(sort).status, CallStatus::Failed);

  // A second connection, through another Connect of the same library, sets it again.
  auto other_book = SortedList();
  host::MemoryApplication other_app(*other_book);
  ApplicationObject other(other_app);
  Connect second(f.module);
  EXPECT_TRUE(second.OnConnection(&other, ConnectMode::Startup, nullptr, {}).ok());
  EXPECT_EQ(f.module.application(), &other_app);
  second.OnDisconnection(DisconnectMode::HostShutdown, {});
  EXPECT_EQ(f.module.application(), nullptr);
}

TEST(Connection, FailsWithATypeMismatchForAnObjectThatIsNoSpreadsheetApplicationAndStoresNothing) {
  ConnectFixture f;
  NotAnApplication word;
  CallResult r = f.connect.OnConnection(&word, ConnectMode::Startup, nullptr, {});
  EXPECT_EQ(r.status, CallStatus::TypeMismatch);
  EXPECT_EQ(f.module.application(), nullptr);
  EXPECT_EQ(f.connect.OnConnection(nullptr, ConnectMode::Startup, nullptr, {}).status, CallStatus::TypeMismatch);

  // Nor does a failed connection replace the application already kept.
  f.Connected();
  EXPECT_EQ(f.connect.OnConnection(&word, ConnectMode::Startup, nullptr, {}).status, CallStatus::TypeMismatch);
  EXPECT_EQ(f.module.application(), &f.app);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(RibbonDefinition, IsTheSameForEveryRibbonIdAndIsReadFromTheResourceOnEveryCall) {
  ConnectFixture f;
  const std::string file = ReadFile("../resources/ribbon.xml");
  ASSERT_FALSE(file.empty());
  for (std::string_view id : {"", "Microsoft.Excel.Workbook", "Microsoft.Word.Document", "anything"}) {
    SCOPED_TRACE(std::string(id));
    EXPECT_EQ(f.connect.IRibbonExtensibility_GetCustomUI(id), file);
  }
  EXPECT_EQ(f.connect.GetRibbonXML(), file);
  EXPECT_EQ(f.resources.string_reads, 5);

  // Nothing is cached: a changed resource shows at the next call.
  f.resources.strings[101] = "<customUI/>";
  EXPECT_EQ(f.connect.IRibbonExtensibility_GetCustomUI("x"), "<customUI/>");
}

TEST(RibbonDefinition, MissingStringResourceFailsTheCallByName) {
  struct NoResources : ResourceTable {
    std::string String(int32_t) const override { throw ResourceError(base::Message::Verbatim("no string")); }
    std::vector<uint8_t> Bitmap(int32_t) const override { throw ResourceError(base::Message::Verbatim("no bitmap")); }
  } none;
  RecordingShell shell;
  AddinModule module(none, shell, fixtures::FixedFolder(), fixtures::FixedLinks(fixtures::TestLinks()));
  Connect connect(module);
  const Argument id = std::string("");
  Invocation call = connect.Invoke("IRibbonExtensibility_GetCustomUI", std::span(&id, 1));
  EXPECT_EQ(call.result.status, CallStatus::Failed);
  EXPECT_NE(call.result.message.English().find("no string"), std::string::npos);
}

struct ImageCase {
  std::string_view id;
  std::optional<int32_t> bitmap;
};

TEST(GetImage, ServesBitmap101ForButton2And102ForButton3AndNoPictureForAnyOtherId) {
  ConnectFixture f;
  EmbeddedResourceTable embedded;
  const ImageCase cases[] = {
      {"Button2", 101}, {"Button3", 102},      {"button2", std::nullopt}, {"BUTTON3", std::nullopt},
      {"Button1", std::nullopt}, {"Button2 ", std::nullopt}, {"", std::nullopt}, {"hdmButton1", std::nullopt},
  };
  for (const ImageCase& c : cases) {
    SCOPED_TRACE(std::string(c.id));
    NamedControl control{std::string(c.id)};
    std::optional<Picture> picture = f.connect.GetImage(control);
    if (!c.bitmap) {
      EXPECT_FALSE(picture.has_value());
      continue;
    }
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->dib, embedded.Bitmap(*c.bitmap));
    EXPECT_EQ(picture->dib.size(), 16424u);
  }
  // Called by name, an unknown id is a success with no picture, not an error.
  NamedControl other("viewHelpFile");
  const Argument argument = static_cast<const RibbonControl*>(&other);
  Invocation call = f.connect.Invoke("GetImage", std::span(&argument, 1));
  EXPECT_TRUE(call.result.ok());
  EXPECT_EQ(std::get<std::optional<Picture>>(call.value), std::nullopt);
}

// What pressing each control of the ribbon does: the link it opens, or nothing.
struct PressCase {
  std::string_view control;
  PressOutcome::Kind kind;
  std::string_view callback;
  std::optional<std::string> opens;
};

TEST(RibbonRouting, EachControlRunsItsCallbackAndTheHelpButtonDoesNothing) {
  const LinkSettings s = fixtures::TestLinks();
  const std::string manual = fixtures::kFolder + "/使用说明书.pdf";
  const PressCase cases[] = {
      {"viewHelpFile", PressOutcome::Kind::Called, "FunGoHelp", manual},
      {"viewHelpVidio", PressOutcome::Kind::Called, "FunGoWeb", s.ProductPageUrl},
      {"viewHelpQQgroup", PressOutcome::Kind::Called, "FunGoQQGroup", s.ChatGroupPageUrl},
      {"viewHelpWeb", PressOutcome::Kind::Called, "FunGoVexa", s.HomePageUrl},
      {"viewHelpUpdata", PressOutcome::Kind::Called, "FunGoWeb", s.ProductPageUrl},
      {"AboatHelp", PressOutcome::Kind::NoAction, "", std::nullopt},
      {"help", PressOutcome::Kind::NoAction, "", std::nullopt},
      {"menuhelp", PressOutcome::Kind::NoAction, "", std::nullopt},
      {"Tavelo", PressOutcome::Kind::NoAction, "", std::nullopt},
      {"aboathelp", PressOutcome::Kind::NoControl, "", std::nullopt},
      {"", PressOutcome::Kind::NoControl, "", std::nullopt},
  };
  for (const PressCase& c : cases) {
    SCOPED_TRACE(std::string(c.control));
    ConnectFixture f;
    f.Connected();
    const std::vector<std::string> before = Snapshot(f.sheet());
    PressOutcome out = PressControl(f.connect, f.connect.GetRibbonXML(), c.control);
    EXPECT_EQ(out.kind, c.kind);
    EXPECT_EQ(out.callback, c.callback);
    EXPECT_TRUE(out.result.ok()) << out.result.message;
    if (c.opens) {
      ASSERT_EQ(f.shell.requests.size(), 1u);
      EXPECT_EQ(f.shell.requests[0].file, *c.opens);
      // The dialog was loaded for its window but not shown.
      EXPECT_EQ(f.module.form().state(), dialogs::FormSet::State::Hidden);
    } else {
      EXPECT_TRUE(f.shell.requests.empty());
      EXPECT_EQ(f.module.form().state(), dialogs::FormSet::State::NotLoaded);
    }
    EXPECT_EQ(Snapshot(f.sheet()), before);  // links touch no cell
  }
}

TEST(RibbonRouting, TheSortButtonRunsTheInitialSortOnTheActiveSheet) {
  ConnectFixture f;
  f.Connected();
  PressOutcome out = PressControl(f.connect, f.connect.GetRibbonXML(), "hdmButton1");
  EXPECT_EQ(out.callback, "test1");
  ASSERT_TRUE(out.result.ok()) << out.result.message;

  auto expected = RawList();
  host::MemoryApplication direct(*expected);
  sections::InitialSort(direct);
  EXPECT_EQ(Snapshot(f.sheet()), Snapshot(expected->Sheet(0)));
  EXPECT_TRUE(f.shell.requests.empty());
}

TEST(RibbonRouting, TheDrawButtonShowsTheDialogAndRunsTheDrawingCommand) {
  ConnectFixture f(SortedList());
  f.Connected();
  int shown = 0;
  fixtures::ScriptedUser user([&](dialogs::FormSet& form) {
    ++shown;
    form.ClickOK();
  });
  f.module.SetDialogUser(&user);

  PressOutcome out = PressControl(f.connect, f.connect.GetRibbonXML(), "hdmButton2");
  EXPECT_EQ(out.callback, "test2");
  ASSERT_TRUE(out.result.ok()) << out.result.message;
  EXPECT_EQ(shown, 1);
  EXPECT_FALSE(f.module.settings().Cancelled);
  EXPECT_EQ(f.module.settings().ColSpacing, 200);

  auto expected = SortedList();
  host::MemoryApplication direct(*expected);
  host::DrawingSettings settings;
  dialogs::FormSet form(settings);
  dialogs::FormSetDialog dialog(form, f.ok_user);
  sections::DrawData(direct, dialog, settings);
  EXPECT_EQ(Snapshot(f.book->Sheet(0)), Snapshot(expected->Sheet(0)));
  EXPECT_EQ(f.book->Sheet(0).GetCellText({1, 11}), "-5,100.5");  // K1
}

TEST(RibbonRouting, ACancelledDialogEndsTheDrawingCommandWithNothingChanged) {
  ConnectFixture f;
  f.Connected();
  fixtures::ScriptedUser cancel([](dialogs::FormSet& form) { form.ClickCancel(); });
  f.module.SetDialogUser(&cancel);
  const std::vector<std::string> before = Snapshot(f.sheet());
  EXPECT_TRUE(f.connect.test2(NamedControl("hdmButton2")).ok());
  EXPECT_EQ(Snapshot(f.sheet()), before);
}

TEST(RibbonCallbacks, ReturnACommandsFailureAsTheirResultAndKeepWhatWasWritten) {
  {
    // A station that is a word: the sort runs, the walk meets the error value and fails.
    ConnectFixture f(host::WorkbookFromRows({{"p1", "", "", 100, "station", 1}, {"p2", "", "", 101, 1000, 2}}));
    f.Connected();
    CallResult r = f.connect.test1(NamedControl("hdmButton1"));
    EXPECT_EQ(r.status, CallStatus::Failed);
    EXPECT_NE(r.message.English().find("test1"), std::string::npos);
    // The inserted column and its formulas stay.
    EXPECT_TRUE(f.book->Sheet(0).GetCell({1, 6}).formula.has_value());
  }
  {
    // The active sheet is no worksheet.
    ConnectFixture f;
    f.book->AddSheet("Chart1", host::MemorySheet::Kind::Other);
    f.book->SetActiveSheetIndex(1);
    f.Connected();
    EXPECT_EQ(f.connect.test1(NamedControl("hdmButton1")).status, CallStatus::Failed);
    EXPECT_EQ(f.connect.test2(NamedControl("hdmButton2")).status, CallStatus::Failed);
  }
  {
    // Nobody to answer the settings dialog.
    ConnectFixture f;
    f.Connected();
    f.module.SetDialogUser(nullptr);
    CallResult r = f.connect.test2(NamedControl("hdmButton2"));
    EXPECT_EQ(r.status, CallStatus::Failed);
    EXPECT_NE(r.message.English().find("settings dialog"), std::string::npos);
  }
  {
    // The library's folder cannot be found: the link callback fails, nothing is opened.
    RecordingShell shell;
    CountingResources resources;
    AddinModule module(resources, shell, []() -> std::string { throw std::runtime_error("folder unknown"); },
                       fixtures::FixedLinks(fixtures::TestLinks()));
    Connect connect(module);
    CallResult r = connect.FunGoHelp(NamedControl("viewHelpFile"));
    EXPECT_EQ(r.status, CallStatus::Failed);
    EXPECT_NE(r.message.English().find("folder unknown"), std::string::npos);
    EXPECT_TRUE(shell.requests.empty());
  }
}

TEST(ConnectMembers, AreTheTypeLibrarysMembersInInterfaceOrderWithItsDispatchIds) {
  const char* source = std::getenv("LUMBREL_SOURCE_DIR");
  std::string idl = ReadFile(std::string(source ? source : "..") + "/resources/lumbrel.idl");
  size_t begin = idl.find("interface _Connect : IDispatch");
  ASSERT_NE(begin, std::string::npos);
  std::string body = idl.substr(begin, idl.find("};", begin) - begin);
  std::regex member(R"(\[id\((0x[0-9a-fA-F]+)\)\] HRESULT (\w+)\()");
  std::vector<std::pair<int32_t, std::string>> in_idl;
  for (auto it = std::sregex_iterator(body.begin(), body.end(), member); it != std::sregex_iterator(); ++it) {
    in_idl.emplace_back(static_cast<int32_t>(std::stoul((*it)[1], nullptr, 16)), (*it)[2]);
  }
  std::vector<std::pair<int32_t, std::string>> in_table;
  for (const ConnectMember& m : ConnectMembers()) in_table.emplace_back(m.dispatch_id, std::string(m.name));
  EXPECT_EQ(in_table, in_idl);
  ASSERT_EQ(in_table.size(), 9u);
  EXPECT_EQ(in_table[0].second, "IRibbonExtensibility_GetCustomUI");
  EXPECT_EQ(in_table[8].second, "FunGoQQGroup");
}

TEST(InvokeByName, MatchesNamesWithoutRegardToCaseAndChecksTheArguments) {
  ConnectFixture f;
  f.Connected();
  NamedControl control("viewHelpWeb");
  const Argument with_control = static_cast<const RibbonControl*>(&control);
  const Argument text = std::string("Microsoft.Excel.Workbook");
  const Argument null_control = static_cast<const RibbonControl*>(nullptr);

  EXPECT_TRUE(f.connect.Invoke("funGOvexa", std::span(&with_control, 1)).result.ok());
  EXPECT_EQ(f.shell.requests.size(), 1u);

  Invocation ui = f.connect.Invoke("IRibbonExtensibility_GetCustomUI", std::span(&text, 1));
  ASSERT_TRUE(ui.result.ok());
  EXPECT_EQ(std::get<std::string>(ui.value), f.connect.GetRibbonXML());
  EXPECT_TRUE(f.connect.Invoke("getribbonxml", {}).result.ok());

  struct Bad {
    std::string_view name;
    std::vector<Argument> args;
    CallStatus status;
  };
  const Bad bad[] = {
      {"test3", {with_control}, CallStatus::UnknownName},
      {"", {}, CallStatus::UnknownName},
      {"OnConnection", {}, CallStatus::UnknownName},  // an event, not a member of _Connect
      {"FunGoVexa", {}, CallStatus::BadParamCount},
      {"FunGoVexa", {with_control, with_control}, CallStatus::BadParamCount},
      {"GetRibbonXML", {text}, CallStatus::BadParamCount},
      {"FunGoVexa", {text}, CallStatus::TypeMismatch},
      {"test1", {null_control}, CallStatus::TypeMismatch},
      {"GetImage", {Argument()}, CallStatus::TypeMismatch},
      {"IRibbonExtensibility_GetCustomUI", {with_control}, CallStatus::TypeMismatch},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(std::string(b.name));
    EXPECT_EQ(f.connect.Invoke(b.name, b.args).result.status, b.status);
  }
  EXPECT_EQ(f.shell.requests.size(), 1u);  // none of the bad calls ran its member
}

}  // namespace
}  // namespace lumbrel::addin
