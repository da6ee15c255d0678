#pragma once
// The look of `lumbrel --help`: descriptions and option texts wrapped to the width of a
// terminal, Chinese as well as English, and the parser's own words (Usage, Options, REQUIRED)
// in the user's language.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

namespace lumbrel::cli {

/// The columns a text takes on a terminal: two for a Chinese character or a full-width sign,
/// one for any other character.
size_t DisplayWidth(std::string_view utf8);

/// `text` in lines of at most `width` columns: broken at spaces, and between two Chinese
/// characters except before a closing or after an opening sign (no line starts with "，" or
/// ends with "（"). A word longer than a line stands alone. The text starts at column
/// `indent` (what is before it on its first line is the caller's), and so does every further
/// line, after `indent` spaces; a line feed in `text` starts a new line.
std::string WrapText(std::string_view text, size_t width, size_t indent);

/// The formatter of every help page; the labels in the user's language.
std::shared_ptr<CLI::Formatter> MakeHelpFormatter();

/// Sets the help flag, the group names and the formatter of `app` and, through option
/// defaults, of the subcommands added after it; call before adding anything.
void SetUpHelp(CLI::App& app);

}  // namespace lumbrel::cli
