#pragma once
// ASCII letters and their case, the one place for it: function names, error literals, logical
// words, sheet names, file extensions and control ids all ignore case the same way, whatever
// the locale (std::tolower would follow it and turn an "I" into a dotless "ı" under Turkish).
// Bytes beyond ASCII are never changed, so UTF-8 texts pass through whole.

#include <string>
#include <string_view>

namespace lumbrel::host {

constexpr bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

/// "Round" -> "ROUND"; bytes beyond ASCII stay as they are.
inline std::string AsciiUppercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

/// ".XLSX" -> ".xlsx"; bytes beyond ASCII stay as they are.
inline std::string AsciiLowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

/// Whether the texts are equal once ASCII letters are taken without their case.
constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

/// Whether `text` starts with `prefix` once ASCII letters are taken without their case.
constexpr bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

/// The same equality for wide texts (the member names an automation client asks for): units
/// beyond ASCII must be equal as they are.
constexpr bool EqualsIgnoringAsciiCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  auto upper = [](wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; };
  for (size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

}  // namespace lumbrel::host
