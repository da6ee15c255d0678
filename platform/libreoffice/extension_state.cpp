#include "platform/libreoffice/extension_state.h"

#include <stdexcept>

#include <com/sun/star/deployment/PackageInformationProvider.hpp>
#include <com/sun/star/deployment/XPackageInformationProvider.hpp>
#include <osl/file.hxx>

#include "picture/font.h"
#include "platform/libreoffice/calc_configuration.h"
#include "platform/libreoffice/uno_text.h"

namespace lumbrel::libreoffice {

namespace css = com::sun::star;

namespace {

// A plain pointer on purpose: a static destructor would run while Calc shuts down, after the
// services it would release have gone.
ExtensionState* g_state = nullptr;

}  // namespace

std::string ExtensionFolder(const css::uno::Reference<css::uno::XComponentContext>& context) {
  rtl::OUString url;
  try {
    url = css::deployment::PackageInformationProvider::get(context)->getPackageLocation(
        rtl::OUString::createFromAscii(kExtensionIdentifier));
  } catch (const css::uno::Exception& e) {
    throw std::runtime_error("the extension's folder is not known to Calc: " + MessageOf(e));
  }
  rtl::OUString path;
  if (url.isEmpty() || osl::FileBase::getSystemPathFromFileURL(url, path) != osl::FileBase::E_None) {
    throw std::runtime_error("the extension " + std::string(kExtensionIdentifier) + " is not installed in a folder");
  }
  return Utf8(path);
}

ExtensionState& ExtensionState::Get(const css::uno::Reference<css::uno::XComponentContext>& context) {
  if (!g_state) g_state = new ExtensionState(context);
  return *g_state;
}

ExtensionState::ExtensionState(const css::uno::Reference<css::uno::XComponentContext>& context)
    : shell_(context),
      module_(resources_, shell_, [context] { return ExtensionFolder(context); },
              // The web addresses in Calc's configuration, read at every click.
              [context] {
                return addin::LinkSettingsByName([&context](std::string_view name) {
                  return ConfigurationText(context, kLinkSettingsPath, name);
                });
              },
              // The banners' captions drawn into their own pixels, in the Song face the
              // picture of `lumbrel dialog` uses.
              picture::CaptionPainter()),
      settings_dialog_(context) {
  module_.SetDialogUser(&settings_dialog_);
}

}  // namespace lumbrel::libreoffice
