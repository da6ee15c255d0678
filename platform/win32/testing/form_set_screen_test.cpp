// The settings dialog on the virtual screen, with scripts/test-windows on the other side: it
// photographs the screen with ImageMagick's `import` and works the dialog with xdotool through
// the X server, as a user at the screen would. The two meet in the folder LUMBREL_SCREEN_DIR:
//   this program writes "ready" (where the dialog and its controls are on the screen),
//   the script writes "shot.rgb" (the dialog's inner area as 8-bit RGB) and finds the Linux
//   picture in "reference.rgb" (`lumbrel dialog --png --inner`, converted the same way),
//   this program compares them and writes "compared", and then the script acts.
// Without LUMBREL_SCREEN_DIR these tests are skipped.
//
// The comparison: every pixel of the banners' bands, bodies and frames and of the dialog's face
// is the same in both pictures and as the banners' own drawing steps make it; every text box
// and button has its edge exactly on its rectangle in both; and the glyphs of every caption,
// label, box and button text agree within a stated tolerance (the two pictures draw them with
// different rasterisers).

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs/form_set.h"
#include "dialogs/user_control1.h"
#include "platform/win32/automation_values.h"
#include "platform/win32/testing/dialog_test_user.h"
#include "platform/win32/testing/form_set_window_fixture.h"

namespace lumbrel::win32 {
namespace {

using dialogs::Control;
using dialogs::ControlKind;
using dialogs::FormSet;
using dialogs::PixelSurface;
using testing_support::CentreOf;
using testing_support::CloseBoxOf;
using testing_support::ExpectedPlace;
using testing_support::NameOf;
using testing_support::Step;

// The glyphs of a text may differ in this share of their inked pixels, after the screen's text
// is moved by at most kMostShiftPx in each direction to lie on the picture's. Measured with AR
// PL UMing standing in for SimSun in both: no pixel of the 3,382 inked ones differs; the texts
// in the boxes lie one pixel lower on the screen (where the edit control puts its line). The
// margin lets a rasteriser change within a pixel pass; a wrong face, size or place does not.
constexpr double kGlyphTolerance = 0.02;
constexpr int kMostShiftPx = 1;

// The window's face in both pictures: the system's button face as the test prefix sets it,
// the value Windows 10 has.
constexpr uint32_t kFace = dialogs::Rgb(240, 240, 240);

// An 8-bit RGB picture read from a file, with colour values in the host's blue-green-red order.
struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgb;

  uint32_t At(int32_t x, int32_t y) const {
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return dialogs::Rgb(rgb[i], rgb[i + 1], rgb[i + 2]);
  }
};

std::string ScreenFolder() {
  const char* folder = std::getenv("LUMBREL_SCREEN_DIR");
  return folder != nullptr ? folder : "";
}

bool Exists(const std::string& path) { return GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// Writes the file whole under another name first, so that the other side never reads half of it.
void WriteFile(const std::string& path, const std::string& text) {
  const std::string part = path + ".part";
  {
    std::ofstream out(std::filesystem::path(Widen(part)), std::ios::binary);
    out << text;
  }
  MoveFileExW(Widen(part).c_str(), Widen(path).c_str(), MOVEFILE_REPLACE_EXISTING);
}

Picture ReadPicture(const std::string& path, int32_t width, int32_t height) {
  std::ifstream in(std::filesystem::path(Widen(path)), std::ios::binary);
  Picture p{width, height, std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})};
  EXPECT_EQ(p.rgb.size(), static_cast<size_t>(width) * height * 3) << path << " is not a " << width << " x " << height
                                                                     << " RGB picture";
  p.rgb.resize(static_cast<size_t>(width) * height * 3);
  return p;
}

struct Area {
  std::string name;
  RECT rect;
  bool over_background = false;  // text drawn straight over the banners or the face
};

bool Inside(const RECT& r, int32_t x, int32_t y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

RECT Inset(RECT r, LONG by) { return RECT{r.left + by, r.top + by, r.right - by, r.bottom - by}; }

RECT Clipped(RECT r, RECT to) {
  return RECT{std::max(r.left, to.left), std::max(r.top, to.top), std::min(r.right, to.right),
              std::min(r.bottom, to.bottom)};
}

// The dialog as the design lays it out at 96 dpi: what lies beneath the controls (the face and
// the banners as their own steps draw them, without captions), and where each control is.
class Design {
 public:
  explicit Design(const FormSet& form)
      : form_(form), background_(dialogs::TwipsToPixels(FormSet::kWidthTwips), dialogs::TwipsToPixels(FormSet::kHeightTwips), kFace) {
    for (const Control& c : form.Controls()) {
      RECT r = ExpectedPlace(form, c, 96);
      if (!c.container.empty()) r = Clipped(r, ExpectedPlace(form, *form.Find(c.container), 96));
      places_.push_back({&c, r});
      if (c.kind == ControlKind::Banner) background_.Draw(form.Banner(c.name)->Surface(), r.left, r.top);
    }
  }

  const PixelSurface& background() const { return background_; }
  int32_t width() const { return background_.width(); }
  int32_t height() const { return background_.height(); }

  /// The controls other than the banners, and the banners' caption rectangles.
  std::vector<Area> TextAreas() const {
    std::vector<Area> areas;
    for (const auto& [c, r] : places_) {
      std::string name = NameOf(*c);
      switch (c->kind) {
        case ControlKind::Banner: {
          const dialogs::Rect t = form_.Banner(c->name)->TextRect();
          areas.push_back(
              {name + " caption", RECT{r.left + t.left, r.top + t.top, r.left + t.right, r.top + t.bottom}, true});
          break;
        }
        case ControlKind::Label:
          areas.push_back({name, r, true});
          break;
        case ControlKind::TextBox:
          areas.push_back({name, Inset(r, 2)});  // inside the sunken edge
          break;
        case ControlKind::Button:
          areas.push_back({name, Inset(r, 5)});  // inside the raised edge and the focus mark
          break;
      }
    }
    return areas;
  }

  /// The text boxes and buttons, whose edges lie on their rectangles.
  std::vector<Area> EdgedControls() const {
    std::vector<Area> areas;
    for (const auto& [c, r] : places_) {
      if (c->kind == ControlKind::TextBox || c->kind == ControlKind::Button) areas.push_back({std::string(c->name), r});
    }
    return areas;
  }

  /// Whether (x, y) shows the background: outside every control but the banners, and outside
  /// the banners' caption rectangles.
  bool ShowsBackground(int32_t x, int32_t y) const {
    for (const Area& a : TextAreasAndControls()) {
      if (Inside(a.rect, x, y)) return false;
    }
    return true;
  }

 private:
  std::vector<Area> TextAreasAndControls() const {
    if (!covered_.empty()) return covered_;
    for (const auto& [c, r] : places_) {
      if (c->kind != ControlKind::Banner) covered_.push_back({std::string(c->name), r});
    }
    for (const Area& a : TextAreas()) covered_.push_back(a);
    return covered_;
  }

  const FormSet& form_;
  PixelSurface background_;
  struct Place {
    const Control* control;
    RECT rect;
  };
  std::vector<Place> places_;
  mutable std::vector<Area> covered_;
};

// The inked pixels of an area: those that differ from what lies beneath a text drawn straight
// over the background, else from the area's most frequent colour (a box's white, a button's face).
std::vector<uint8_t> InkOf(const Picture& p, const Area& a, const PixelSurface& background) {
  const RECT& r = a.rect;
  std::map<uint32_t, int> counts;
  for (LONG y = r.top; y < r.bottom; ++y) {
    for (LONG x = r.left; x < r.right; ++x) ++counts[p.At(x, y)];
  }
  uint32_t paper = 0;
  int most = -1;
  for (const auto& [colour, count] : counts) {
    if (count > most) {
      most = count;
      paper = colour;
    }
  }
  std::vector<uint8_t> ink;
  for (LONG y = r.top; y < r.bottom; ++y) {
    for (LONG x = r.left; x < r.right; ++x) {
      ink.push_back(p.At(x, y) != (a.over_background ? background.At(x, y) : paper) ? 1 : 0);
    }
  }
  return ink;
}

struct GlyphMatch {
  int screen_ink = 0;
  int picture_ink = 0;
  int dx = 0;
  int dy = 0;
  int differing = 0;  // after the shift
  double share() const { return differing / static_cast<double>(std::max({screen_ink, picture_ink, 1})); }
};

// How well the glyphs of an area agree: the shift of the screen's text against the picture's
// that leaves the fewest differing pixels.
GlyphMatch MatchGlyphs(const Picture& screen, const Picture& picture, const Area& area, const PixelSurface& background) {
  const RECT& r = area.rect;
  const std::vector<uint8_t> a = InkOf(screen, area, background);
  const std::vector<uint8_t> b = InkOf(picture, area, background);
  const LONG w = r.right - r.left;
  const LONG h = r.bottom - r.top;
  GlyphMatch best;
  best.screen_ink = static_cast<int>(std::count(a.begin(), a.end(), 1));
  best.picture_ink = static_cast<int>(std::count(b.begin(), b.end(), 1));
  best.differing = INT_MAX;
  for (int dy = -kMostShiftPx; dy <= kMostShiftPx; ++dy) {
    for (int dx = -kMostShiftPx; dx <= kMostShiftPx; ++dx) {
      int differing = 0;
      for (LONG y = 0; y < h; ++y) {
        for (LONG x = 0; x < w; ++x) {
          const LONG sx = x + dx;
          const LONG sy = y + dy;
          const uint8_t from_screen = sx >= 0 && sx < w && sy >= 0 && sy < h ? a[sy * w + sx] : 0;
          if (from_screen != b[y * w + x]) ++differing;
        }
      }
      if (differing < best.differing || (differing == best.differing && std::abs(dx) + std::abs(dy) < std::abs(best.dx) + std::abs(best.dy))) {
        best.differing = differing;
        best.dx = dx;
        best.dy = dy;
      }
    }
  }
  return best;
}

// Compares the screen with the Linux picture; returns the report, one line per finding.
std::string Compare(const Design& design, const Picture& screen, const Picture& picture) {
  std::ostringstream report;
  const PixelSurface& background = design.background();
  // 1. The banners and the face, pixel for pixel.
  int screen_off = 0;
  int picture_off = 0;
  for (int32_t y = 0; y < design.height(); ++y) {
    for (int32_t x = 0; x < design.width(); ++x) {
      if (!design.ShowsBackground(x, y)) continue;
      const uint32_t expected = background.At(x, y);
      if (screen.At(x, y) != expected && screen_off++ < 5) {
        ADD_FAILURE() << "the screen at (" << x << ", " << y << ") has " << std::hex << screen.At(x, y) << ", not "
                      << expected;
      }
      if (picture.At(x, y) != expected && picture_off++ < 5) {
        ADD_FAILURE() << "the Linux picture at (" << x << ", " << y << ") has " << std::hex << picture.At(x, y)
                      << ", not " << expected;
      }
    }
  }
  EXPECT_EQ(screen_off, 0) << "pixels of the banners and the face that differ on the screen";
  EXPECT_EQ(picture_off, 0) << "pixels of the banners and the face that differ in the Linux picture";
  report << "banners and face: " << screen_off << " pixels differ on the screen, " << picture_off
         << " in the Linux picture\n";

  // 2. Each edged control: its outermost ring differs from what lies beneath, all round, and
  // the ring just outside it does not.
  for (const Area& a : design.EdgedControls()) {
    int inner_misses = 0;
    int outer_misses = 0;
    const RECT r = a.rect;
    for (LONG y = r.top - 1; y <= r.bottom; ++y) {
      for (LONG x = r.left - 1; x <= r.right; ++x) {
        if (x < 0 || y < 0 || x >= design.width() || y >= design.height()) continue;
        const bool outer = !Inside(r, x, y);
        const bool ring = outer || x == r.left || x == r.right - 1 || y == r.top || y == r.bottom - 1;
        if (!ring) continue;
        const uint32_t beneath = background.At(x, y);
        for (const Picture* p : {&screen, &picture}) {
          if (outer && design.ShowsBackground(x, y) && p->At(x, y) != beneath) ++outer_misses;
          if (!outer && p->At(x, y) == beneath) ++inner_misses;
        }
      }
    }
    EXPECT_EQ(inner_misses, 0) << a.name << ": edge pixels that show what lies beneath";
    EXPECT_EQ(outer_misses, 0) << a.name << ": pixels just outside that do not";
    report << a.name << ": edge on (" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")"
           << (inner_misses + outer_misses == 0 ? "" : " NOT") << " in both\n";
  }

  // 3. The glyphs.
  for (const Area& a : design.TextAreas()) {
    const GlyphMatch m = MatchGlyphs(screen, picture, a, background);
    char line[200];
    std::snprintf(line, sizeof line, "%-22s ink %4d screen, %4d picture; shifted (%+d, %+d): %4d differ, %5.1f%%\n",
                  a.name.c_str(), m.screen_ink, m.picture_ink, m.dx, m.dy, m.differing, 100 * m.share());
    report << line;
    EXPECT_GT(m.screen_ink, 0) << a.name << ": no text on the screen";
    EXPECT_LE(m.share(), kGlyphTolerance) << a.name << ": the glyphs differ too much";
  }
  return report.str();
}

class OnTheScreen : public testing_support::FormSetWindowTest {
 protected:
  void SetUp() override {
    FormSetWindowTest::SetUp();
    folder_ = ScreenFolder();
    if (folder_.empty()) GTEST_SKIP() << "LUMBREL_SCREEN_DIR names no folder: scripts/test-windows runs these";
  }

  std::string Path(const char* name) const { return folder_ + "\\" + name; }

  // Where the dialog's inner area and the controls the script works with are on the screen.
  std::string Whereabouts() {
    std::ostringstream ready;
    POINT origin{0, 0};
    ClientToScreen(window_.hwnd(), &origin);
    RECT client{};
    GetClientRect(window_.hwnd(), &client);
    ready << "client " << origin.x << " " << origin.y << " " << client.right << " " << client.bottom << "\n";
    for (const char* name : {"TextBoxCol", "CommandOK"}) {
      const POINT p = CentreOf(ControlWindow(name));
      ready << name << " " << p.x << " " << p.y << "\n";
    }
    const POINT close = CloseBoxOf(window_.hwnd());
    ready << "closebox " << close.x << " " << close.y << "\n";
    return ready.str();
  }

  // Waits, with the dialog's messages running, until the user at the screen has ended it.
  Step AwaitTheUser() { return {"the user at the screen", [] {}, [] { return false; }}; }

  std::string folder_;
};

TEST_F(OnTheScreen, LooksLikeTheLinuxPictureAndTakesTheUsersTyping) {
  std::string report;
  using namespace std::chrono_literals;
  ShowWith(
      {
      {"announce the dialog",
       [&] {
         RedrawWindow(window_.hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
         GdiFlush();
         WriteFile(Path("ready"), Whereabouts());
       },
       [&] { return Exists(Path("shot.rgb")); }},
      Check("compare",
            [&] {
              const Design design(form());
              const Picture screen = ReadPicture(Path("shot.rgb"), design.width(), design.height());
              const Picture picture = ReadPicture(Path("reference.rgb"), design.width(), design.height());
              report = Compare(design, screen, picture);
              WriteFile(Path("compared"), report);
            }),
      // xdotool: a click into TextBoxCol, Home, Shift+End, "150", a click on CommandOK.
      AwaitTheUser(),
      },
      60s);
  std::printf("%s", report.c_str());
  EXPECT_EQ(form().state(), FormSet::State::Hidden);
  EXPECT_FALSE(settings().Cancelled);
  EXPECT_EQ(settings().ColSpacing, 150);
  EXPECT_EQ(form().TextOf("TextBoxCol"), "150");
}

TEST_F(OnTheScreen, ItsCloseBoxClickedOnTheScreenCancels) {
  using namespace std::chrono_literals;
  ShowWith({{"announce the dialog", [&] { WriteFile(Path("ready"), Whereabouts()); }, nullptr},
            // xdotool: a click on the close box.
            AwaitTheUser()},
           60s);
  EXPECT_EQ(form().state(), FormSet::State::NotLoaded);
  EXPECT_TRUE(settings().Cancelled);
}

}  // namespace
}  // namespace lumbrel::win32
