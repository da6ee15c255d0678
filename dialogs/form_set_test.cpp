#include "dialogs/form_set.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace lumbrel::dialogs {
namespace {

using State = FormSet::State;

// A scripted user: runs its steps against the shown dialog, then returns.
class ScriptedUser : public DialogUser {
 public:
  explicit ScriptedUser(std::function<void(FormSet&)> script) : script_(std::move(script)) {}
  void Interact(FormSet& form) override {
    // Counted before the script runs, so a showing whose script throws is counted too.
    ++showings;
    script_(form);
  }
  int showings = 0;

 private:
  std::function<void(FormSet&)> script_;
};

class RecordingLinks : public LinkHandler {
 public:
  void OnLabelClick(int16_t index) override { clicks.push_back(index); }
  std::vector<int16_t> clicks;
};

// Runs parallel to kInitialTexts and to the typed lists below: position i means the same box in
// each. Text5 is included because its text is kept or reset like the others, although OK does not
// store it.
constexpr std::string_view kBoxes[] = {"TextBoxCol", "TextBoxRow", "TextBoxZHX",
                                       "TextBoxZHY", "TextBoxZHsize", "Text5"};
const std::vector<std::string> kInitialTexts = {"200", "200", "0", "20", "1", "MC"};

std::vector<std::string> Texts(const FormSet& form) {
  std::vector<std::string> texts;
  // TextOf also answers for a dialog that is not loaded, so this helper works in any state.
  for (auto box : kBoxes) texts.push_back(form.TextOf(box));
  return texts;
}

// The settings with every field set to a value no dialog path produces, so that a stored field
// shows.
survey::DrawingSettings Untouched() {
  survey::DrawingSettings s;
  s.ColSpacing = s.RowSpacing = s.LabelOffsetX = s.LabelOffsetY = -99;
  s.LabelSize = -99;
  s.Cancelled = false;
  return s;
}

TEST(FormSet, ConfirmingTheInitialTextsFillsTheSettings) {
  survey::DrawingSettings settings = Untouched();
  FormSet form(settings);
  ScriptedUser user([](FormSet& f) {
    EXPECT_TRUE(f.Find("CommandOK") == f.Focused());
    f.ClickOK();
  });
  form.ShowModal(user);
  EXPECT_EQ(form.state(), State::Hidden);
  EXPECT_EQ(settings.ColSpacing, 200);
  EXPECT_EQ(settings.RowSpacing, 200);
  EXPECT_EQ(settings.LabelOffsetX, 0);
  EXPECT_EQ(settings.LabelOffsetY, 20);
  EXPECT_EQ(settings.LabelSize, 1.0);
  EXPECT_FALSE(settings.Cancelled);
  EXPECT_FALSE(form.LastFailedBox());
}

// Each way out of a showing, and what the next showing starts from.
TEST(FormSet, ConfirmKeepsTheTypedTextsAndCancelOrCloseBringsTheInitialOnesBack) {
  struct Case {
    const char* name;
    std::function<void(FormSet&)> leave;
    State after;
    bool cancelled;
    bool texts_kept;
  };
  const Case kCases[] = {
      {"OK", [](FormSet& f) { f.ClickOK(); }, State::Hidden, false, true},
      {"Cancel", [](FormSet& f) { f.ClickCancel(); }, State::NotLoaded, true, false},
      {"close button", [](FormSet& f) { f.Close(); }, State::NotLoaded, true, false},
      {"user returns with the dialog shown", [](FormSet&) {}, State::NotLoaded, true, false},
  };
  const std::vector<std::string> typed = {"150", "-40", "3", "25", "2.5", "TL"};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    survey::DrawingSettings settings;
    FormSet form(settings);
    ScriptedUser first([&](FormSet& f) {
      for (size_t i = 0; i < typed.size(); ++i) f.TypeInto(kBoxes[i], typed[i]);
      c.leave(f);
    });
    form.ShowModal(first);
    EXPECT_EQ(form.state(), c.after);
    EXPECT_EQ(settings.Cancelled, c.cancelled);

    std::vector<std::string> seen;
    ScriptedUser second([&](FormSet& f) {
      EXPECT_TRUE(settings.Cancelled);  // the first paint
      seen = Texts(f);
      f.ClickCancel();
    });
    form.ShowModal(second);
    EXPECT_EQ(seen, c.texts_kept ? typed : kInitialTexts);
    EXPECT_TRUE(settings.Cancelled);
  }
}

TEST(FormSet, CancelKeepsTheValuesOfTheLastConfirmation) {
  survey::DrawingSettings settings;
  FormSet form(settings);
  ScriptedUser confirm([](FormSet& f) {
    f.TypeInto("TextBoxCol", "150");
    f.ClickOK();
  });
  form.ShowModal(confirm);
  ScriptedUser cancel([](FormSet& f) {
    f.TypeInto("TextBoxCol", "999");
    f.TypeInto("TextBoxZHsize", "7");
    f.ClickCancel();
  });
  form.ShowModal(cancel);
  EXPECT_TRUE(settings.Cancelled);
  EXPECT_EQ(settings.ColSpacing, 150);
  EXPECT_EQ(settings.LabelSize, 1.0);
}

TEST(FormSet, OkFailingOnTheSecondBoxChangesOnlyColSpacingAndStaysOpen) {
  survey::DrawingSettings settings = Untouched();
  FormSet form(settings);
  ScriptedUser user([&](FormSet& f) {
    f.TypeInto("TextBoxCol", "12.5");
    f.TypeInto("TextBoxRow", "3000000000");
    f.ClickOK();
    EXPECT_EQ(f.state(), State::Shown);
    EXPECT_TRUE(settings.Cancelled);
    EXPECT_EQ(settings.ColSpacing, 12);
    EXPECT_EQ(settings.RowSpacing, -99);
    EXPECT_EQ(settings.LabelOffsetX, -99);
    EXPECT_EQ(settings.LabelOffsetY, -99);
    EXPECT_EQ(settings.LabelSize, -99);
    ASSERT_TRUE(f.LastFailure());
    EXPECT_EQ(f.LastFailure()->box, "TextBoxRow");
    EXPECT_EQ(f.LastFailure()->text, "3000000000");
    EXPECT_EQ(f.LastFailedBox(), "TextBoxRow");
    EXPECT_EQ(f.TextOf("TextBoxRow"), "3000000000");  // the text stays for the user to correct

    // Corrected, the next click runs to its end.
    f.TypeInto("TextBoxRow", "13.5");
    f.ClickOK();
  });
  form.ShowModal(user);
  EXPECT_EQ(form.state(), State::Hidden);
  EXPECT_FALSE(form.LastFailedBox());
  EXPECT_EQ(settings.ColSpacing, 12);
  EXPECT_EQ(settings.RowSpacing, 14);
  EXPECT_FALSE(settings.Cancelled);
}

TEST(FormSet, EachBoxFillsItsOwnFieldAndLabelSizeKeepsItsFraction) {
  survey::DrawingSettings settings;
  FormSet form(settings);
  ScriptedUser user([](FormSet& f) {
    f.TypeInto("TextBoxCol", "1e3");
    f.TypeInto("TextBoxRow", "&H10");
    f.TypeInto("TextBoxZHX", "-2.5");
    f.TypeInto("TextBoxZHY", "200mm");
    f.TypeInto("TextBoxZHsize", "12.5");
    f.ClickOK();
  });
  form.ShowModal(user);
  EXPECT_EQ(settings.ColSpacing, 1000);
  EXPECT_EQ(settings.RowSpacing, 16);
  EXPECT_EQ(settings.LabelOffsetX, -2);
  EXPECT_EQ(settings.LabelOffsetY, 200);
  EXPECT_EQ(settings.LabelSize, 12.5);
}

TEST(FormSet, Text5ChangesNothing) {
  survey::DrawingSettings with_mc;
  survey::DrawingSettings with_other;
  for (auto [settings, typed] : {std::pair{&with_mc, "MC"}, std::pair{&with_other, "1e999 not a number"}}) {
    FormSet form(*settings);
    const char* text = typed;
    ScriptedUser user([&](FormSet& f) {
      f.TypeInto("Text5", text);
      f.ClickOK();
    });
    form.ShowModal(user);
    EXPECT_EQ(form.state(), State::Hidden);
    EXPECT_FALSE(settings->Cancelled);
  }
  EXPECT_EQ(with_mc.ColSpacing, with_other.ColSpacing);
  EXPECT_EQ(with_mc.RowSpacing, with_other.RowSpacing);
  EXPECT_EQ(with_mc.LabelOffsetX, with_other.LabelOffsetX);
  EXPECT_EQ(with_mc.LabelOffsetY, with_other.LabelOffsetY);
  EXPECT_EQ(with_mc.LabelSize, with_other.LabelSize);
}

TEST(FormSet, PaintingMakesTheOutcomeCancelledUntilOkRunsToItsEnd) {
  survey::DrawingSettings settings;
  FormSet form(settings);
  ScriptedUser user([&](FormSet& f) {
    EXPECT_TRUE(settings.Cancelled);
    f.ClickOK();
  });
  form.ShowModal(user);
  ASSERT_FALSE(settings.Cancelled);
  // Shown again, the first paint makes it true; a repaint after a failed OK keeps it true.
  ScriptedUser again([&](FormSet& f) {
    EXPECT_TRUE(settings.Cancelled);
    f.TypeInto("TextBoxZHsize", "1e400");
    f.ClickOK();
    f.Paint();
    EXPECT_TRUE(settings.Cancelled);
    f.Close();
  });
  form.ShowModal(again);
  EXPECT_TRUE(settings.Cancelled);
}

TEST(FormSet, WindowHandleLoadsWithoutShowingAndKeepsTheDialogLoaded) {
  survey::DrawingSettings settings;
  FormSet form(settings);
  EXPECT_EQ(form.state(), State::NotLoaded);
  EXPECT_TRUE(form.Controls().empty());
  EXPECT_EQ(form.Banner("uc1"), nullptr);
  const intptr_t handle = form.WindowHandle();
  EXPECT_NE(handle, 0);
  EXPECT_EQ(form.state(), State::Hidden);
  EXPECT_EQ(form.WindowHandle(), handle);
  ASSERT_NE(form.Banner("uc1"), nullptr);
  EXPECT_EQ(form.Banner("uc1")->Caption(), "横断面设置");
  EXPECT_EQ(form.Banner("uc2")->Caption(), "桩号标注（相对于断面零坐标）");
  // Not shown: the user cannot click it.
  EXPECT_THROW(form.ClickOK(), std::logic_error);
  EXPECT_THROW(form.Close(), std::logic_error);
  EXPECT_EQ(form.state(), State::Hidden);
}

TEST(FormSet, ShowingDrawsTheBannersAtTheDialogsWidth) {
  survey::DrawingSettings settings;
  FormSet form(settings);
  ScriptedUser user([](FormSet& f) {
    EXPECT_EQ(f.Find("uc1")->width_twips, FormSet::kWidthTwips);
    EXPECT_EQ(f.Find("uc2")->width_twips, FormSet::kWidthTwips);
    EXPECT_EQ(f.Banner("uc1")->ControlWidth(), 394);
    EXPECT_EQ(f.Banner("uc1")->ControlHeight(), 89);
    EXPECT_EQ(f.Banner("uc2")->ControlWidth(), 394);
    EXPECT_EQ(f.Banner("uc2")->ControlHeight(), 113);
    EXPECT_EQ(f.Banner("uc2")->Surface().At(393, 112), UserControl1::kFrame);
    f.ClickOK();
  });
  form.ShowModal(user);
}

TEST(FormSet, LabelClicksHandTheirIndexToTheLinkHandler) {
  survey::DrawingSettings settings;
  FormSet form(settings);
  RecordingLinks links;
  ScriptedUser user([&](FormSet& f) {
    f.ClickLabel(6);  // no handler yet: nothing happens
    f.SetLinkHandler(&links);
    for (int16_t i = 0; i < 8; ++i) f.ClickLabel(i);
    EXPECT_THROW(f.ClickLabel(8), std::out_of_range);
    EXPECT_THROW(f.ClickLabel(-1), std::out_of_range);
    EXPECT_EQ(f.state(), State::Shown);  // the dialog stays open and modal
    f.ClickCancel();
  });
  form.ShowModal(user);
  EXPECT_EQ(links.clicks, (std::vector<int16_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(FormSet, RejectsUnknownBoxesAndASecondShowing) {
  survey::DrawingSettings settings;
  FormSet form(settings);
  EXPECT_THROW(form.TypeInto("TextBoxNone", "1"), std::invalid_argument);
  EXPECT_THROW(form.TypeInto("CommandOK", "1"), std::invalid_argument);
  EXPECT_THROW(form.TextOf("LabelInfo"), std::invalid_argument);
  EXPECT_EQ(form.state(), State::NotLoaded);  // a wrong name loads nothing
  EXPECT_EQ(form.TextOf("TextBoxZHY"), "20");

  ScriptedUser inner([](FormSet&) {});
  ScriptedUser outer([&](FormSet& f) { EXPECT_THROW(f.ShowModal(inner), std::logic_error); });
  form.ShowModal(outer);
  EXPECT_EQ(inner.showings, 0);
  EXPECT_EQ(form.state(), State::NotLoaded);
}

TEST(FormSet, AUserWhoFailsClosesTheWindow) {
  survey::DrawingSettings settings;
  settings.Cancelled = false;
  FormSet form(settings);
  ScriptedUser user([](FormSet&) { throw std::runtime_error("gone"); });
  EXPECT_THROW(form.ShowModal(user), std::runtime_error);
  EXPECT_EQ(form.state(), State::NotLoaded);
  EXPECT_TRUE(settings.Cancelled);
}

TEST(FormSet, TypingBeforeShowingLoadsTheDialogAndTheTextIsShown) {
  survey::DrawingSettings settings;
  FormSet form(settings);
  form.TypeInto("TextBoxCol", "75");
  EXPECT_EQ(form.state(), State::Hidden);
  std::string seen;
  ScriptedUser user([&](FormSet& f) {
    seen = f.TextOf("TextBoxCol");
    f.ClickOK();
  });
  form.ShowModal(user);
  EXPECT_EQ(seen, "75");
  EXPECT_EQ(settings.ColSpacing, 75);
}

TEST(FormSet, TabMovesTheFocusAlongTheTabOrder) {
  survey::DrawingSettings settings;
  FormSet form(settings);
  std::vector<std::string> order;
  ScriptedUser user([&](FormSet& f) {
    for (int i = 0; i < 8; ++i) {
      order.emplace_back(f.Focused()->name);
      f.Tab();
    }
    order.emplace_back(f.Focused()->name);  // round to the start
    f.Tab(false);
    order.emplace_back(f.Focused()->name);
    f.ClickCancel();
  });
  form.ShowModal(user);
  EXPECT_EQ(order, (std::vector<std::string>{"CommandOK", "CommandCancel", "TextBoxRow", "TextBoxCol",
                                             "TextBoxZHX", "TextBoxZHY", "TextBoxZHsize", "Text5",
                                             "CommandOK", "Text5"}));
}

TEST(FormSet, TheControlTableHoldsTheDesign) {
  survey::DrawingSettings settings;
  FormSet form(settings);
  form.WindowHandle();
  const auto controls = form.Controls();
  ASSERT_EQ(controls.size(), 18u);
  int labels = 0;
  for (const Control& c : controls) {
    if (c.name != "LabelInfo") continue;
    EXPECT_EQ(c.index, labels);
    EXPECT_EQ(c.kind, ControlKind::Label);
    EXPECT_EQ(c.colour, labels >= 6 ? 0x800000u : 0u) << c.index;
    ++labels;
  }
  EXPECT_EQ(labels, 8);
  const Control* zhx = form.Find("TextBoxZHX");
  ASSERT_NE(zhx, nullptr);
  EXPECT_EQ(zhx->container, "uc2");
  EXPECT_EQ((std::vector<int32_t>{zhx->left_twips, zhx->top_twips, zhx->width_twips, zhx->height_twips}),
            (std::vector<int32_t>{1560, 600, 1095, 270}));
  EXPECT_EQ(form.Find("LabelInfo", 7)->text, "更多软件");
  EXPECT_EQ(form.Find("CommandOK")->text, "计算");
  EXPECT_EQ(form.Find("uc2")->top_twips, 1320);
}

TEST(FormSet, TheDrawingCommandShowsItThroughTheModalSeam) {
  survey::DrawingSettings settings;
  FormSet form(settings);
  ScriptedUser user([](FormSet& f) { f.ClickOK(); });
  FormSetDialog dialog(form, user);
  survey::ModalDialog& seam = dialog;
  seam.ShowModal();
  seam.ShowModal();
  EXPECT_EQ(user.showings, 2);
  EXPECT_FALSE(settings.Cancelled);
}

TEST(TwipsToPixels, RoundsHalvesAwayFromZeroAtAnyResolution) {
  struct Case {
    int32_t twips;
    int32_t dpi;
    int32_t pixels;
  };
  // 1095 twips at 144 dpi are exactly 109.5 and 5910 at 120 dpi exactly 492.5, and both go up. 7
  // and 8 twips at 96 dpi lie on either side of half a pixel.
  constexpr Case kCases[] = {
      {15, 96, 1},     {5910, 96, 394}, {3750, 96, 250}, {7, 96, 0},       {8, 96, 1},
      {-8, 96, -1},    {1095, 144, 110}, {5910, 144, 591}, {5910, 120, 493}, {1335, 192, 178},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.twips) + " twips at " + std::to_string(c.dpi) + " dpi");
    EXPECT_EQ(TwipsToPixels(c.twips, c.dpi), c.pixels);
  }
}

TEST(PixelRect, ConvertsEachEdgeSoThatNeighboursStayNeighbours) {
  survey::DrawingSettings settings;
  FormSet form(settings);
  form.WindowHandle();
  const Control& col = *form.Find("TextBoxCol");
  EXPECT_EQ(PixelRect(col), (Rect{104, 40, 177, 58}));
  // 1560 + 1095 = 2655 twips is 265.5 pixels at 144 dpi: the right edge rounds on its own.
  EXPECT_EQ(PixelRect(col, 144), (Rect{156, 60, 266, 87}));
  EXPECT_EQ(PixelRect(*form.Find("uc2"), 144), (Rect{0, 132, 591, 302}));
}

// The platform's window, as a recording: which calls it had and what the form was at each.
class RecordingWindow : public DialogWindow {
 public:
  void Loaded(FormSet& form) override {
    // Fails once and resets itself, so the next load succeeds without further setup. The throw
    // comes before the recording, so a failed attempt leaves no event.
    if (fail_next) {
      fail_next = false;
      throw std::runtime_error("no window");
    }
    events.push_back("loaded with " + std::to_string(form.Controls().size()) + " controls");
  }
  void Unloading() noexcept override {
    // Reads the flag at the moment of the call, which proves that Cancelled is set before the
    // window is told. Without Watch the plain text is recorded.
    events.push_back(cancelled_ != nullptr && *cancelled_ ? "unloading, cancelled" : "unloading");
  }
  intptr_t Handle() const override { return 0x1234; }

  void Watch(const survey::DrawingSettings& settings) { cancelled_ = &settings.Cancelled; }
  std::vector<std::string> events;
  bool fail_next = false;

 private:
  const bool* cancelled_ = nullptr;
};

TEST(FormSet, ItsPlatformWindowComesWithTheLoadAndGoesWithTheUnload) {
  survey::DrawingSettings settings;
  FormSet form(settings);
  RecordingWindow window;
  window.Watch(settings);
  form.SetWindow(&window);

  EXPECT_EQ(form.WindowHandle(), 0x1234);
  EXPECT_EQ(window.events, (std::vector<std::string>{"loaded with 18 controls"}));
  ScriptedUser confirm([](FormSet& f) { f.ClickOK(); });
  form.ShowModal(confirm);
  EXPECT_EQ(window.events.size(), 1u) << "a confirmation keeps the window";

  ScriptedUser cancel([](FormSet& f) { f.ClickCancel(); });
  form.ShowModal(cancel);
  ScriptedUser close([](FormSet& f) { f.Close(); });
  form.ShowModal(close);
  EXPECT_EQ(window.events, (std::vector<std::string>{"loaded with 18 controls", "unloading, cancelled",
                                                     "loaded with 18 controls", "unloading, cancelled"}));
}

TEST(FormSet, AWindowThatCannotBeMadeLeavesTheDialogNotLoaded) {
  survey::DrawingSettings settings;
  FormSet form(settings);
  RecordingWindow window;
  form.SetWindow(&window);
  window.fail_next = true;
  ScriptedUser user([](FormSet& f) { f.ClickOK(); });
  EXPECT_THROW(form.ShowModal(user), std::runtime_error);
  EXPECT_EQ(form.state(), State::NotLoaded);
  EXPECT_TRUE(form.Controls().empty());
  EXPECT_EQ(user.showings, 0);
  form.ShowModal(user);
  EXPECT_EQ(form.state(), State::Hidden);
  EXPECT_EQ(window.events, (std::vector<std::string>{"loaded with 18 controls"}));
}

}  // namespace
}  // namespace lumbrel::dialogs
