#include "cli/help_format.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "cli/i18n.h"
#include "host/utf.h"

namespace lumbrel::cli {
namespace {

constexpr size_t kHelpWidth = 80;
constexpr size_t kNameColumn = 30;

bool IsWide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
         (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// Signs that never start a line, and those that never end one.
bool IsClosing(char32_t c) {
  return std::u32string_view(U"，。、；：？！）」』》〉”’…,.;:!?)]}").find(c) != std::u32string_view::npos;
}
bool IsOpening(char32_t c) { return std::u32string_view(U"（「『《〈“‘([{").find(c) != std::u32string_view::npos; }

// A run of text that is not broken inside: a word, or one Chinese character with the signs
// that cling to it.
struct Piece {
  std::string text;
  size_t width = 0;
  bool space_before = false;
  bool line_break_before = false;
};

std::vector<Piece> Pieces(std::string_view text) {
  std::vector<Piece> pieces;
  char32_t last = 0;  // the last character of the last piece; 0 after a space or a line feed
  bool space = false;
  bool line_break = false;
  for (size_t i = 0; i < text.size();) {
    const size_t from = i;
    const char32_t c = host::NextCodePoint(text, i);
    if (c == ' ' || c == '\n') {
      line_break = line_break || c == '\n';
      space = !line_break;
      last = 0;
      continue;
    }
    // A line may break between two characters when one of them is Chinese, but not before a
    // closing sign or after an opening one; between two other characters only at a space.
    const bool breakable = (IsWide(c) || IsWide(last)) && !IsClosing(c) && !IsOpening(last);
    if (last == 0 || breakable) {
      pieces.push_back(Piece{"", 0, space, line_break});
      space = false;
      line_break = false;
    }
    pieces.back().text += text.substr(from, i - from);
    pieces.back().width += IsWide(c) ? 2 : 1;
    last = c;
  }
  return pieces;
}

}  // namespace

size_t DisplayWidth(std::string_view utf8) {
  size_t width = 0;
  for (size_t i = 0; i < utf8.size();) width += IsWide(host::NextCodePoint(utf8, i)) ? 2 : 1;
  return width;
}

std::string WrapText(std::string_view text, size_t width, size_t indent) {
  std::string out;
  size_t column = indent;
  bool line_empty = true;
  for (const Piece& piece : Pieces(text)) {
    const size_t gap = piece.space_before && !line_empty ? 1 : 0;
    if (piece.line_break_before || (!line_empty && column + gap + piece.width > width)) {
      out += '\n';
      out += std::string(indent, ' ');
      column = indent;
      line_empty = true;
    } else if (gap != 0) {
      out += ' ';
      ++column;
    }
    out += piece.text;
    column += piece.width;
    line_empty = false;
  }
  return out;
}

namespace {

std::string FirstSentence(const std::string& text) {
  const size_t english = text.find(". ");
  const size_t chinese = text.find("。");
  const size_t end = std::min(english == std::string::npos ? text.size() : english + 1,
                              chinese == std::string::npos ? text.size() : chinese + std::string("。").size());
  return text.substr(0, end);
}

class HelpFormatter : public CLI::Formatter {
 public:
  HelpFormatter() {
    column_width(kNameColumn);
    label("Usage", Tr("Usage"));
    label("OPTIONS", Tr("OPTIONS"));
    label("SUBCOMMAND", Tr("COMMAND"));
    label("SUBCOMMANDS", Tr("COMMANDS"));
    label("REQUIRED", Tr("REQUIRED"));
    label("Excludes", Tr("Excludes"));
    label("Needs", Tr("Needs"));
    label("Positionals", Tr("Arguments"));
    label("TEXT", Tr("TEXT"));
  }

  // The usage line first, then what the command does, its arguments and options, and the
  // closing paragraphs.
  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
    if (mode == CLI::AppFormatMode::Sub) return make_expanded(app);
    std::string out = make_usage(app, name);
    const std::string description = make_description(app);
    if (!description.empty()) out += "\n" + description;
    out += make_positionals(app);
    out += make_groups(app, mode);
    out += make_subcommands(app, mode);
    const std::string footer = make_footer(app);
    if (!footer.empty()) out += "\n" + footer;
    return out;
  }

  std::string make_option(const CLI::Option* opt, bool is_positional) const override {
    return Entry(make_option_name(opt, is_positional) + make_option_opts(opt), make_option_desc(opt));
  }

  // In the list of commands, the first sentence of each; its own help has the rest.
  std::string make_subcommand(const CLI::App* sub) const override {
    return Entry(sub->get_display_name(true), FirstSentence(sub->get_description()));
  }

  std::string make_description(const CLI::App* app) const override {
    const std::string description = app->get_description();
    if (description.empty()) return {};
    return WrapText(description, kHelpWidth, 0) + "\n";
  }

  std::string make_footer(const CLI::App* app) const override {
    const std::string footer = app->get_footer();
    if (footer.empty()) return {};
    // Each line of the footer is a paragraph of its own, after an empty line; lines that
    // begin with spaces are examples and stay as they are, together.
    std::string out;
    std::istringstream lines(footer);
    for (std::string line; std::getline(lines, line);) {
      const bool example = line.starts_with(' ');
      if (!out.empty() && !example) out += '\n';
      out += example ? line : WrapText(line, kHelpWidth, 0);
      out += '\n';
    }
    return out;
  }

 private:
  // "  NAME   description", the description wrapped in its column; below the name when the
  // name is too wide for its column.
  static std::string Entry(const std::string& name, const std::string& description) {
    std::string out = "  " + name;
    const size_t used = DisplayWidth(out);
    if (!description.empty()) {
      if (used + 1 > kNameColumn) {
        out += '\n';
        out += std::string(kNameColumn, ' ');
      } else {
        out += std::string(kNameColumn - used, ' ');
      }
      out += WrapText(description, kHelpWidth, kNameColumn);
    }
    return out + "\n";
  }
};

}  // namespace

std::shared_ptr<CLI::Formatter> MakeHelpFormatter() { return std::make_shared<HelpFormatter>(); }

void SetUpHelp(CLI::App& app) {
  app.formatter(MakeHelpFormatter());
  app.option_defaults()->group(Tr("Options"));
  app.set_help_flag("-h,--help", Tr("print this help and exit"));
}

}  // namespace lumbrel::cli
