#include "platform/libreoffice/settings_dialog.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include <com/sun/star/awt/FontDescriptor.hpp>
#include <com/sun/star/awt/FontUnderline.hpp>
#include <com/sun/star/awt/FontWeight.hpp>
#include <com/sun/star/awt/MouseButton.hpp>
#include <com/sun/star/awt/PosSize.hpp>
#include <com/sun/star/awt/PushButtonType.hpp>
#include <com/sun/star/awt/SystemPointer.hpp>
#include <com/sun/star/awt/Pointer.hpp>
#include <com/sun/star/awt/Toolkit.hpp>
#include <com/sun/star/awt/XActionListener.hpp>
#include <com/sun/star/awt/XButton.hpp>
#include <com/sun/star/awt/XControl.hpp>
#include <com/sun/star/awt/XControlContainer.hpp>
#include <com/sun/star/awt/XControlModel.hpp>
#include <com/sun/star/awt/XDialog.hpp>
#include <com/sun/star/awt/XLayoutConstrains.hpp>
#include <com/sun/star/awt/XMouseListener.hpp>
#include <com/sun/star/awt/XPointer.hpp>
#include <com/sun/star/awt/XTextComponent.hpp>
#include <com/sun/star/awt/XTextListener.hpp>
#include <com/sun/star/awt/XToolkit.hpp>
#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XNameContainer.hpp>
#include <com/sun/star/graphic/GraphicProvider.hpp>
#include <com/sun/star/graphic/XGraphic.hpp>
#include <com/sun/star/graphic/XGraphicProvider.hpp>
#include <com/sun/star/io/SequenceInputStream.hpp>
#include <com/sun/star/io/XInputStream.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <cppuhelper/implbase1.hxx>
#include <cppuhelper/implbase2.hxx>

#include "picture/dialog_picture.h"
#include "dialogs/user_control1.h"
#include "platform/libreoffice/uno_text.h"

namespace lumbrel::libreoffice {

namespace css = com::sun::star;
using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

namespace {

// The design's resolution: 15 twips a pixel.
constexpr int32_t kDotsPerInch = 96;

// A colour value of the design (blue-green-red) as the toolkit's 0xRRGGBB.
sal_Int32 ToolkitColour(uint32_t colour) {
  const auto c = static_cast<int32_t>(colour);
  return static_cast<sal_Int32>(dialogs::RedOf(c) << 16 | dialogs::GreenOf(c) << 8 | dialogs::BlueOf(c));
}

// The name of a control of the design in the toolkit's model, where every name must be its own:
// "LabelInfo3" for element 3 of the label array.
rtl::OUString ModelName(const dialogs::Control& control) {
  std::string name(control.name);
  if (control.index >= 0) name += std::to_string(control.index);
  return Ou(name);
}

// The control's rectangle in the dialog's inner area, in pixels.
dialogs::Rect DialogRect(const dialogs::FormSet& form, const dialogs::Control& control) {
  dialogs::Rect r = dialogs::PixelRect(control, kDotsPerInch);
  if (!control.container.empty()) {
    const dialogs::Rect outer = dialogs::PixelRect(*form.Find(control.container), kDotsPerInch);
    r.left += outer.left;
    r.right += outer.left;
    r.top += outer.top;
    r.bottom += outer.top;
  }
  return r;
}

// The face of the labels, boxes and buttons: SimSun at 9 points, as the design has it, else the
// Song face Debian has (the face of `lumbrel dialog`'s picture), else a Hei face: the toolkit
// takes the first of the list the system has.
css::awt::FontDescriptor DialogFont() {
  css::awt::FontDescriptor font;
  font.Name = Ou("SimSun;宋体;AR PL UMing CN;AR PL SungtiL GB;WenQuanYi Zen Hei");
  font.Height = 9;
  return font;
}

Reference<css::graphic::XGraphic> GraphicOf(const Reference<css::uno::XComponentContext>& context,
                                            const dialogs::PixelSurface& surface) {
  const std::string png = picture::EncodePng(surface);
  const Sequence<sal_Int8> bytes(reinterpret_cast<const sal_Int8*>(png.data()), static_cast<sal_Int32>(png.size()));
  const Reference<css::io::XInputStream> stream(css::io::SequenceInputStream::createStreamFromSequence(context, bytes),
                                                UNO_QUERY_THROW);
  css::beans::PropertyValue source;
  source.Name = "InputStream";
  source.Value <<= stream;
  return css::graphic::GraphicProvider::create(context)->queryGraphic(Sequence<css::beans::PropertyValue>(&source, 1));
}

// The dialog's face with the two banners on it, each as it drew itself when the dialog was
// shown: the background the other controls lie on.
dialogs::PixelSurface Background(const dialogs::FormSet& form) {
  dialogs::PixelSurface face(dialogs::TwipsToPixels(dialogs::FormSet::kWidthTwips, kDotsPerInch),
                             dialogs::TwipsToPixels(dialogs::FormSet::kHeightTwips, kDotsPerInch),
                             dialogs::UserControl1::kBackground);
  for (const dialogs::Control& c : form.Controls()) {
    const dialogs::UserControl1* banner = c.kind == dialogs::ControlKind::Banner ? form.Banner(c.name) : nullptr;
    if (banner == nullptr || banner->Surface().width() == 0) continue;
    const dialogs::Rect r = DialogRect(form, c);
    face.Draw(banner->Surface(), r.left, r.top);
  }
  return face;
}

// What one showing holds: the form, the toolkit's dialog, and the first failure of a handler,
// which ends the showing.
struct Showing {
  dialogs::FormSet& form;
  Reference<css::awt::XDialog> dialog;
  Reference<css::awt::XControlContainer> controls;
  std::exception_ptr failure;

  // Runs a user action on the model; a failure ends the showing. When the model is hidden or
  // unloaded afterwards, the dialog goes; when an OK click stopped at a box, the focus goes there.
  template <class Action>
  void Act(Action&& action) noexcept {
    try {
      action();
      if (form.state() != dialogs::FormSet::State::Shown) {
        dialog->endExecute();
      } else if (const auto& stopped = form.LastFailure()) {
        const Reference<css::awt::XWindow> box(controls->getControl(Ou(stopped->box)), UNO_QUERY);
        if (box.is()) box->setFocus();
      }
    } catch (...) {
      if (!failure) failure = std::current_exception();
      try {
        dialog->endExecute();
      } catch (...) {
      }
    }
  }
};

// The handler of one control: a button's click, a box's typing, a label's click.
class ControlHandler : public cppu::WeakImplHelper2<css::awt::XActionListener, css::awt::XTextListener> {
 public:
  ControlHandler(Showing& showing, const dialogs::Control& control)
      : showing_(showing), name_(control.name) {}

  void SAL_CALL actionPerformed(const css::awt::ActionEvent&) override {
    showing_.Act([&] {
      if (name_ == "CommandOK") {
        showing_.form.ClickOK();
      } else if (name_ == "CommandCancel") {
        showing_.form.ClickCancel();
      }
    });
  }

  void SAL_CALL textChanged(const css::awt::TextEvent& event) override {
    const Reference<css::awt::XTextComponent> box(event.Source, UNO_QUERY);
    if (!box.is()) return;
    const std::string text = Utf8(box->getText());
    showing_.Act([&] {
      if (showing_.form.state() == dialogs::FormSet::State::Shown) showing_.form.TypeInto(name_, text);
    });
  }

  void SAL_CALL disposing(const css::lang::EventObject&) override {}

 private:
  Showing& showing_;
  std::string name_;
};

class LabelHandler : public cppu::WeakImplHelper1<css::awt::XMouseListener> {
 public:
  LabelHandler(Showing& showing, int16_t index) : showing_(showing), index_(index) {}

  void SAL_CALL mousePressed(const css::awt::MouseEvent& event) override {
    if (event.Buttons != css::awt::MouseButton::LEFT) return;
    showing_.Act([&] { showing_.form.ClickLabel(index_); });
  }
  void SAL_CALL mouseReleased(const css::awt::MouseEvent&) override {}
  void SAL_CALL mouseEntered(const css::awt::MouseEvent&) override {}
  void SAL_CALL mouseExited(const css::awt::MouseEvent&) override {}
  void SAL_CALL disposing(const css::lang::EventObject&) override {}

 private:
  Showing& showing_;
  int16_t index_;
};

void Set(const Reference<css::beans::XPropertySet>& model, const char* name, const Any& value) {
  model->setPropertyValue(rtl::OUString::createFromAscii(name), value);
}

// The toolkit's model of one control of the design, with its text, tab stop and colours.
Reference<css::beans::XPropertySet> ModelOf(const Reference<css::lang::XMultiServiceFactory>& factory,
                                            const dialogs::Control& control) {
  Reference<css::beans::XPropertySet> model;
  const bool focus = dialogs::TakesFocus(control);
  switch (control.kind) {
    case dialogs::ControlKind::Banner:
      return nullptr;  // drawn into the dialog's background
    case dialogs::ControlKind::Label: {
      model.set(factory->createInstance("com.sun.star.awt.UnoControlFixedTextModel"), UNO_QUERY_THROW);
      Set(model, "Label", Any(Ou(control.text)));
      Set(model, "FontDescriptor", Any(DialogFont()));
      Set(model, "TextColor", Any(ToolkitColour(control.colour)));
      Set(model, "NoLabel", Any(true));
      if (dialogs::IsLink(control)) {
        css::awt::FontDescriptor font = DialogFont();
        font.Underline = css::awt::FontUnderline::SINGLE;
        Set(model, "FontDescriptor", Any(font));
      }
      break;
    }
    case dialogs::ControlKind::TextBox:
      model.set(factory->createInstance("com.sun.star.awt.UnoControlEditModel"), UNO_QUERY_THROW);
      Set(model, "Text", Any(Ou(control.text)));
      Set(model, "FontDescriptor", Any(DialogFont()));
      break;
    case dialogs::ControlKind::Button:
      model.set(factory->createInstance("com.sun.star.awt.UnoControlButtonModel"), UNO_QUERY_THROW);
      // The toolkit gives a button without a mnemonic one of its own, and one of letters after a
      // Chinese caption: "计算(A)". A mnemonic on a zero-width space keeps the caption as it is.
      Set(model, "Label", Any(Ou(control.text + "~\u200B")));
      Set(model, "FontDescriptor", Any(DialogFont()));
      Set(model, "PushButtonType", Any(static_cast<sal_Int16>(css::awt::PushButtonType_STANDARD)));
      Set(model, "DefaultButton", Any(false));
      break;
  }
  Set(model, "Tabstop", Any(focus));
  if (focus) Set(model, "TabIndex", Any(static_cast<sal_Int16>(control.tab_index)));
  return model;
}

// Puts the dialog in the middle of the window it is modal to, as a dialog of the system opens.
void Centre(const Reference<css::awt::XWindow>& dialog, const Reference<css::awt::XWindowPeer>& parent) {
  const Reference<css::awt::XWindow> owner(parent, UNO_QUERY);
  if (!owner.is()) return;
  const css::awt::Rectangle o = owner->getPosSize();
  const css::awt::Rectangle d = dialog->getPosSize();
  dialog->setPosSize(o.X + (o.Width - d.Width) / 2, o.Y + (o.Height - d.Height) / 2, 0, 0, css::awt::PosSize::POS);
}

}  // namespace

CalcSettingsDialog::CalcSettingsDialog(Reference<css::uno::XComponentContext> context) : context_(std::move(context)) {}

void CalcSettingsDialog::Interact(dialogs::FormSet& form) {
  const Reference<css::lang::XMultiComponentFactory> services = context_->getServiceManager();
  const Reference<css::awt::XControlModel> dialog_model(
      services->createInstanceWithContext("com.sun.star.awt.UnoControlDialogModel", context_), UNO_QUERY_THROW);
  const Reference<css::beans::XPropertySet> dialog_properties(dialog_model, UNO_QUERY_THROW);
  Set(dialog_properties, "Title", Any(Ou(dialogs::FormSet::kTitle)));
  Set(dialog_properties, "Moveable", Any(true));
  Set(dialog_properties, "Closeable", Any(true));
  const Reference<css::lang::XMultiServiceFactory> factory(dialog_model, UNO_QUERY_THROW);
  const Reference<css::container::XNameContainer> models(dialog_model, UNO_QUERY_THROW);
  Set(dialog_properties, "Graphic", Any(GraphicOf(context_, Background(form))));
  for (const dialogs::Control& c : form.Controls()) {
    const Reference<css::beans::XPropertySet> model = ModelOf(factory, c);
    if (model.is()) models->insertByName(ModelName(c), Any(model));
  }

  const Reference<css::awt::XControl> dialog(
      services->createInstanceWithContext("com.sun.star.awt.UnoControlDialog", context_), UNO_QUERY_THROW);
  dialog->setModel(dialog_model);
  const Reference<css::awt::XToolkit> toolkit(css::awt::Toolkit::create(context_), UNO_QUERY_THROW);
  dialog->createPeer(toolkit, parent_);

  Showing showing{form, Reference<css::awt::XDialog>(dialog, UNO_QUERY_THROW),
                  Reference<css::awt::XControlContainer>(dialog, UNO_QUERY_THROW), nullptr};
  // Every control at its pixels, as the design's twips give them at 96 dots per inch.
  const Reference<css::awt::XWindow> window(dialog, UNO_QUERY_THROW);
  window->setPosSize(0, 0, dialogs::TwipsToPixels(dialogs::FormSet::kWidthTwips, kDotsPerInch),
                     dialogs::TwipsToPixels(dialogs::FormSet::kHeightTwips, kDotsPerInch), css::awt::PosSize::SIZE);
  std::vector<Reference<css::uno::XInterface>> handlers;
  for (const dialogs::Control& c : form.Controls()) {
    if (c.kind == dialogs::ControlKind::Banner) continue;
    const Reference<css::awt::XControl> control = showing.controls->getControl(ModelName(c));
    const Reference<css::awt::XWindow> control_window(control, UNO_QUERY_THROW);
    const dialogs::Rect r = DialogRect(form, c);
    int32_t width = r.right - r.left, height = r.bottom - r.top;
    if (c.kind == dialogs::ControlKind::Label) {
      // A label as wide and high as its text needs where the system's face is larger than the
      // design's, so that its text is not cut off; it stays at its place.
      const Reference<css::awt::XLayoutConstrains> layout(control, UNO_QUERY);
      if (layout.is()) {
        const css::awt::Size needed = layout->getPreferredSize();
        width = std::max(width, static_cast<int32_t>(needed.Width));
        height = std::max(height, static_cast<int32_t>(needed.Height));
      }
    }
    control_window->setPosSize(r.left, r.top, width, height, css::awt::PosSize::POSSIZE);
    switch (c.kind) {
      case dialogs::ControlKind::Button: {
        Reference<css::awt::XActionListener> handler(new ControlHandler(showing, c));
        Reference<css::awt::XButton>(control, UNO_QUERY_THROW)->addActionListener(handler);
        handlers.push_back(handler);
        break;
      }
      case dialogs::ControlKind::TextBox: {
        Reference<css::awt::XTextListener> handler(new ControlHandler(showing, c));
        Reference<css::awt::XTextComponent>(control, UNO_QUERY_THROW)->addTextListener(handler);
        handlers.push_back(handler);
        break;
      }
      case dialogs::ControlKind::Label: {
        Reference<css::awt::XMouseListener> handler(new LabelHandler(showing, c.index));
        control_window->addMouseListener(handler);
        handlers.push_back(handler);
        if (dialogs::IsLink(c)) {
          // The pointer of a link: a hand over the text.
          const Reference<css::awt::XPointer> hand(
              services->createInstanceWithContext("com.sun.star.awt.Pointer", context_), UNO_QUERY);
          const Reference<css::awt::XWindowPeer> peer(control->getPeer(), UNO_QUERY);
          if (hand.is() && peer.is()) {
            hand->setType(css::awt::SystemPointer::REFHAND);
            peer->setPointer(hand);
          }
        }
        break;
      }
      case dialogs::ControlKind::Banner:
        break;
    }
  }
  Centre(window, parent_);
  const Reference<css::awt::XWindow> ok(showing.controls->getControl("CommandOK"), UNO_QUERY);

  struct Disposer {
    Reference<css::lang::XComponent> component;
    ~Disposer() {
      try {
        component->dispose();
      } catch (...) {
      }
    }
  } disposer{Reference<css::lang::XComponent>(dialog, UNO_QUERY_THROW)};
  // The focus opens on "计算", the first of the tab order.
  if (ok.is()) ok->setFocus();
  showing.dialog->execute();
  if (showing.failure) std::rethrow_exception(showing.failure);
}

}  // namespace lumbrel::libreoffice
