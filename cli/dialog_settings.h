#pragma once
// The settings dialog driven from the command line: the five options that type into its boxes,
// and the user who confirms it. Shared by `draw` and by `press hdmButton2`.

#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "cli/commands.h"
#include "dialogs/form_set.h"

namespace lumbrel::cli {

/// One settings option: the text box it types into, and what the box is for.
struct SettingOption {
  std::string_view flag;
  std::string_view box;
  std::string_view meaning;
  std::string_view initial_text;
};

inline constexpr SettingOption kSettingOptions[] = {
    {"--col-spacing", "TextBoxCol", "column spacing", "200"},
    {"--row-spacing", "TextBoxRow", "row spacing", "200"},
    {"--label-x", "TextBoxZHX", "label X offset", "0"},
    {"--label-y", "TextBoxZHY", "label Y offset", "20"},
    {"--label-size", "TextBoxZHsize", "label size", "1"},
};
inline constexpr size_t kSettingCount = std::size(kSettingOptions);

/// The texts given on the command line for the five boxes; `given[i]` is null until added.
struct SettingTexts {
  std::string texts[kSettingCount];
  CLI::Option* given[kSettingCount] = {};

  /// Adds the five options to `command`; `help_prefix` starts each option's help text.
  void AddOptions(CLI::App& command, std::string_view help_prefix);
  /// Types every given text into its box; returns whether any was given.
  bool TypeInto(dialogs::FormSet& form) const;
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
