#pragma once
// Who answers the settings dialog when the drawing command (test2) shows it inside the library:
// the one seam between the command and the dialog's window.

#include "dialogs/form_set.h"

namespace lumbrel::win32 {

/// The user of the settings dialog as the library shows it, for the library's lifetime. Until
/// the dialog is a window of its own, this user confirms the texts the dialog holds when it
/// shows (its defaults, or the values last confirmed) and closes it when the dialog refuses
/// one, which cancels the command.
dialogs::DialogUser& SettingsDialogUser();

}  // namespace lumbrel::win32
