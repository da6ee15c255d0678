#include "addin/links.h"

#include <array>
#include <exception>

#include "host/ascii.h"

namespace lumbrel::addin {
namespace {

// The maker's pages. The maker has no public site of its own yet, so the defaults use the
// reserved .example domain; a user points them at real pages with the environment variables.
constexpr std::string_view kDefaultHomePage = "https://verolan.example/";
constexpr std::string_view kDefaultProductPage = "https://verolan.example/lumbrel/";
constexpr std::string_view kDefaultChatGroupPage = "https://verolan.example/lumbrel/qqgroup/";

struct SettingVariable {
  std::string_view variable;
  std::string LinkSettings::*field;
};
constexpr std::array<SettingVariable, 3> kSettingVariables = {{
    {kHomePageUrlVariable, &LinkSettings::HomePageUrl},
    {kProductPageUrlVariable, &LinkSettings::ProductPageUrl},
    {kChatGroupPageUrlVariable, &LinkSettings::ChatGroupPageUrl},
}};

enum class Target { HomePage, ProductPage, ChatGroupPage, Manual };

struct LinkKey {
  std::string_view key;
  Target target;
};
// Tested in this order; the first key that matches decides.
constexpr std::array<LinkKey, 4> kLinkKeys = {{
    {"vexa", Target::HomePage},
    {"index", Target::ProductPage},
    {"qqgroup", Target::ChatGroupPage},
    {"help", Target::Manual},
}};

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return host::EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

LinkSettings DefaultLinkSettings() {
  return {std::string(kDefaultHomePage), std::string(kDefaultProductPage), std::string(kDefaultChatGroupPage)};
}

LinkSettings LinkSettingsFromEnvironment(const std::function<const char*(const char*)>& lookup) {
  LinkSettings settings = DefaultLinkSettings();
  for (const SettingVariable& v : kSettingVariables) {
    const char* value = lookup(std::string(v.variable).c_str());
    if (value && *value) settings.*v.field = value;
  }
  return settings;
}

bool IsWebAddress(std::string_view text) {
  size_t rest;
  if (StartsWithNoCase(text, "https://")) {
    rest = 8;
  } else if (StartsWithNoCase(text, "http://")) {
    rest = 7;
  } else {
    return false;
  }
  if (rest >= text.size()) return false;
  char first = text[rest];
  if (first == '/' || first == '?' || first == '#' || first == ':' || first == '@') return false;
  for (unsigned char c : text) {
    if (c <= 0x20 || c == 0x7F) return false;
  }
  return true;
}

LinkOpener::LinkOpener(dialogs::FormSet& form, Shell& shell, FolderSource library_folder, LinkSettings settings)
    : form_(form), shell_(shell), library_folder_(std::move(library_folder)), settings_(std::move(settings)) {}

LinkOutcome LinkOpener::GoLink(std::string_view key) {
  const std::string lower = host::AsciiLowercase(key);
  const LinkKey* match = nullptr;
  for (const LinkKey& k : kLinkKeys) {
    if (lower == k.key) {
      match = &k;
      break;
    }
  }
  if (!match) return last_outcome_ = LinkOutcome::UnknownKey;

  // The owner window is the settings dialog's; asking for it loads the dialog unseen.
  const intptr_t owner = form_.WindowHandle();
  const std::string folder = library_folder_();
  switch (match->target) {
    case Target::HomePage:
      return OpenAddress(owner, folder, settings_.HomePageUrl);
    case Target::ProductPage:
      return OpenAddress(owner, folder, settings_.ProductPageUrl);
    case Target::ChatGroupPage:
      return OpenAddress(owner, folder, settings_.ChatGroupPageUrl);
    case Target::Manual:
      Send(owner, folder, folder + "/" + std::string(kManualFileName));
      return last_outcome_ = LinkOutcome::Opened;
  }
  return last_outcome_ = LinkOutcome::UnknownKey;
}

void LinkOpener::OnLabelClick(int16_t index) {
  // A click is an event of the dialog: a failure ends the click and nothing else, so that the
  // dialog, and the drawing command waiting on it, go on as if the label had not been clicked.
  try {
    const intptr_t owner = form_.WindowHandle();
    const std::string folder = library_folder_();
    OpenAddress(owner, folder, index == 6 ? settings_.ProductPageUrl : settings_.HomePageUrl);
  } catch (const std::exception&) {
  }
}

LinkOutcome LinkOpener::OpenAddress(intptr_t owner, const std::string& folder, const std::string& address) {
  if (!IsWebAddress(address)) return last_outcome_ = LinkOutcome::RejectedAddress;
  Send(owner, folder, address);
  return last_outcome_ = LinkOutcome::Opened;
}

void LinkOpener::Send(intptr_t owner, const std::string& folder, std::string file) {
  ShellRequest request;
  request.owner_window = owner;
  request.operation = "Open";
  request.file = std::move(file);
  request.parameters = "";
  request.directory = folder;
  request.show = 1;
  shell_.Execute(request);
}

}  // namespace lumbrel::addin
