#pragma once
// The module-wide state of one loaded library, shared by every Connect instance: the
// application reference, the drawing settings, the one settings dialog bound to them, the
// link opener, and what the add-in's host plugs in (resources, shell, the person in front of
// the dialog). The Windows library keeps one of these for its lifetime; the command line makes
// one per run; tests make their own.

#include <memory>

#include "addin/links.h"
#include "addin/resource_table.h"
#include "dialogs/form_set.h"
#include "survey/drawing_settings.h"
#include "host/host.h"

namespace lumbrel::addin {

class AddinModule {
 public:
  /// `resources` and `shell` must outlive the module. The settings dialog's banners draw their
  /// captions with `caption_painter`; nullptr leaves the captions to the platform's window.
  AddinModule(ResourceTable& resources, Shell& shell, FolderSource library_folder, LinkSettingsSource links,
              std::shared_ptr<const dialogs::TextPainter> caption_painter = nullptr);
  AddinModule(const AddinModule&) = delete;
  AddinModule& operator=(const AddinModule&) = delete;

  /// The host's application object while connected; nullptr otherwise.
  host::Application* application() const { return application_; }
  void SetApplication(host::Application* application) { application_ = application; }

  survey::DrawingSettings& settings() { return settings_; }
  dialogs::FormSet& form() { return form_; }
  LinkOpener& links() { return links_; }
  ResourceTable& resources() { return resources_; }

  /// Who acts in the settings dialog when the drawing command shows it: the real window's
  /// user on Windows, a scripted user on the command line. nullptr: the command cannot show it.
  dialogs::DialogUser* dialog_user() const { return dialog_user_; }
  void SetDialogUser(dialogs::DialogUser* user) { dialog_user_ = user; }

 private:
  ResourceTable& resources_;
  host::Application* application_ = nullptr;
  survey::DrawingSettings settings_;
  dialogs::FormSet form_;
  LinkOpener links_;
  dialogs::DialogUser* dialog_user_ = nullptr;
};

}  // namespace lumbrel::addin
