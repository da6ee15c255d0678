#pragma once
// The drawing settings dialog `FormSet` as a model: its controls, their texts, its lifecycle
// (not loaded, hidden, shown) and the store of the typed texts into survey::DrawingSettings on OK.
// A view (dialog_picture.h) draws it; a DialogUser plays the person in front of it.
//
// One instance per loaded library: this header makes no global. The add-in state object holds
// the one FormSet of its library (next to its DrawingSettings) and every use goes through it;
// the command line makes one per run.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/message.h"
#include "dialogs/user_control1.h"
#include "survey/drawing_settings.h"

namespace lumbrel::dialogs {

/// Receives the index (0 to 7) of a clicked LabelInfo element.
class LinkHandler {
 public:
  virtual ~LinkHandler() = default;
  virtual void OnLabelClick(int16_t index) = 0;
};

class FormSet;

/// The user during a modal showing: types, clicks and closes until the dialog is hidden or unloaded.
class DialogUser {
 public:
  virtual ~DialogUser() = default;
  virtual void Interact(FormSet& form) = 0;
};

/// A number in a text box beyond what its field can hold.
class NumericOverflow : public base::Error {
 public:
  using base::Error::Error;
};

/// The numeric reading of a text box's text: spaces, tabs and line feeds dropped; an optional
/// sign, digits, one period, an exponent with E or D; or &H hexadecimal / &O octal digits.
/// Reading stops at the first character that does not fit; no number at the start reads 0.
/// Up to four hexadecimal (six octal) digits are a 16-bit value and up to eight hexadecimal
/// (eleven octal) a 32-bit one, so "&HFFFF" and "&HFFFFFFFF" read -1 and "&H10000" 65536.
/// Throws NumericOverflow for a number beyond the range of a double.
double ReadDouble(std::string_view typed);

/// What the numeric reading leaves of `typed`, blanks dropped: "mm" of "200 mm", "abc" of
/// "abc", "" when the number takes the whole text. Throws NumericOverflow as ReadDouble does.
std::string UnreadPart(std::string_view typed);

/// ReadDouble rounded to the nearest whole number, halves to the even neighbour;
/// throws NumericOverflow outside -2147483648 to 2147483647.
int32_t ReadInt32(std::string_view typed);

enum class ControlKind { Banner, Label, TextBox, Button };

/// One control of the dialog as the view and the Windows shell lay it out.
struct Control {
  std::string_view name;       // "uc1", "LabelInfo", "TextBoxCol", "CommandOK", ...
  int16_t index = -1;          // LabelInfo element 0 to 7; -1 for the others
  ControlKind kind = ControlKind::Label;
  std::string_view container;  // "" for the dialog itself, else "uc1" or "uc2"
  int32_t left_twips = 0;      // within the container
  int32_t top_twips = 0;
  int32_t width_twips = 0;
  int32_t height_twips = 0;
  std::string text;            // caption, or the text box's current text
  int16_t tab_index = -1;      // -1: takes no focus
  uint32_t colour = 0;         // text colour, blue-green-red (0x800000 is navy)
};

/// Whether the control is one the tab key and the opening focus reach: the text boxes and buttons.
bool TakesFocus(const Control& control);
/// Whether the control is a link: a navy label, whose click opens a web page.
bool IsLink(const Control& control);

/// Twips to whole pixels at `dots_per_inch` (1440 twips to the inch, so 15 twips a pixel at 96),
/// halves away from zero.
int32_t TwipsToPixels(int32_t twips, int32_t dots_per_inch = 96);

/// The control's rectangle in pixels within its container at `dots_per_inch`. Each edge is
/// converted on its own, so that controls that meet in twips meet in pixels at any resolution.
Rect PixelRect(const Control& control, int32_t dots_per_inch = 96);

/// The platform's own window of the dialog, where a platform shows one: made when the dialog
/// loads, destroyed when it unloads, and its handle is then the dialog's window handle.
class DialogWindow {
 public:
  virtual ~DialogWindow() = default;
  /// The dialog has loaded (its controls hold their initial texts): make the window, hidden.
  /// May throw; the dialog then stays not loaded.
  virtual void Loaded(FormSet& form) = 0;
  /// The dialog is unloading: the window goes.
  virtual void Unloading() noexcept = 0;
  /// The window's handle while the dialog is loaded.
  virtual intptr_t Handle() const = 0;
};

/// One of the five boxes whose numbers OK stores in the drawing settings: the box, the text it
/// holds when the dialog loads, and the setting it fills (a whole number, or LabelSize).
struct SettingBox {
  std::string_view box;
  std::string_view initial_text;
  int32_t survey::DrawingSettings::*whole;  // nullptr: the double LabelSize

  /// What OK stored from this box.
  double Stored(const survey::DrawingSettings& settings) const {
    return whole != nullptr ? settings.*whole : settings.LabelSize;
  }
};
/// The five, in the order OK reads them; each value is stored as soon as its box has been
/// read, so a later failing box leaves the earlier values stored.
inline constexpr SettingBox kSettingBoxes[] = {
    {"TextBoxCol", "200", &survey::DrawingSettings::ColSpacing},
    {"TextBoxRow", "200", &survey::DrawingSettings::RowSpacing},
    {"TextBoxZHX", "0", &survey::DrawingSettings::LabelOffsetX},
    {"TextBoxZHY", "20", &survey::DrawingSettings::LabelOffsetY},
    {"TextBoxZHsize", "1", nullptr},
};

/// Why the last OK click stopped: the box it stopped at, its text, and what was wrong.
struct BoxFailure {
  std::string box;
  std::string text;
  base::Message reason;
};

class FormSet {
 public:
  enum class State { NotLoaded, Hidden, Shown };

  /// The inner area of the dialog window; its title text is empty.
  static constexpr int32_t kWidthTwips = 5910;
  static constexpr int32_t kHeightTwips = 3750;
  static constexpr std::string_view kTitle = "";

  /// `settings` is the record the dialog fills; it must outlive the form. The banners draw
  /// their captions with `caption_painter`; nullptr leaves the captions to the platform.
  explicit FormSet(survey::DrawingSettings& settings,
                   std::shared_ptr<const TextPainter> caption_painter = nullptr);
  ~FormSet();
  FormSet(const FormSet&) = delete;
  FormSet& operator=(const FormSet&) = delete;

  State state() const { return state_; }

  /// Loads if needed, shows, paints (Cancelled = true) and lets the user interact; returns once
  /// the dialog is hidden or unloaded. A user who returns while the dialog is still shown has
  /// closed the window. Throws std::logic_error when the dialog is already shown.
  void ShowModal(DialogUser& user);

  /// Loads the dialog without showing it when it is not loaded; the window's handle, or a
  /// stable non-zero token when no platform window is attached.
  intptr_t WindowHandle();

  /// Attaches the platform's window (nullptr: none). Attach it while the dialog is not loaded;
  /// it must outlive its attachment.
  void SetWindow(DialogWindow* window) { window_ = window; }

  /// Sets a text box's text; loads the dialog first when it is not loaded (as touching a control
  /// of an unloaded form does). Names: "TextBoxCol", "TextBoxRow", "TextBoxZHX", "TextBoxZHY",
  /// "TextBoxZHsize", "Text5". While the dialog is shown the focus moves to the box.
  /// Throws std::invalid_argument for another name.
  void TypeInto(std::string_view text_box_name, std::string text);
  /// The text box's current text (its initial text when the dialog is not loaded).
  /// Throws std::invalid_argument for a name that is not a text box.
  std::string TextOf(std::string_view text_box_name) const;

  /// The user's actions while the dialog is shown; each throws std::logic_error otherwise.
  /// ClickOK never throws for the boxes' texts: a failing box keeps the dialog shown
  /// (see LastFailure).
  void ClickOK();
  void ClickCancel();
  void Close();  // the window's close button
  void ClickLabel(int16_t index);  // 0 to 7, else std::out_of_range
  void Paint();

  /// nullptr: label clicks do nothing. The handler must outlive its use.
  void SetLinkHandler(LinkHandler* handler) { link_handler_ = handler; }

  /// Where the last OK click stopped; empty when it ran to its end or none was made since
  /// the dialog was shown.
  const std::optional<BoxFailure>& LastFailure() const { return last_failure_; }
  std::optional<std::string> LastFailedBox() const;

  /// The control table, in the order of the dialog's design; empty while not loaded.
  /// Text boxes show their current texts. This and the pointers below stay valid until the
  /// dialog unloads.
  std::span<const Control> Controls() const { return controls_; }
  /// A control by name (and LabelInfo index); nullptr when there is none.
  const Control* Find(std::string_view name, int16_t index = -1) const;
  /// The control that has the keyboard focus: "CommandOK" when the dialog opens; nullptr while
  /// not loaded.
  const Control* Focused() const;
  /// Moves the focus along the tab order among the text boxes and buttons (the Tab key);
  /// backwards with `forward` false. Throws std::logic_error when the dialog is not shown.
  void Tab(bool forward = true);

  /// The banner `uc1` or `uc2`: its caption and the image it drew when last shown;
  /// nullptr while the dialog is not loaded or for another name.
  const UserControl1* Banner(std::string_view name) const;

 private:
  void Load();
  void Unload();
  // Drops the controls and banners; the dialog is then not loaded.
  void Discard();
  void RequireShown(std::string_view action) const;
  Control& TextBox(std::string_view name);
  const Control& TextBox(std::string_view name) const;

  survey::DrawingSettings& settings_;
  std::shared_ptr<const TextPainter> caption_painter_;
  State state_ = State::NotLoaded;
  std::vector<Control> controls_;
  std::unique_ptr<UserControl1> uc1_;
  std::unique_ptr<UserControl1> uc2_;
  size_t focus_ = 0;
  LinkHandler* link_handler_ = nullptr;
  DialogWindow* window_ = nullptr;
  std::optional<BoxFailure> last_failure_;
};

/// The drawing command's seam: ShowModal() shows the form with this user.
class FormSetDialog : public survey::ModalDialog {
 public:
  FormSetDialog(FormSet& form, DialogUser& user) : form_(form), user_(user) {}
  void ShowModal() override { form_.ShowModal(user_); }

 private:
  FormSet& form_;
  DialogUser& user_;
};

}  // namespace lumbrel::dialogs
