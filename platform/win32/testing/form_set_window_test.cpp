// The settings dialog as a real window under the Windows runtime, worked by the system's input
// as a user works it: its controls at their pixels, the tab order, every way out of it and what
// the next showing starts from, the link labels, the banners' images, and the layout at another
// resolution.

#include "platform/win32/form_set_window.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/form_set.h"
#include "platform/win32/automation_values.h"
#include "platform/win32/testing/dialog_test_user.h"
#include "platform/win32/dpi.h"
#include "platform/win32/testing/form_set_window_fixture.h"
#include "platform/win32/gdi_text_painter.h"
#include "platform/win32/user_control1_window.h"

namespace lumbrel::win32 {
namespace {

using dialogs::Control;
using dialogs::ControlKind;
using dialogs::FormSet;
using dialogs::UserControl1;
using testing_support::ExpectedDpi;
using testing_support::ExpectedPlace;
using testing_support::FormSetWindowTest;
using testing_support::kDpiAware;
using testing_support::NameOf;
using testing_support::Press;
using testing_support::ScriptedInput;
using testing_support::Step;
using testing_support::TextOf;
using testing_support::Type;

RECT PlaceInDialog(HWND dialog, HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

std::string Text(RECT r) {
  std::string text = "(";
  for (LONG edge : {r.left, r.top, r.right, r.bottom}) {
    if (text.size() > 1) text += ", ";
    text += std::to_string(edge);
  }
  return text + ")";
}

// Every control at its pixels from twips at `dpi`, within an inner area of 5910 x 3750 twips.
void ExpectTheLayoutAt(const FormSet& form, const FormSetWindow& window, int32_t dpi) {
  RECT client{};
  GetClientRect(window.hwnd(), &client);
  EXPECT_EQ(client.right, dialogs::TwipsToPixels(FormSet::kWidthTwips, dpi));
  EXPECT_EQ(client.bottom, dialogs::TwipsToPixels(FormSet::kHeightTwips, dpi));
  for (const Control& c : form.Controls()) {
    SCOPED_TRACE(NameOf(c));
    HWND control = window.ControlWindow(c.name, c.index);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(Text(PlaceInDialog(window.hwnd(), control)), Text(ExpectedPlace(form, c, dpi)));
  }
}

TEST_F(FormSetWindowTest, IsMadeFromTheDesignWhenTheDialogLoads) {
  const intptr_t handle = form().WindowHandle();
  HWND dialog = window_.hwnd();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(handle, reinterpret_cast<intptr_t>(dialog)) << "the window handle is the real window's";
  EXPECT_FALSE(IsWindowVisible(dialog)) << "loaded, not shown";
  ASSERT_TRUE(kDpiAware);
  EXPECT_EQ(window_.dots_per_inch(), ExpectedDpi());
  ExpectTheLayoutAt(form(), window_, window_.dots_per_inch());

  EXPECT_EQ(TextOf(dialog), L"") << "the title is empty";
  const LONG style = GetWindowLongW(dialog, GWL_STYLE);
  EXPECT_TRUE(style & WS_SYSMENU) << "a close box";
  EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
  for (const Control& c : form().Controls()) {
    SCOPED_TRACE(NameOf(c));
    HWND control = ControlWindow(c.name, c.index);
    const std::wstring text = c.kind == ControlKind::Banner ? Widen(form().Banner(c.name)->Caption()) : Widen(c.text);
    EXPECT_EQ(TextOf(control), text);
    const LONG control_style = GetWindowLongW(control, GWL_STYLE);
    EXPECT_EQ((control_style & WS_TABSTOP) != 0, c.kind == ControlKind::TextBox || c.kind == ControlKind::Button);
    wchar_t window_class[32] = {};
    GetClassNameW(control, window_class, 32);
    switch (c.kind) {
      case ControlKind::Banner:
        EXPECT_STREQ(window_class, kUserControl1Class);
        break;
      case ControlKind::Button:
        EXPECT_EQ(control_style & BS_TYPEMASK, BS_PUSHBUTTON) << "no button is the default";
        break;
      case ControlKind::Label:
      case ControlKind::TextBox:
        break;
    }
  }
  // The texts in UTF-16, as typed: a banner's caption with its full-width brackets.
  EXPECT_EQ(TextOf(ControlWindow("uc2")), L"\u6869\u53F7\u6807\u6CE8\uFF08\u76F8\u5BF9\u4E8E\u65AD\u9762\u96F6\u5750\u6807\uFF09");
}

TEST_F(FormSetWindowTest, ShowsModallyOverItsOwnerWithTheFocusOnOkAndGivesTheOwnerBack) {
  HWND dialog = nullptr;
  ShowWith({
      Check("while shown",
            [&] {
              dialog = window_.hwnd();
              EXPECT_TRUE(IsWindowVisible(dialog));
              EXPECT_EQ(GetWindow(dialog, GW_OWNER), host_);
              EXPECT_FALSE(IsWindowEnabled(host_)) << "the owner is disabled while the dialog is up";
              EXPECT_EQ(FocusName(), "CommandOK");
              EXPECT_EQ(GetActiveWindow(), dialog);
            }),
      ClickOn("CommandCancel"),
  });
  EXPECT_EQ(form().state(), FormSet::State::NotLoaded);
  EXPECT_FALSE(IsWindow(dialog)) << "unloading destroys the window";
  EXPECT_TRUE(IsWindowEnabled(host_));
  EXPECT_EQ(GetActiveWindow(), host_);
  EXPECT_EQ(GetFocus(), host_) << "the owner has the keyboard focus back";
}

TEST_F(FormSetWindowTest, TabMovesTheFocusInTheDesignsTabOrderAndShiftTabBack) {
  const std::vector<std::string> order = {"CommandCancel", "TextBoxRow", "TextBoxCol", "TextBoxZHX",
                                          "TextBoxZHY",    "TextBoxZHsize", "Text5",    "CommandOK"};
  std::vector<Step> steps;
  for (const std::string& next : order) {
    steps.push_back({"Tab to " + next, [] { Press(VK_TAB); }, [=, this] { return FocusName() == next; }});
  }
  steps.push_back({"Shift+Tab back to Text5", [] { Press(VK_TAB, {VK_SHIFT}); },
                   [this] { return FocusName() == "Text5"; }});
  steps.push_back(PressKey("Esc", VK_ESCAPE));
  ShowWith(std::move(steps));
  EXPECT_EQ(form().state(), FormSet::State::NotLoaded);
}

// Each way out after typing into a box, and what the next showing shows in it.
TEST_F(FormSetWindowTest, EachWayOutEndsAsTheModelSaysAndTheNextShowingStartsFromIt) {
  struct Case {
    const char* name;
    std::function<Step()> leave;
    FormSet::State after;
    bool cancelled;
    const wchar_t* next_showing;
  };
  const Case kCases[] = {
      {"OK", [this] { return ClickOn("CommandOK"); }, FormSet::State::Hidden, false, L"150"},
      {"Cancel", [this] { return ClickOn("CommandCancel"); }, FormSet::State::NotLoaded, true, L"200"},
      {"the close box",
       [this] { return ClickOnTheCloseBox(); },
       FormSet::State::NotLoaded, true, L"200"},
      {"Esc", [this] { return PressKey("Esc", VK_ESCAPE); }, FormSet::State::NotLoaded, true, L"200"},
      {"Alt+F4", [this] { return PressKey("Alt+F4", VK_F4, {VK_MENU}); }, FormSet::State::NotLoaded, true, L"200"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    settings() = survey::DrawingSettings{};
    settings().ColSpacing = -99;
    ShowWith({ClickInto("TextBoxCol"), TypeOver("TextBoxCol", L"150"), c.leave()});
    EXPECT_EQ(form().state(), c.after);
    EXPECT_EQ(settings().Cancelled, c.cancelled);
    EXPECT_EQ(settings().ColSpacing, c.cancelled ? -99 : 150);
    if (c.after == FormSet::State::Hidden) {
      ASSERT_NE(window_.hwnd(), nullptr);
      EXPECT_FALSE(IsWindowVisible(window_.hwnd())) << "hidden, kept";
    } else {
      EXPECT_EQ(window_.hwnd(), nullptr);
    }
    EXPECT_TRUE(IsWindowEnabled(host_));

    // The next showing, left with Cancel, so that each case starts from the initial texts.
    std::wstring shown;
    ShowWith({Check("read TextBoxCol", [&] { shown = TextOf(ControlWindow("TextBoxCol")); }), ClickOn("CommandCancel")});
    EXPECT_EQ(shown, c.next_showing);
  }
}

// A hidden dialog is owned by nobody, so it stays when the host's window goes; one destroyed
// from outside is made again at the next showing, with the texts last confirmed.
TEST_F(FormSetWindowTest, OutlivesTheOwnersWindowAndComesBackWhenDestroyedFromOutside) {
  ShowWith({ClickInto("TextBoxCol"), TypeOver("TextBoxCol", L"150"), ClickOn("CommandOK")});
  HWND dialog = window_.hwnd();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(GetWindow(dialog, GW_OWNER), nullptr);
  DestroyWindow(host_);
  host_ = testing_support::CreateHostWindow();
  EXPECT_TRUE(IsWindow(dialog));

  DestroyWindow(dialog);
  EXPECT_EQ(window_.hwnd(), nullptr);
  EXPECT_EQ(form().state(), FormSet::State::Hidden);
  std::wstring shown;
  ShowWith({Check("read TextBoxCol",
                  [&] {
                    EXPECT_EQ(GetWindow(window_.hwnd(), GW_OWNER), host_);
                    shown = TextOf(ControlWindow("TextBoxCol"));
                  }),
            ClickOn("CommandOK")});
  EXPECT_EQ(shown, L"150");
  EXPECT_EQ(settings().ColSpacing, 150);
  EXPECT_FALSE(settings().Cancelled);
}

TEST_F(FormSetWindowTest, OkWithTheInitialTextsGivesTheDefaults) {
  settings() = survey::DrawingSettings{};
  ShowWith({ClickOn("CommandOK")});
  EXPECT_EQ(settings().ColSpacing, 200);
  EXPECT_EQ(settings().RowSpacing, 200);
  EXPECT_EQ(settings().LabelOffsetX, 0);
  EXPECT_EQ(settings().LabelOffsetY, 20);
  EXPECT_EQ(settings().LabelSize, 1.0);
  EXPECT_FALSE(settings().Cancelled);
}

TEST_F(FormSetWindowTest, OkWithARefusedTextKeepsTheDialogOpenOnThatBox) {
  settings().ColSpacing = -99;
  settings().RowSpacing = -99;
  ShowWith({
      ClickInto("TextBoxRow"),
      TypeOver("TextBoxRow", L"3000000000"),
      ClickOn("CommandOK", -1,
              [this] { return form().LastFailedBox() == "TextBoxRow" && FocusName() == "TextBoxRow"; }),
      Check("still open",
            [&] {
              EXPECT_EQ(form().state(), FormSet::State::Shown);
              EXPECT_TRUE(IsWindowVisible(window_.hwnd()));
              EXPECT_FALSE(IsWindowEnabled(host_));
              EXPECT_EQ(settings().ColSpacing, 200) << "the box before the refused one is read";
              EXPECT_EQ(settings().RowSpacing, -99);
              EXPECT_TRUE(settings().Cancelled);
            }),
      // The refused text is selected: what the user types replaces it.
      {"type over the refused text", [] { Type(L"300"); }, [this] { return TextOf(ControlWindow("TextBoxRow")) == L"300"; }},
      ClickOn("CommandOK"),
  });
  EXPECT_EQ(form().state(), FormSet::State::Hidden);
  EXPECT_EQ(settings().RowSpacing, 300);
  EXPECT_FALSE(settings().Cancelled);
}

TEST_F(FormSetWindowTest, EnterInATextBoxDoesNothingAndEnterOnAFocusedButtonPressesIt) {
  int ticks = 0;
  ShowWith({
      ClickInto("TextBoxZHX"),
      PressKey("Enter in TextBoxZHX", VK_RETURN),
      {"wait", [] {}, [&] { return ++ticks > 10; }},
      Check("still open", [&] { EXPECT_EQ(form().state(), FormSet::State::Shown); }),
      {"Tab to CommandOK", [] { Press(VK_TAB, {VK_SHIFT}); Press(VK_TAB, {VK_SHIFT}); Press(VK_TAB, {VK_SHIFT});
         Press(VK_TAB, {VK_SHIFT}); },
       [this] { return FocusName() == "CommandOK"; }},
      PressKey("Enter on CommandOK", VK_RETURN),
  });
  EXPECT_EQ(form().state(), FormSet::State::Hidden);
  EXPECT_FALSE(settings().Cancelled);
}

TEST_F(FormSetWindowTest, LabelClicksSendTheShellRequestWithTheDialogAsOwner) {
  HWND dialog = nullptr;
  auto click_label = [this](int16_t index, size_t requests) {
    return ClickOn("LabelInfo", index, [=, this] { return shell_.requests.size() == requests; });
  };
  ShowWith({
      Check("the dialog", [&] { dialog = window_.hwnd(); }),
      click_label(6, 1),
      click_label(7, 2),
      click_label(0, 3),
      Check("still open, and the links' pointer",
            [&] {
              EXPECT_EQ(form().state(), FormSet::State::Shown);
              const HCURSOR hand = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_HAND));
              for (int16_t index : {0, 4, 6, 7}) {
                SCOPED_TRACE(index);
                HWND label = ControlWindow("LabelInfo", index);
                SetCursor(nullptr);
                SendMessageW(label, WM_SETCURSOR, reinterpret_cast<WPARAM>(label), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
                EXPECT_EQ(GetCursor() == hand, index >= 6) << "a hand over the navy labels only";
              }
            }),
      PressKey("Esc", VK_ESCAPE),
  });
  ASSERT_EQ(shell_.requests.size(), 3u);
  const std::string urls[] = {"https://home.example/product", "https://home.example/", "https://home.example/"};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const addin::ShellRequest& r = shell_.requests[i];
    EXPECT_EQ(r.owner_window, reinterpret_cast<intptr_t>(dialog));
    EXPECT_EQ(r.operation, "Open");
    EXPECT_EQ(r.file, urls[i]);
    EXPECT_EQ(r.parameters, "");
    EXPECT_EQ(r.directory, addin::fixtures::kFolder);
    EXPECT_EQ(r.show, 1);
  }
}

TEST_F(FormSetWindowTest, AQuitMessageEndsTheShowingAndIsPostedAgain) {
  ShowWith({Check("quit", [] { PostQuitMessage(7); })});
  EXPECT_EQ(form().state(), FormSet::State::NotLoaded);
  EXPECT_TRUE(settings().Cancelled);
  EXPECT_TRUE(IsWindowEnabled(host_));
  MSG message;
  ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(message.wParam, 7u);
}

// The colours of the caption's rectangle that are not the band's: the caption's ink.
int InkIn(const DibSection& image, const UserControl1& model, int32_t scale_percent = 100) {
  const dialogs::Rect r = model.TextRect();
  int ink = 0;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    for (int32_t x = r.left; x < r.right; ++x) {
      if (image.At(x * scale_percent / 100, y * scale_percent / 100) != model.Surface().At(x, y)) ++ink;
    }
  }
  return ink;
}

TEST_F(FormSetWindowTest, BannersPaintTheModelsDrawingWithTheCaptionDrawnByTheSystem) {
  if (ExpectedDpi() != kDesignDpi) GTEST_SKIP() << "pixel for pixel at 96 dpi only";
  form().WindowHandle();
  for (const char* name : {"uc1", "uc2"}) {
    SCOPED_TRACE(name);
    const UserControl1Window* banner = UserControl1Window::From(ControlWindow(name));
    ASSERT_NE(banner, nullptr);
    ASSERT_TRUE(banner->image());
    const DibSection& image = *banner->image();
    // The model's own steps at the same size, without a caption.
    UserControl1 model;
    model.Show(image.width(), image.height());
    const dialogs::Rect text = model.TextRect();
    int differing = 0;
    for (int32_t y = 0; y < image.height(); ++y) {
      for (int32_t x = 0; x < image.width(); ++x) {
        const bool in_text = x >= text.left && x < text.right && y >= text.top && y < text.bottom;
        if (!in_text && image.At(x, y) != model.Surface().At(x, y)) ++differing;
      }
    }
    EXPECT_EQ(differing, 0) << "band, accent mark, body and frame as the model draws them";
    EXPECT_GT(InkIn(image, model), 100) << "the caption is drawn";
    // Every ink pixel is the caption's colour, or a blend of it with the band.
    const dialogs::Rect r = model.TextRect();
    for (int32_t y = r.top; y < r.bottom; ++y) {
      for (int32_t x = r.left; x < r.right; ++x) {
        const uint32_t pixel = image.At(x, y);
        if (pixel == model.Surface().At(x, y)) continue;
        EXPECT_LE(dialogs::RedOf(static_cast<int32_t>(pixel)), dialogs::RedOf(static_cast<int32_t>(model.Surface().At(x, y))));
        EXPECT_LE(dialogs::BlueOf(static_cast<int32_t>(pixel)), dialogs::BlueOf(static_cast<int32_t>(model.Surface().At(x, y))));
      }
    }
  }
}

TEST_F(FormSetWindowTest, ABannerDrawsAgainWhenItsSizeOrItsCaptionChanges) {
  if (ExpectedDpi() != kDesignDpi) GTEST_SKIP() << "pixel for pixel at 96 dpi only";
  form().WindowHandle();
  HWND uc1 = ControlWindow("uc1");
  const UserControl1Window* banner = UserControl1Window::From(uc1);
  SetWindowPos(uc1, nullptr, 0, 0, 300, 60, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ASSERT_TRUE(banner->image());
  const DibSection& resized = *banner->image();
  EXPECT_EQ(resized.width(), 300);
  EXPECT_EQ(resized.height(), 60);
  EXPECT_EQ(resized.At(299, 59), UserControl1::kFrame);
  EXPECT_EQ(resized.At(150, 20), UserControl1::kBodyFirst);
  EXPECT_EQ(resized.At(150, 58), UserControl1::kBodyLast);

  UserControl1 model;
  model.Show(300, 60);
  EXPECT_GT(InkIn(*banner->image(), model), 0);
  SetWindowTextW(uc1, L"");
  EXPECT_EQ(banner->banner().Caption(), "");
  EXPECT_EQ(InkIn(*banner->image(), model), 0) << "an empty caption draws no text";
  SetWindowTextW(uc1, L"\u6A2A\u65AD\u9762\u8BBE\u7F6E");
  EXPECT_EQ(banner->banner().Caption(), "横断面设置");
  EXPECT_GT(InkIn(*banner->image(), model), 0);
}

// At another resolution: every control at its pixels, every text fits its control, and the
// banners' band and caption grow with the rest.
void ExpectNothingClippedAt(const FormSet& form, const FormSetWindow& window, int32_t dpi) {
  ExpectTheLayoutAt(form, window, dpi);
  const Font regular = DialogFont(FontStyle::Regular, dpi);
  const Font bold = DialogFont(FontStyle::Bold, kDesignDpi);
  MemoryDc dc;
  dc.Select(regular.get());
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc.get(), &metrics);
  EXPECT_NEAR(metrics.tmHeight - metrics.tmInternalLeading, MulDiv(9, dpi, 72), 1) << "9 points at " << dpi << " dpi";
  for (const Control& c : form.Controls()) {
    SCOPED_TRACE(NameOf(c));
    HWND control = window.ControlWindow(c.name, c.index);
    RECT client{};
    GetClientRect(control, &client);
    const std::wstring text = Widen(c.text);
    SIZE extent{};
    GetTextExtentPoint32W(dc.get(), text.c_str(), static_cast<int>(text.size()), &extent);
    const LONG em = metrics.tmHeight - metrics.tmInternalLeading;
    switch (c.kind) {
      case ControlKind::Label:
        EXPECT_LE(extent.cx, client.right);
        EXPECT_LE(em, client.bottom);
        break;
      case ControlKind::TextBox:
        EXPECT_LE(extent.cx + 4, client.right);
        EXPECT_LE(metrics.tmHeight, client.bottom);
        break;
      case ControlKind::Button:
        EXPECT_LE(extent.cx + 8, client.right);
        EXPECT_LE(metrics.tmHeight + 4, client.bottom);
        break;
      case ControlKind::Banner: {
        const UserControl1Window* banner = UserControl1Window::From(control);
        ASSERT_TRUE(banner->image());
        EXPECT_EQ(banner->image()->width(), client.right);
        EXPECT_EQ(banner->image()->height(), client.bottom);
        // The caption fits its rectangle at the design's size, and that is scaled as a whole.
        MemoryDc caption;
        caption.Select(bold.get());
        const std::wstring caption_text = Widen(banner->banner().Caption());
        SIZE caption_extent{};
        GetTextExtentPoint32W(caption.get(), caption_text.c_str(), static_cast<int>(caption_text.size()),
                              &caption_extent);
        const dialogs::Rect r = banner->banner().TextRect();
        EXPECT_LE(r.left + caption_extent.cx, r.right);
        // The band's last line lies at 20 design pixels, scaled.
        const int32_t band_bottom = MulDiv(20, dpi, kDesignDpi);
        const uint32_t body = banner->image()->At(client.right / 2, band_bottom + 2);
        const uint32_t band = banner->image()->At(client.right / 2, band_bottom - 3);
        EXPECT_NE(body, band);
        EXPECT_GT(dialogs::RedOf(static_cast<int32_t>(body)), dialogs::RedOf(static_cast<int32_t>(band)))
            << "the lighter body below the band";
        break;
      }
    }
  }
}

TEST_F(FormSetWindowTest, LaysOutAtTheScreensResolutionWithNothingClipped) {
  form().WindowHandle();
  EXPECT_EQ(window_.dots_per_inch(), ExpectedDpi());
  ExpectNothingClippedAt(form(), window_, window_.dots_per_inch());
}

TEST_F(FormSetWindowTest, MovingToAScreenOfAnotherResolutionLaysItOutAgain) {
  form().WindowHandle();
  for (int32_t dpi : {144, 120, 192, 96}) {
    SCOPED_TRACE(std::to_string(dpi) + " dpi");
    RECT suggested{100, 80, 700, 500};
    SendMessageW(window_.hwnd(), 0x02E0, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(window_.dots_per_inch(), dpi);
    // The test prefix's stand-in for SimSun makes its glyphs an even number of pixels wide, so
    // at 9 points of 15 pixels (120 dpi) they are 16 wide and the labels, designed for SimSun's
    // 15, lose a few pixels at their right ends; only the layout is checked there.
    if (dpi == 120) {
      ExpectTheLayoutAt(form(), window_, dpi);
    } else {
      ExpectNothingClippedAt(form(), window_, dpi);
    }
  }
  // And it still works: OK reads the boxes.
  ShowWith({ClickOn("CommandOK")});
  EXPECT_FALSE(settings().Cancelled);
}

}  // namespace
}  // namespace lumbrel::win32
