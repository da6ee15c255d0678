#include "dialogs/form_set.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace lumbrel::dialogs {

namespace {

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kNavy = 0x800000;  // blue 128 in the host's blue-green-red order

// The dialog's design: every control with its container, place and size in twips, caption or
// initial text and tab index, in the order the design lists them.
Control Design(std::string_view name, int16_t index, ControlKind kind, std::string_view container,
               int32_t left, int32_t top, int32_t width, int32_t height, std::string_view text,
               int16_t tab_index, uint32_t colour = kBlack) {
  return Control{name, index, kind, container, left, top, width, height, std::string(text),
                 tab_index, colour};
}

// The initial text of one of the settings' boxes.
constexpr std::string_view InitialText(std::string_view box) {
  for (const SettingBox& setting : kSettingBoxes) {
    if (setting.box == box) return setting.initial_text;
  }
  return "";
}

std::vector<Control> InitialControls() {
  using K = ControlKind;
  return {
      Design("uc1", -1, K::Banner, "", 0, 0, 5895, 1335, "横断面设置", -1),
      Design("LabelInfo", 0, K::Label, "uc1", 480, 630, 900, 180, "断面列间距", 5),
      Design("TextBoxCol", -1, K::TextBox, "uc1", 1560, 600, 1095, 270, InitialText("TextBoxCol"), 3),
      Design("LabelInfo", 1, K::Label, "uc1", 3120, 630, 900, 180, "断面行间距", 4),
      Design("TextBoxRow", -1, K::TextBox, "uc1", 4200, 600, 1095, 270, InitialText("TextBoxRow"), 2),
      Design("uc2", -1, K::Banner, "", 0, 1320, 5895, 1695, "桩号标注（相对于断面零坐标）", -1),
      Design("LabelInfo", 2, K::Label, "uc2", 600, 630, 630, 180, "X偏差值", 8),
      Design("TextBoxZHX", -1, K::TextBox, "uc2", 1560, 600, 1095, 270, InitialText("TextBoxZHX"), 6),
      Design("LabelInfo", 3, K::Label, "uc2", 3240, 630, 630, 180, "Y偏差值", 9),
      Design("TextBoxZHY", -1, K::TextBox, "uc2", 4200, 600, 1095, 270, InitialText("TextBoxZHY"), 7),
      Design("LabelInfo", 4, K::Label, "uc2", 600, 1110, 720, 180, "字体大小", 12),
      Design("TextBoxZHsize", -1, K::TextBox, "uc2", 1560, 1080, 1095, 270, InitialText("TextBoxZHsize"), 10),
      Design("LabelInfo", 5, K::Label, "uc2", 3240, 1110, 720, 180, "对齐方式", 13),
      Design("Text5", -1, K::TextBox, "uc2", 4200, 1080, 1095, 270, "MC", 11),
      Design("CommandOK", -1, K::Button, "", 2640, 3240, 1335, 375, "计算", 0),
      Design("CommandCancel", -1, K::Button, "", 4320, 3240, 1215, 375, "取消", 1),
      Design("LabelInfo", 6, K::Label, "", 360, 3360, 720, 180, "检查更新", 14, kNavy),
      Design("LabelInfo", 7, K::Label, "", 1320, 3360, 720, 180, "更多软件", 15, kNavy),
  };
}

}  // namespace

bool TakesFocus(const Control& control) {
  switch (control.kind) {
    case ControlKind::TextBox:
    case ControlKind::Button:
      return true;
    case ControlKind::Banner:
    case ControlKind::Label:
      return false;
  }
  // Reached only by a value outside the enumerators. Without a default label, compilers can warn
  // when a new kind is left out of the switch.
  return false;
}

bool IsLink(const Control& control) { return control.kind == ControlKind::Label && control.colour == kNavy; }

int32_t TwipsToPixels(int32_t twips, int32_t dots_per_inch) {
  // The product is formed in double, so large values cannot overflow int32_t. 5910 twips at 120
  // dpi are 492.5 and become 493.
  return static_cast<int32_t>(std::lround(static_cast<double>(twips) * dots_per_inch / 1440.0));
}

// Right and bottom come from the summed twips, not from a rounded width. At 144 dpi a left of 5
// and a width of 5 would round to 1 pixel each and add up to 2, but their sum of 10 twips gives a
// right edge of 1.
Rect PixelRect(const Control& c, int32_t dots_per_inch) {
  return Rect{TwipsToPixels(c.left_twips, dots_per_inch), TwipsToPixels(c.top_twips, dots_per_inch),
              TwipsToPixels(c.left_twips + c.width_twips, dots_per_inch),
              TwipsToPixels(c.top_twips + c.height_twips, dots_per_inch)};
}

FormSet::FormSet(survey::DrawingSettings& settings, std::shared_ptr<const TextPainter> caption_painter)
    : settings_(settings), caption_painter_(std::move(caption_painter)) {}
FormSet::~FormSet() = default;

void FormSet::Load() {
  controls_ = InitialControls();
  // The banners take their captions from the dialog's stored design, then are widened to the
  // dialog's inner width, uc1 first; their heights stay.
  uc1_ = std::make_unique<UserControl1>(caption_painter_);
  uc2_ = std::make_unique<UserControl1>(caption_painter_);
  for (auto [name, banner] : {std::pair{"uc1", uc1_.get()}, std::pair{"uc2", uc2_.get()}}) {
    // Find returns a const pointer; its distance from the start of the table gives the index for a
    // writable access.
    Control& c = controls_[static_cast<size_t>(Find(name) - controls_.data())];
    PropertyBag design;
    design.Write("Caption", c.text);
    banner->ReadProperties(design);
    c.width_twips = kWidthTwips;
  }
  focus_ = static_cast<size_t>(Find("CommandOK") - controls_.data());
  last_failure_.reset();
  // Set before the window is told, so a window that calls back into the form, for instance for its
  // handle, does not start a second load.
  state_ = State::Hidden;
  if (window_ != nullptr) {
    try {
      window_->Loaded(*this);
    } catch (...) {
      // Without its window the dialog did not load.
      Discard();
      throw;
    }
  }
}

void FormSet::Unload() {
  // Unloading always goes ahead and always leaves the outcome "cancelled".
  settings_.Cancelled = true;
  // The window hears of the unload while the controls still exist and Cancelled is already true,
  // so this must come before Discard.
  if (window_ != nullptr) window_->Unloading();
  Discard();
}

// Leaves focus_ at its old position; Focused and Load take care of that. Pointers handed out by
// Find or Banner dangle from here on.
void FormSet::Discard() {
  uc1_.reset();
  uc2_.reset();
  controls_.clear();
  last_failure_.reset();
  state_ = State::NotLoaded;
}

void FormSet::ShowModal(DialogUser& user) {
  if (state_ == State::Shown) throw std::logic_error("the settings dialog is already shown");
  if (state_ == State::NotLoaded) Load();
  // Must precede Paint and the user's steps, which all pass through RequireShown.
  state_ = State::Shown;
  last_failure_.reset();
  focus_ = static_cast<size_t>(Find("CommandOK") - controls_.data());
  // Each banner draws itself anew whenever the dialog is shown, at its size of that moment.
  for (auto [name, banner] : {std::pair{"uc1", uc1_.get()}, std::pair{"uc2", uc2_.get()}}) {
    const Control* c = Find(name);
    const Rect r = PixelRect(*c);
    banner->Show(r.right - r.left, r.bottom - r.top);
  }
  Paint();
  try {
    user.Interact(*this);
  } catch (...) {
    // The user went away in the middle: the window goes with it.
    if (state_ == State::Shown) Close();
    throw;
  }
  // After OK the state is Hidden and after Cancel NotLoaded, and Close would throw in either. Only
  // a user who returned without leaving the dialog gets here with it still shown.
  if (state_ == State::Shown) Close();
}

intptr_t FormSet::WindowHandle() {
  if (state_ == State::NotLoaded) Load();
  // The form cannot be copied or moved, so its address serves as a non-zero token that stays the
  // same for its lifetime.
  return window_ != nullptr ? window_->Handle() : reinterpret_cast<intptr_t>(this);
}

Control& FormSet::TextBox(std::string_view name) {
  // Casting const away is allowed because this overload runs on a non-const form; the search
  // itself stays in one place.
  return const_cast<Control&>(std::as_const(*this).TextBox(name));
}

const Control& FormSet::TextBox(std::string_view name) const {
  for (const Control& c : controls_) {
    if (c.kind == ControlKind::TextBox && c.name == name) return c;
  }
  throw std::invalid_argument("the settings dialog has no text box \"" + std::string(name) + "\"");
}

void FormSet::TypeInto(std::string_view text_box_name, std::string text) {
  if (state_ == State::NotLoaded) {
    // Check the name first, so that a wrong name does not load the dialog.
    const auto initial = InitialControls();
    if (std::none_of(initial.begin(), initial.end(), [&](const Control& c) {
          return c.kind == ControlKind::TextBox && c.name == text_box_name;
        })) {
      throw std::invalid_argument("the settings dialog has no text box \"" +
                                  std::string(text_box_name) + "\"");
    }
    Load();
  }
  Control& box = TextBox(text_box_name);
  box.text = std::move(text);
  // The focus is kept as a table position, which holds because the table is not resized while
  // loaded.
  if (state_ == State::Shown) focus_ = static_cast<size_t>(&box - controls_.data());
}

// Being const, this cannot load the dialog, so it looks the initial text up in a temporary table
// and returns a copy.
std::string FormSet::TextOf(std::string_view text_box_name) const {
  if (state_ == State::NotLoaded) {
    for (const Control& c : InitialControls()) {
      if (c.kind == ControlKind::TextBox && c.name == text_box_name) return c.text;
    }
    throw std::invalid_argument("the settings dialog has no text box \"" +
                                std::string(text_box_name) + "\"");
  }
  return TextBox(text_box_name).text;
}

void FormSet::RequireShown(std::string_view action) const {
  if (state_ != State::Shown) {
    throw std::logic_error(std::string(action) + ": the settings dialog is not shown");
  }
}

void FormSet::ClickOK() {
  RequireShown("click on CommandOK");
  focus_ = static_cast<size_t>(Find("CommandOK") - controls_.data());
  last_failure_.reset();
  for (const SettingBox& field : kSettingBoxes) {
    const Control& box = TextBox(field.box);
    try {
      if (field.whole != nullptr) {
        settings_.*field.whole = ReadInt32(box.text);
      } else {
        settings_.LabelSize = ReadDouble(box.text);
      }
    } catch (const NumericOverflow& e) {
      // The click ends at this box: no message, the dialog stays open, Cancelled keeps its value.
      last_failure_ = BoxFailure{std::string(field.box), box.text, e.message()};
      return;
    }
  }
  settings_.Cancelled = false;
  state_ = State::Hidden;
}

void FormSet::ClickCancel() {
  RequireShown("click on CommandCancel");
  settings_.Cancelled = true;
  Unload();
}

void FormSet::Close() {
  RequireShown("closing the window");
  Unload();
}

// The index is checked before the handler, so a bad one throws even when no handler is set. Plain
// captions are reported as well as links.
void FormSet::ClickLabel(int16_t index) {
  RequireShown("click on LabelInfo");
  if (index < 0 || index > 7) {
    throw std::out_of_range("LabelInfo has elements 0 to 7, not " + std::to_string(index));
  }
  if (link_handler_ != nullptr) link_handler_->OnLabelClick(index);
}

// Cannot undo a confirmation: OK hides the dialog, and painting then throws.
void FormSet::Paint() {
  RequireShown("painting");
  settings_.Cancelled = true;
}

std::optional<std::string> FormSet::LastFailedBox() const {
  if (!last_failure_) return std::nullopt;
  return last_failure_->box;
}

// Both name and index must match, so "LabelInfo" with the default index of -1 finds nothing.
const Control* FormSet::Find(std::string_view name, int16_t index) const {
  for (const Control& c : controls_) {
    if (c.name == name && c.index == index) return &c;
  }
  return nullptr;
}

const Control* FormSet::Focused() const {
  if (state_ == State::NotLoaded || focus_ >= controls_.size()) return nullptr;
  return &controls_[focus_];
}

void FormSet::Tab(bool forward) {
  RequireShown("Tab");
  std::vector<size_t> order;
  for (size_t i = 0; i < controls_.size(); ++i) {
    if (TakesFocus(controls_[i])) order.push_back(i);
  }
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return controls_[a].tab_index < controls_[b].tab_index; });
  auto at = std::find(order.begin(), order.end(), focus_);
  // A focus outside the list counts as the first entry.
  size_t pos = at == order.end() ? 0 : static_cast<size_t>(at - order.begin());
  // Adding the size before subtracting keeps the unsigned position from wrapping below zero: back
  // from 0 among eight is (0 + 8 - 1) % 8 = 7, which is Text5.
  pos = forward ? (pos + 1) % order.size() : (pos + order.size() - 1) % order.size();
  focus_ = order[pos];
}

const UserControl1* FormSet::Banner(std::string_view name) const {
  if (name == "uc1") return uc1_.get();
  if (name == "uc2") return uc2_.get();
  return nullptr;
}

}  // namespace lumbrel::dialogs
