#pragma once
// The settings dialog FormSet as a modal dialog of Calc's toolkit. The model (dialogs/) stays the
// one source of truth: each showing makes the dialog from the model's control table, with every
// control at its pixels from the design's twips at 96 dots per inch, the two banners as image
// controls showing the pixels the banner drew of itself, and hands every user action to the
// model (typing, "计算", "取消", the label clicks), which decides; the close box and Esc end the
// showing, which the model takes for a close. The dialog goes when the showing ends: the model
// keeps the texts a confirmation left, and the next showing is made from them.
//
// Tab order is the design's tab index, the focus opens on "计算", no button is the default or
// the cancel button, and the title is empty. The dialog is modal to the command's frame.

#include <com/sun/star/awt/XWindowPeer.hpp>
#include <com/sun/star/uno/Reference.hxx>
#include <com/sun/star/uno/XComponentContext.hpp>

#include "dialogs/form_set.h"

namespace lumbrel::libreoffice {

class CalcSettingsDialog : public dialogs::DialogUser {
 public:
  explicit CalcSettingsDialog(com::sun::star::uno::Reference<com::sun::star::uno::XComponentContext> context);

  /// The window the next showings are modal to: the running command's frame window; an empty
  /// reference makes the dialog a window of its own.
  void SetParent(com::sun::star::uno::Reference<com::sun::star::awt::XWindowPeer> parent) { parent_ = std::move(parent); }

  /// Shows the dialog modally and returns when it is closed, confirmed or cancelled. A failure of
  /// Calc's toolkit, or one inside a handler, ends the showing and is thrown from here; one of
  /// Calc's own as the HostError of "Show" with Calc's message.
  void Interact(dialogs::FormSet& form) override;

 private:
  void Show(dialogs::FormSet& form);

  com::sun::star::uno::Reference<com::sun::star::uno::XComponentContext> context_;
  com::sun::star::uno::Reference<com::sun::star::awt::XWindowPeer> parent_;
};

}  // namespace lumbrel::libreoffice
