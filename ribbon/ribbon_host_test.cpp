// The ribbon as the spreadsheet program presses it: each control of the definition the add-in
// hands over runs its callback by name, on a connected add-in.
#include "ribbon/ribbon_host.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "addin/test_support.h"
#include "sections/draw_data.h"
#include "sections/initial_sort.h"

namespace lumbrel::ribbon {
namespace {

using addin::fixtures::ConnectFixture;
using addin::fixtures::RawList;
using addin::fixtures::Snapshot;
using addin::fixtures::SortedList;
namespace fixtures = addin::fixtures;

// What pressing each control of the ribbon does: the link it opens, or nothing.
struct PressCase {
  std::string_view control;
  PressOutcome::Kind kind;
  std::string_view callback;
  std::optional<std::string> opens;
};

TEST(RibbonRouting, EachControlRunsItsCallbackAndTheHelpButtonDoesNothing) {
  const addin::LinkSettings s = fixtures::TestLinks();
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
    EXPECT_TRUE(out.result.ok()) << out.result.message.English();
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
  ASSERT_TRUE(out.result.ok()) << out.result.message.English();

  auto expected = RawList();
  workbook::MemoryApplication direct(*expected);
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
  ASSERT_TRUE(out.result.ok()) << out.result.message.English();
  EXPECT_EQ(shown, 1);
  EXPECT_FALSE(f.module.settings().Cancelled);
  EXPECT_EQ(f.module.settings().ColSpacing, 200);

  auto expected = SortedList();
  workbook::MemoryApplication direct(*expected);
  survey::DrawingSettings settings;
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
  EXPECT_TRUE(f.connect.test2(addin::NamedControl("hdmButton2")).ok());
  EXPECT_EQ(Snapshot(f.sheet()), before);
}

}  // namespace
}  // namespace lumbrel::ribbon
