#include "addin/connect.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "addin/test_support.h"
#include "workbook/memory_workbook.h"
#include "testbed/workbook_fixtures.h"
#include "sections/draw_data.h"
#include "sections/initial_sort.h"

namespace lumbrel::addin {
namespace {

using fixtures::ConnectFixture;
using fixtures::CountingResources;
using fixtures::RawList;
using fixtures::RecordingShell;
using fixtures::Snapshot;
using fixtures::SortedList;
using host::Value;

class NotAnApplication : public HostObject {
 public:
  host::Application* SpreadsheetApplication() override { return nullptr; }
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
  EXPECT_EQ(f.connect.test1(sort).failure, host::CallFailure::Failed);

  // A second connection, through another Connect of the same library, sets it again.
  auto other_book = SortedList();
  workbook::MemoryApplication other_app(*other_book);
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
  host::CallResult r = f.connect.OnConnection(&word, ConnectMode::Startup, nullptr, {});
  EXPECT_EQ(r.failure, host::CallFailure::TypeMismatch);
  EXPECT_EQ(f.module.application(), nullptr);
  EXPECT_EQ(f.connect.OnConnection(nullptr, ConnectMode::Startup, nullptr, {}).failure, host::CallFailure::TypeMismatch);

  // Nor does a failed connection replace the application already kept.
  f.Connected();
  EXPECT_EQ(f.connect.OnConnection(&word, ConnectMode::Startup, nullptr, {}).failure, host::CallFailure::TypeMismatch);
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
  EXPECT_EQ(call.result.failure, host::CallFailure::Failed);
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

TEST(RibbonCallbacks, ReturnACommandsFailureAsTheirResultAndKeepWhatWasWritten) {
  {
    // A station that is a word: the sort runs, the walk meets the error value and fails.
    ConnectFixture f(testbed::WorkbookFromRows({{"p1", "", "", 100, "station", 1}, {"p2", "", "", 101, 1000, 2}}));
    f.Connected();
    host::CallResult r = f.connect.test1(NamedControl("hdmButton1"));
    EXPECT_EQ(r.failure, host::CallFailure::Failed);
    EXPECT_NE(r.message.English().find("test1"), std::string::npos);
    // The inserted column and its formulas stay.
    EXPECT_TRUE(f.book->Sheet(0).GetCell({1, 6}).formula.has_value());
  }
  {
    // The active sheet is no worksheet.
    ConnectFixture f;
    f.book->AddSheet("Chart1", workbook::MemorySheet::Kind::Other);
    f.book->SetActiveSheetIndex(1);
    f.Connected();
    EXPECT_EQ(f.connect.test1(NamedControl("hdmButton1")).failure, host::CallFailure::Failed);
    EXPECT_EQ(f.connect.test2(NamedControl("hdmButton2")).failure, host::CallFailure::Failed);
  }
  {
    // Nobody to answer the settings dialog.
    ConnectFixture f;
    f.Connected();
    f.module.SetDialogUser(nullptr);
    host::CallResult r = f.connect.test2(NamedControl("hdmButton2"));
    EXPECT_EQ(r.failure, host::CallFailure::Failed);
    EXPECT_NE(r.message.English().find("settings dialog"), std::string::npos);
  }
  {
    // The library's folder cannot be found: the link callback fails, nothing is opened.
    RecordingShell shell;
    CountingResources resources;
    AddinModule module(resources, shell, []() -> std::string { throw std::runtime_error("folder unknown"); },
                       fixtures::FixedLinks(fixtures::TestLinks()));
    Connect connect(module);
    host::CallResult r = connect.FunGoHelp(NamedControl("viewHelpFile"));
    EXPECT_EQ(r.failure, host::CallFailure::Failed);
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
    host::CallFailure status;
  };
  const Bad bad[] = {
      {"test3", {with_control}, host::CallFailure::UnknownName},
      {"", {}, host::CallFailure::UnknownName},
      {"OnConnection", {}, host::CallFailure::UnknownName},  // an event, not a member of _Connect
      {"FunGoVexa", {}, host::CallFailure::BadParamCount},
      {"FunGoVexa", {with_control, with_control}, host::CallFailure::BadParamCount},
      {"GetRibbonXML", {text}, host::CallFailure::BadParamCount},
      {"FunGoVexa", {text}, host::CallFailure::TypeMismatch},
      {"test1", {null_control}, host::CallFailure::TypeMismatch},
      {"GetImage", {Argument()}, host::CallFailure::TypeMismatch},
      {"IRibbonExtensibility_GetCustomUI", {with_control}, host::CallFailure::TypeMismatch},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(std::string(b.name));
    EXPECT_EQ(f.connect.Invoke(b.name, b.args).result.failure, b.status);
  }
  EXPECT_EQ(f.shell.requests.size(), 1u);  // none of the bad calls ran its member
}

}  // namespace
}  // namespace lumbrel::addin
