#include "addin/links.h"

#include <array>
#include <exception>

#include "host/ascii.h"

namespace lumbrel::addin {
namespace {

// The maker has no public site of its own, so no address is compiled in: a setting left empty
// opens its page of the manual beside the library, which every installation has.
struct Setting {
  std::string_view name;
  std::string_view variable;
  std::string LinkSettings::*field;
};
constexpr std::array<Setting, 3> kSettings = {{
    {kHomePageUrlName, kHomePageUrlVariable, &LinkSettings::HomePageUrl},
    {kProductPageUrlName, kProductPageUrlVariable, &LinkSettings::ProductPageUrl},
    {kChatGroupPageUrlName, kChatGroupPageUrlVariable, &LinkSettings::ChatGroupPageUrl},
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

}  // namespace

LinkSettings DefaultLinkSettings() { return {}; }

LinkSettings LinkSettingsByName(const std::function<std::optional<std::string>(std::string_view name)>& lookup) {
  LinkSettings settings;
  for (const Setting& s : kSettings) {
    if (std::optional<std::string> value = lookup(s.name)) settings.*s.field = std::move(*value);
  }
  return settings;
}

LinkSettings LinkSettingsFromEnvironment(const std::function<const char*(const char*)>& lookup) {
  LinkSettings settings;
  for (const Setting& s : kSettings) {
    const char* value = lookup(std::string(s.variable).c_str());
    if (value && *value) settings.*s.field = value;
  }
  return settings;
}

bool IsWebAddress(std::string_view text) {
  size_t rest;
  if (host::StartsWithIgnoringAsciiCase(text, "https://")) {
    rest = 8;
  } else if (host::StartsWithIgnoringAsciiCase(text, "http://")) {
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

LinkOpener::LinkOpener(dialogs::FormSet& form, Shell& shell, FolderSource library_folder, LinkSettingsSource settings)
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
      return OpenPage(owner, folder, settings_().HomePageUrl, kHomePage);
    case Target::ProductPage:
      return OpenPage(owner, folder, settings_().ProductPageUrl, kProductPage);
    case Target::ChatGroupPage:
      return OpenPage(owner, folder, settings_().ChatGroupPageUrl, kChatGroupPage);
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
    const LinkSettings settings = settings_();
    if (index == 6) {
      OpenPage(owner, folder, settings.ProductPageUrl, kProductPage);
    } else {
      OpenPage(owner, folder, settings.HomePageUrl, kHomePage);
    }
  } catch (const std::exception&) {
  }
}

LinkOutcome LinkOpener::OpenPage(intptr_t owner, const std::string& folder, const std::string& setting,
                                 std::string_view default_page) {
  if (setting.empty()) {
    Send(owner, folder, folder + "/" + std::string(default_page));
    return last_outcome_ = LinkOutcome::Opened;
  }
  // Only a web address goes to the shell: a path, another scheme or an option never does.
  if (!IsWebAddress(setting)) return last_outcome_ = LinkOutcome::RejectedAddress;
  Send(owner, folder, setting);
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
