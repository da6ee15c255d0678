#pragma once
// The settings dialog driven from the command line: the five options that type into its boxes,
// and the user who confirms it. Shared by `draw` and by `press hdmButton2`.

#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "dialogs/form_set.h"
#include "survey/drawing_settings.h"

namespace lumbrel::cli {

/// One settings option: the text box it types into (with the box's initial text and the
/// setting it fills), and what the box is for.
struct SettingOption {
  std::string_view flag;
  const dialogs::SettingBox* box;
  const char* meaning;  // in messages: "the row spacing"
  const char* help;     // in --help, with its unit
  /// A whole number; else a number with decimals.
  bool whole() const { return box->whole != nullptr; }
};

inline constexpr SettingOption kSettingOptions[] = {
    {"--col-spacing", &dialogs::kSettingBoxes[0], TrMark("the column spacing"),
     TrMark("the column spacing (断面列间距): how far each section's drawing origin lies right of the one before, in "
            "drawing units (metres); a whole number")},
    {"--row-spacing", &dialogs::kSettingBoxes[1], TrMark("the row spacing"),
     TrMark("the row spacing (断面行间距): how far each section's drawing origin lies above the one before, in "
            "drawing units (metres); a whole number")},
    {"--label-x", &dialogs::kSettingBoxes[2], TrMark("the label X offset"),
     TrMark("the label X offset (X偏差值): where the station label's centre lies right of its section's origin, in "
            "drawing units (metres); a whole number")},
    {"--label-y", &dialogs::kSettingBoxes[3], TrMark("the label Y offset"),
     TrMark("the label Y offset (Y偏差值): where the station label's centre lies above its section's origin, in "
            "drawing units (metres); a whole number")},
    {"--label-size", &dialogs::kSettingBoxes[4], TrMark("the label size"),
     TrMark("the label size (字体大小): the text height of the station labels, in drawing units (metres); may have "
            "decimals")},
};
inline constexpr size_t kSettingCount = std::size(kSettingOptions);
static_assert(kSettingCount == std::size(dialogs::kSettingBoxes), "an option for each of the settings' boxes");

/// The texts given on the command line for the five boxes; `given[i]` is null until added.
struct SettingTexts {
  std::string texts[kSettingCount];
  CLI::Option* given[kSettingCount] = {};

  /// Adds the five options to `command`; `help_prefix` starts each option's help text.
  void AddOptions(CLI::App& command, std::string_view help_prefix);
  /// Types every given text into its box; returns whether any was given.
  bool TypeInto(dialogs::FormSet& form) const;
  /// For each given text that the dialog read as something else than what was typed (a
  /// reading that stops early, a whole number rounded, a label size with more than three
  /// decimals), what it read and why; `settings` holds what the dialog stored.
  std::vector<std::string> Warnings(const survey::DrawingSettings& settings) const;
};

/// The person at the settings dialog: the texts are in the boxes before it shows; this user
/// clicks OK, and closes the window when the dialog refuses a text, noting which and why.
class ConfirmingUser : public dialogs::DialogUser {
 public:
  void Interact(dialogs::FormSet& form) override;
  std::optional<dialogs::BoxFailure> refusal;
};

/// "--row-spacing: the row spacing (TextBoxRow) does not take "3000000000": ..."
std::string RefusalMessage(const dialogs::BoxFailure& refusal);

}  // namespace lumbrel::cli
