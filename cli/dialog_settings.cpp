#include "cli/dialog_settings.h"

#include "cli/i18n.h"
#include "host/number_text.h"
#include "host/number_patterns.h"

namespace lumbrel::cli {
namespace {

// The blanks the dialog drops from a text before it reads the number.
std::string WithoutBlanks(std::string_view text) {
  std::string kept;
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\n') kept += c;
  }
  return kept;
}

}  // namespace

void SettingTexts::AddOptions(CLI::App& command, std::string_view help_prefix) {
  for (size_t i = 0; i < kSettingCount; ++i) {
    const SettingOption& setting = kSettingOptions[i];
    given[i] = command
                   .add_option(std::string(setting.flag), texts[i],
                               std::string(help_prefix) +
                                   TrFill("%1$s. The text typed into the box %2$s, read as the dialog reads it: blanks "
                                          "are dropped and the number ends at the first character that does not fit; "
                                          "default \"%3$s\"",
                                          {Tr(setting.help), setting.box->box, setting.box->initial_text}))
                   ->type_name(Tr("TEXT"));
  }
}

bool SettingTexts::TypeInto(dialogs::FormSet& form) const {
  bool typed = false;
  for (size_t i = 0; i < kSettingCount; ++i) {
    if (given[i] != nullptr && given[i]->count() > 0) {
      form.TypeInto(kSettingOptions[i].box->box, texts[i]);
      typed = true;
    }
  }
  return typed;
}

std::vector<std::string> SettingTexts::Warnings(const survey::DrawingSettings& settings) const {
  std::vector<std::string> warnings;
  for (size_t i = 0; i < kSettingCount; ++i) {
    if (given[i] == nullptr || given[i]->count() == 0) continue;
    const SettingOption& option = kSettingOptions[i];
    const std::string& text = texts[i];
    const double stored = option.box->Stored(settings);
    const std::string read = host::NumberText(stored);
    std::string why;
    if (WithoutBlanks(text).empty()) {
      why = Tr("the text is empty");
    } else if (const std::string unread = dialogs::UnreadPart(text); !unread.empty()) {
      why = unread == WithoutBlanks(text) ? std::string(Tr("there is no number at its start"))
                                          : TrFill("the reading stops at \"%1$s\"", {unread});
    } else if (option.whole() && dialogs::ReadDouble(text) != stored) {
      why = Tr("the box takes whole numbers, and halves go to the even one");
    } else if (const std::string written = host::FormatUpToThreeDecimals(stored);
               !option.whole() && dialogs::ReadDouble(written) != stored) {
      warnings.push_back(TrFill("%1$s \"%2$s\" is written as %3$s in the label lines, which keep three decimals",
                                {option.flag, text, written}));
      continue;
    } else {
      continue;
    }
    warnings.push_back(TrFill("%1$s \"%2$s\" reads as %3$s: %4$s", {option.flag, text, read, why}));
  }
  return warnings;
}

void ConfirmingUser::Interact(dialogs::FormSet& form) {
  form.ClickOK();
  if (form.state() == dialogs::FormSet::State::Shown) {
    refusal = form.LastFailure();
    if (!refusal) refusal = dialogs::BoxFailure{"CommandOK", "", base::N_("the dialog stayed open")};
    form.Close();
  }
}

std::string RefusalMessage(const dialogs::BoxFailure& refusal) {
  for (const SettingOption& option : kSettingOptions) {
    if (option.box->box == refusal.box) {
      return TrFill("%1$s: %2$s (%3$s) does not take \"%4$s\": %5$s",
                    {option.flag, Tr(option.meaning), refusal.box, refusal.text, Tr(refusal.reason)});
    }
  }
  return TrFill("the settings dialog (%1$s) does not take \"%2$s\": %3$s",
                {refusal.box, refusal.text, Tr(refusal.reason)});
}

}  // namespace lumbrel::cli
