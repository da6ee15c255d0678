#include "cli/dialog_settings.h"

namespace lumbrel::cli {

void SettingTexts::AddOptions(CLI::App& command, std::string_view help_prefix) {
  for (size_t i = 0; i < kSettingCount; ++i) {
    const SettingOption& setting = kSettingOptions[i];
    given[i] = command.add_option(std::string(setting.flag), texts[i],
                                  std::string(help_prefix) + "the text typed into the " + std::string(setting.meaning) +
                                      " box (" + std::string(setting.box) + "), read as the dialog reads it; default \"" +
                                      std::string(setting.initial_text) + "\"");
  }
}

bool SettingTexts::TypeInto(dialogs::FormSet& form) const {
  bool typed = false;
  for (size_t i = 0; i < kSettingCount; ++i) {
    if (given[i] != nullptr && given[i]->count() > 0) {
      form.TypeInto(kSettingOptions[i].box, texts[i]);
      typed = true;
    }
  }
  return typed;
}

void ConfirmingUser::Interact(dialogs::FormSet& form) {
  form.ClickOK();
  if (form.state() == dialogs::FormSet::State::Shown) {
    refusal = form.LastFailure();
    if (!refusal) refusal = dialogs::BoxFailure{"CommandOK", "", "the dialog stayed open"};
    form.Close();
  }
}

std::string RefusalMessage(const dialogs::BoxFailure& refusal) {
  for (const SettingOption& option : kSettingOptions) {
    if (option.box == refusal.box) {
      return std::string(option.flag) + ": the " + std::string(option.meaning) + " (" + refusal.box +
             ") does not take \"" + refusal.text + "\": " + refusal.reason;
    }
  }
  return "the settings dialog (" + refusal.box + ") does not take \"" + refusal.text + "\": " + refusal.reason;
}

}  // namespace lumbrel::cli
