#pragma once
// The program's language: messages, warnings, the summary and --help in Chinese when the
// user's locale asks for it, English otherwise. The texts go through gettext; the catalog lies
// beside the program, in locale/<language>/LC_MESSAGES/lumbrel.mo.
//
// Marking: Tr("text") translates a text, TrN("one", "many", n) picks the form for a count,
// TrMark("text") only marks a text for the catalog (it is translated later, by Tr). Patterns
// take their values as %1$s, %2$s, ... so that a translation may put them in another order;
// Fill puts the values in. The messages of the layers below come as data (base::Message): their
// patterns are marked where they are written (base::N_), and Tr shows them in the user's language.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/message.h"

namespace lumbrel::cli {

/// Takes the language from the environment (LANGUAGE, LC_ALL, LC_MESSAGES, LANG, as gettext
/// does) and opens the catalog in `catalog_folder` (the folder that holds zh_CN/LC_MESSAGES).
/// Chinese also when the system has no zh_CN locale installed: the messages then come in
/// UTF-8. Numbers are read and written with a point in every language.
void SetUpLanguage(const std::string& catalog_folder);

/// The translation of `message` in the user's language; `message` itself when there is none.
const char* Tr(const char* message);
/// The form of a message for the count `n` ("1 section", "2 sections").
const char* TrN(const char* singular, const char* plural, uint64_t n);
/// Marks a text for the catalog without translating it.
constexpr const char* TrMark(const char* message) { return message; }

/// A message of the layers below in the user's language: its pattern and those of its values
/// through the catalog, its values filled in.
std::string Tr(const base::Message& message);

/// `pattern` with %1$s to %9$s replaced by `values` (first to ninth) and %% by a percent sign.
using base::Fill;

/// Tr and Fill in one step.
std::string TrFill(const char* pattern, std::initializer_list<std::string_view> values);
/// TrN and Fill in one step; `n` is also the first value (%1$s).
std::string TrNFill(const char* singular, const char* plural, uint64_t n,
                    std::initializer_list<std::string_view> more_values = {});

/// Keeps the program's arguments: names the user typed (file names) are in the locale's own
/// encoding, which ForTerminal then leaves as they are.
void KeepArguments(int argc, char** argv);

/// A message as the terminal is given it: every control character (ESC, a carriage return, DEL,
/// C1 controls, the marks that turn text direction) shown as an escape (\x1B, \r, \u202E), and
/// so is every byte that is no UTF-8 (host::EscapeControls), so that a text from a file can
/// neither move the cursor nor change colours; its own line feeds (a message of several lines)
/// stay, a quoted cell text's are escaped where it is quoted (host::QuotedText). Then, in a
/// locale of another encoding than UTF-8 (zh_CN.GB18030), the whole of it in that encoding, the
/// names typed on the command line as they were typed, a character the encoding lacks as \u....
std::string ForTerminal(std::string_view message);

/// A text of the program's own (help pages, a function's result) in the locale's encoding,
/// as ForTerminal gives it, with its line feeds and without escapes.
std::string InTerminalEncoding(std::string_view text);

}  // namespace lumbrel::cli
