#pragma once
// What self-registration writes into the registry and unregistration removes, as data: the two
// classes with their ProgIDs as in-process servers, their dispatch interfaces, the type library,
// and the spreadsheet program's add-in entry for Verolan.Connect. The Windows shell applies it
// through a RegistryEditor on the real registry; tests apply it to one in memory.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lumbrel::addin {

enum class RegistryRoot { ClassesRoot, CurrentUser };

/// A key below a root, with "\" between its parts.
struct RegistryKey {
  RegistryRoot root;
  std::string path;
  friend auto operator<=>(const RegistryKey&, const RegistryKey&) = default;
};

/// REG_SZ or REG_DWORD.
using RegistryData = std::variant<std::string, uint32_t>;

struct RegistryValue {
  RegistryKey key;
  std::string name;  // "" is the key's default value
  RegistryData data;
  friend bool operator==(const RegistryValue&, const RegistryValue&) = default;
};

/// The spreadsheet program's add-in key, below HKEY_CURRENT_USER (per user, every version).
inline constexpr std::string_view kAddinsKey = "Software\\Microsoft\\Office\\Excel\\Addins";
inline constexpr std::string_view kAddinFriendlyName = "Tavelo";
inline constexpr uint32_t kLoadAtStartup = 3;

/// The library's folder with its closing backslash, as an installer's folder property gives it,
/// so that self-registration and the installer write the same text.
std::string FolderOf(std::string_view module_path);

/// The values registration writes, in the order it writes them. `module_path` is the library's
/// full path (InprocServer32 and the type library point at it).
std::vector<RegistryValue> RegistrationValues(std::string_view module_path);

/// The keys registration creates and unregistration deletes with everything below them. No other
/// key is touched: shared parents such as CLSID or the Addins key stay.
std::vector<RegistryKey> RegistrationKeys();

/// Writes and deletes registry entries (the registry API on Windows).
class RegistryEditor {
 public:
  virtual ~RegistryEditor() = default;
  /// Creates the key and its parents as needed and sets the value; throws on failure.
  virtual void SetValue(const RegistryValue& value) = 0;
  /// Deletes the key with all its subkeys and values; a missing key is no failure.
  virtual void DeleteTree(const RegistryKey& key) = 0;
};

enum class RegistrationAction { Register, Unregister };

/// DllRegisterServer and DllUnregisterServer in one: Register writes RegistrationValues, and
/// when a write fails it removes what it wrote before passing the failure on; Unregister
/// deletes RegistrationKeys.
void ApplyRegistration(RegistrationAction action, std::string_view module_path, RegistryEditor& registry);

}  // namespace lumbrel::addin
