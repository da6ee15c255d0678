#pragma once
// The help and web links: the link opener `GoLink` behind the ribbon's help menu and the click
// handler of the settings dialog's LabelInfo labels. Both end in one shell request that opens
// the user manual beside the library or one of the maker's web pages.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "dialogs/form_set.h"

namespace lumbrel::addin {

/// The three web addresses. Defaults are compiled in; the user may override each one with an
/// environment variable (see LinkSettingsFromEnvironment).
struct LinkSettings {
  std::string HomePageUrl;
  std::string ProductPageUrl;
  std::string ChatGroupPageUrl;
  friend bool operator==(const LinkSettings&, const LinkSettings&) = default;
};

/// The compiled-in addresses.
LinkSettings DefaultLinkSettings();

/// The environment variables that override the defaults, in the order of LinkSettings.
inline constexpr std::string_view kHomePageUrlVariable = "LUMBREL_HOME_PAGE_URL";
inline constexpr std::string_view kProductPageUrlVariable = "LUMBREL_PRODUCT_PAGE_URL";
inline constexpr std::string_view kChatGroupPageUrlVariable = "LUMBREL_CHAT_GROUP_PAGE_URL";

/// The defaults, each replaced by its environment variable when that is set and not empty.
/// `lookup` stands for getenv.
LinkSettings LinkSettingsFromEnvironment(const std::function<const char*(const char*)>& lookup);

/// Whether a settings value may be handed to the shell: an absolute http or https address
/// with a host name and no spaces or control characters. Anything else (a file path, another
/// scheme, a text that the opener could take for an option) is never opened.
bool IsWebAddress(std::string_view text);

/// The file name of the user manual in the library's folder.
inline constexpr std::string_view kManualFileName = "使用说明书.pdf";

/// One request to the desktop shell to open a document or a web page.
struct ShellRequest {
  intptr_t owner_window = 0;
  std::string operation;   // "Open"
  std::string file;        // the web address, or the manual's full path (UTF-8)
  std::string parameters;  // ""
  std::string directory;   // the library's folder
  int32_t show = 1;        // a normal window
  friend bool operator==(const ShellRequest&, const ShellRequest&) = default;
};

/// Sends shell requests. The caller never looks at a result: nothing is reported when the
/// target does not open.
class Shell {
 public:
  virtual ~Shell() = default;
  virtual void Execute(const ShellRequest& request) = 0;
};

/// The folder of the library (here: of the running program); throws when it cannot be found.
using FolderSource = std::function<std::string()>;

/// What GoLink did. The ribbon callbacks ignore it; the command line reports it.
enum class LinkOutcome {
  Opened,           // the shell request was sent
  UnknownKey,       // the key is none of "vexa", "index", "qqgroup", "help": nothing done
  RejectedAddress,  // the setting is not an http(s) address: not opened
};

/// The link opener of one loaded library.
class LinkOpener : public dialogs::LinkHandler {
 public:
  /// `form` gives the owner window (it is loaded, not shown, when it is not loaded yet);
  /// all arguments must outlive the opener.
  LinkOpener(dialogs::FormSet& form, Shell& shell, FolderSource library_folder, LinkSettings settings);

  /// Opens the target of `key`, compared without regard to letter case with "vexa" (home page),
  /// "index" (product page), "qqgroup" (chat-group page) and "help" (the manual), in this order.
  /// Fails (throws) only when the owner window or the library's folder cannot be had.
  LinkOutcome GoLink(std::string_view key);

  /// The settings dialog's LabelInfo click: element 6 opens the product page, every other
  /// element the home page. A failure (no library folder) ends the click with nothing opened.
  void OnLabelClick(int16_t index) override;

  const LinkSettings& settings() const { return settings_; }
  /// What the latest GoLink or label click did.
  LinkOutcome last_outcome() const { return last_outcome_; }

 private:
  LinkOutcome OpenAddress(intptr_t owner, const std::string& folder, const std::string& address);
  void Send(intptr_t owner, const std::string& folder, std::string file);

  dialogs::FormSet& form_;
  Shell& shell_;
  FolderSource library_folder_;
  LinkSettings settings_;
  LinkOutcome last_outcome_ = LinkOutcome::UnknownKey;
};

}  // namespace lumbrel::addin
