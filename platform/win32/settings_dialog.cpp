#include "platform/win32/settings_dialog.h"

namespace lumbrel::win32 {
namespace {

class ConfirmingUser final : public dialogs::DialogUser {
 public:
  void Interact(dialogs::FormSet& form) override {
    form.ClickOK();
    // A refused text keeps the dialog shown; nobody can type another, so the window closes.
    if (form.state() == dialogs::FormSet::State::Shown) form.Close();
  }
};

}  // namespace

dialogs::DialogUser& SettingsDialogUser() {
  static ConfirmingUser user;
  return user;
}

}  // namespace lumbrel::win32
