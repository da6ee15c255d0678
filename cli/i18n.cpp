#include "cli/i18n.h"

#include <langinfo.h>
#include <libintl.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/utf.h"

namespace lumbrel::cli {
namespace {

constexpr const char* kDomain = "lumbrel";

// The encoding of the user's locale when it is another than UTF-8 (and more than ASCII): the
// messages are made in UTF-8 and put into it as they go out. Empty: they go out as they are.
std::string g_terminal_encoding;
// The non-ASCII runs of the program's arguments: names typed in the locale's own encoding.
std::vector<std::string> g_typed_runs;

struct CloseConverter {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};

// UTF-8 into the terminal's encoding; a character it has no code for as \uXXXX.
std::string ToTerminalEncoding(std::string_view utf8) {
  if (g_terminal_encoding.empty() || utf8.empty()) return std::string(utf8);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, CloseConverter> converter(ucnv_open(g_terminal_encoding.c_str(), &status));
  if (U_FAILURE(status)) return std::string(utf8);
  ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_ESCAPE, UCNV_ESCAPE_C, nullptr, nullptr, &status);
  const std::u16string utf16 = host::Utf8ToUtf16(utf8);
  std::string out(utf16.size() * 8 + 16, '\0');
  status = U_ZERO_ERROR;
  const int32_t n = ucnv_fromUChars(converter.get(), out.data(), static_cast<int32_t>(out.size()), utf16.data(),
                                    static_cast<int32_t>(utf16.size()), &status);
  if (U_FAILURE(status)) return std::string(utf8);
  out.resize(static_cast<size_t>(n));
  return out;
}

// The length of the run of bytes beyond ASCII at `at`.
size_t NonAsciiRun(std::string_view text, size_t at) {
  size_t end = at;
  while (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x80) ++end;
  return end - at;
}

const char* FirstSet(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return nullptr;
}

bool IsPlainLocale(std::string_view name) { return name.empty() || name == "C" || name == "POSIX"; }

}  // namespace

void SetUpLanguage(const std::string& catalog_folder) {
  g_terminal_encoding.clear();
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
  } else if (const std::string codeset = ::nl_langinfo(CODESET);
             ucnv_compareNames(codeset.c_str(), "UTF-8") != 0 && codeset != "ANSI_X3.4-1968") {
    // A locale of another encoding (zh_CN.GB18030): every message is made in UTF-8, the
    // catalog's and the system's words (strerror's, through the characters of LC_CTYPE) as
    // well as the texts from the files, and goes out in the locale's encoding as a whole,
    // never as a mixture of the two.
    g_terminal_encoding = codeset;
    std::setlocale(LC_CTYPE, "C.UTF-8");
  }
  // Survey numbers are written with a point whatever the language.
  std::setlocale(LC_NUMERIC, "C");
  ::bindtextdomain(kDomain, catalog_folder.c_str());
  ::bind_textdomain_codeset(kDomain, "UTF-8");
  ::textdomain(kDomain);
}

void KeepArguments(int argc, char** argv) {
  g_typed_runs.clear();
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument(argv[i]);
    for (size_t at = 0; at < argument.size();) {
      const size_t run = NonAsciiRun(argument, at);
      if (run > 0) g_typed_runs.emplace_back(argument.substr(at, run));
      at += std::max<size_t>(run, 1);
    }
  }
}

std::string ForTerminal(std::string_view message) {
  std::string out;
  size_t from = 0;  // what goes into the terminal's encoding next starts here
  const auto flush = [&](size_t to) {
    out += ToTerminalEncoding(host::EscapeControls(message.substr(from, to - from), host::LineFeeds::Keep));
  };
  // A name as it was typed, in the locale's own encoding, goes out as it came in.
  for (size_t at = 0; at < message.size() && !g_terminal_encoding.empty();) {
    const size_t run = NonAsciiRun(message, at);
    if (run == 0) {
      ++at;
      continue;
    }
    if (std::find(g_typed_runs.begin(), g_typed_runs.end(), message.substr(at, run)) != g_typed_runs.end()) {
      flush(at);
      out += message.substr(at, run);
      from = at + run;
    }
    at += run;
  }
  flush(message.size());
  return out;
}

std::string InTerminalEncoding(std::string_view text) { return ToTerminalEncoding(text); }

const char* Tr(const char* message) { return ::dgettext(kDomain, message); }

const char* TrN(const char* singular, const char* plural, uint64_t n) {
  return ::dngettext(kDomain, singular, plural, static_cast<unsigned long>(n));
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

std::string Tr(const base::Message& message) { return message.Text(&Tr); }

}  // namespace lumbrel::cli
