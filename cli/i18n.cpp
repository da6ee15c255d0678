#include "cli/i18n.h"

#include <libintl.h>

#include <clocale>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

namespace lumbrel::cli {
namespace {

constexpr const char* kDomain = "lumbrel";

// The messages of the layers below the command line (the file readers and writers, the sheet,
// the settings dialog, the command-line parser) that a user meets most, as they write them.
// Each is a pattern: %1$s, %2$s, ... stand for the values it carries.
constexpr const char* kKnownMessages[] = {
    // Reading a workbook file.
    TrMark("%1$s: no such file"),
    TrMark("%1$s: not a regular file"),
    TrMark("%1$s: not a .xlsx file (no zip package)"),
    TrMark("%1$s: not a .xlsx package (no [Content_Types].xml)"),
    TrMark("%1$s: not a .xlsx package (no workbook part)"),
    TrMark("%1$s: cannot open it (%2$s)"),
    TrMark("%1$s: no sheet named \"%2$s\"; the sheets are %3$s"),
    TrMark("%1$s: no sheet named \"%2$s\"; a .csv file has one sheet, \"%3$s\""),
    TrMark("%1$s:%2$s: a NUL byte (this is no text file)"),
    TrMark("%1$s:%2$s: a quoted field is not closed"),
    TrMark("%1$s:%2$s: text after the closing quote of a field (a quote inside a field is written \"\")"),
    // Writing one.
    TrMark("%1$s: cannot create a file in %2$s (%3$s)"),
    TrMark("%1$s: cannot put the result in place (%2$s)"),
    TrMark("cannot write %1$s: %2$s"),
    // The sheet and the commands on it.
    TrMark("ActiveSheet: the active sheet \"%1$s\" is no worksheet"),
    TrMark("%1$s holds the text %2$s, which is no number"),
    TrMark("%1$s holds %2$s, which is no number"),
    TrMark("%1$s holds %2$s, which tells neither a point row nor a separator row"),
    TrMark("the origin of row %1$s, %2$s x %3$s = %4$s, is outside the 32-bit range"),
    // The settings dialog's reading of a number.
    TrMark("number outside the whole-number range -2147483648 to 2147483647"),
    TrMark("number beyond the range of a double"),
    TrMark("number too large"),
    // A DXF layer name.
    TrMark("an empty name"),
    TrMark("longer than 255 characters"),
    TrMark("a blank at its start or end"),
    TrMark("a character beyond printable ASCII"),
    TrMark("the character %1$s"),
    // The command-line parser.
    TrMark("A subcommand is required"),
    TrMark("%1$s is required"),
    TrMark("%1$s excludes %2$s"),
    TrMark("%1$s requires %2$s"),
    TrMark("The following argument was not expected: %1$s"),
    TrMark("The following arguments were not expected: %1$s"),
    TrMark("%1$s: 1 required %2$s missing"),
    TrMark("%1$s not in {%2$s}"),
};

const char* FirstSet(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return nullptr;
}

bool IsPlainLocale(std::string_view name) { return name.empty() || name == "C" || name == "POSIX"; }

// Matches `message` against `pattern`, whose %N$s stand for any text; the values in the order
// of their numbers.
bool Match(std::string_view pattern, std::string_view message, std::vector<std::string>& values) {
  // The pattern as literal pieces and the numbers between them.
  std::vector<std::string> literals(1);
  std::vector<int> numbers;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 3 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9' &&
        pattern.substr(i + 2, 2) == "$s") {
      numbers.push_back(pattern[i + 1] - '0');
      literals.emplace_back();
      i += 3;
    } else {
      literals.back() += pattern[i];
    }
  }
  if (!message.starts_with(literals.front())) return false;
  size_t at = literals.front().size();
  std::vector<std::string> found(numbers.size());
  for (size_t k = 0; k < numbers.size(); ++k) {
    const std::string& next = literals[k + 1];
    size_t end = 0;
    if (k + 1 == numbers.size()) {
      // The last value runs up to the literal that ends the message.
      if (message.size() < at + next.size() || !message.ends_with(next)) return false;
      end = message.size() - next.size();
    } else {
      end = message.find(next, at);
      if (end == std::string_view::npos || next.empty()) return false;
    }
    found[k] = std::string(message.substr(at, end - at));
    at = end + next.size();
  }
  if (numbers.empty() && message.size() != at) return false;
  values.assign(9, "");
  for (size_t k = 0; k < numbers.size(); ++k) values[static_cast<size_t>(numbers[k] - 1)] = found[k];
  return true;
}

}  // namespace

void SetUpLanguage(const std::string& catalog_folder) {
  if (std::setlocale(LC_ALL, "") == nullptr) {
    // The locale the user names is not installed here. Its language can still be followed
    // through LANGUAGE, which gettext reads in any locale but the plain one; the messages then
    // come in UTF-8.
    std::setlocale(LC_ALL, "C.UTF-8");
    const char* wanted = FirstSet({"LC_ALL", "LC_MESSAGES", "LANG"});
    if (wanted != nullptr && !IsPlainLocale(wanted) && FirstSet({"LANGUAGE"}) == nullptr) {
      std::string language(wanted);
      language = language.substr(0, language.find_first_of(".@"));
      ::setenv("LANGUAGE", language.c_str(), 1);
    }
  } else if (const char* messages = std::setlocale(LC_MESSAGES, nullptr);
             messages != nullptr && IsPlainLocale(messages) && FirstSet({"LANGUAGE"}) != nullptr) {
    // LANGUAGE alone, with no locale set: gettext ignores it in the plain locale, whose
    // characters are ASCII only.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    std::setlocale(LC_MESSAGES, "C.UTF-8");
  }
  // Survey numbers are written with a point whatever the language.
  std::setlocale(LC_NUMERIC, "C");
  ::bindtextdomain(kDomain, catalog_folder.c_str());
  ::textdomain(kDomain);
}

const char* Tr(const char* message) { return ::dgettext(kDomain, message); }

const char* TrN(const char* singular, const char* plural, uint64_t n) {
  return ::dngettext(kDomain, singular, plural, static_cast<unsigned long>(n));
}

std::string Fill(std::string_view pattern, std::span<const std::string_view> values) {
  std::string out;
  out.reserve(pattern.size() + 32);
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    if (pattern[i] == '%' && i + 3 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9' &&
        pattern.substr(i + 2, 2) == "$s") {
      const auto index = static_cast<size_t>(pattern[i + 1] - '1');
      if (index < values.size()) out += values[index];
      i += 3;
      continue;
    }
    out += pattern[i];
  }
  return out;
}

std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
  return Fill(pattern, std::span<const std::string_view>(values.begin(), values.size()));
}

std::string TrFill(const char* pattern, std::initializer_list<std::string_view> values) {
  return Fill(Tr(pattern), values);
}

std::string TrNFill(const char* singular, const char* plural, uint64_t n,
                    std::initializer_list<std::string_view> more_values) {
  const std::string count = std::to_string(n);
  std::vector<std::string_view> values{count};
  values.insert(values.end(), more_values.begin(), more_values.end());
  return Fill(TrN(singular, plural, n), std::span<const std::string_view>(values));
}

std::string TranslateKnown(const std::string& message) {
  std::vector<std::string> values;
  for (const char* pattern : kKnownMessages) {
    if (!Match(pattern, message, values)) continue;
    const std::vector<std::string_view> views(values.begin(), values.end());
    return Fill(Tr(pattern), std::span<const std::string_view>(views));
  }
  return message;
}

}  // namespace lumbrel::cli
