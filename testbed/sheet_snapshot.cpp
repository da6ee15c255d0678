#include "testbed/sheet_snapshot.h"

#include <charconv>
#include <optional>
#include <variant>
#include <vector>

#include "host/a1_address.h"

namespace lumbrel::testbed {
namespace {

constexpr std::string_view kHeader = "lumbrel-sheet-snapshot 1";

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// The shortest decimal text that reads back as the same double.
std::string NumberOf(double number) {
  char buffer[40];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
  return std::string(buffer, end);
}

std::string Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::optional<std::string> Unescaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      default: return std::nullopt;
    }
  }
  return out;
}

std::string ValueText(const host::Value& value) {
  return std::visit(Overloaded{
                        [](host::Empty) { return std::string("empty"); },
                        [](double number) { return "number:" + NumberOf(number); },
                        [](const std::string& text) { return "text:" + Escaped(text); },
                        [](bool logical) { return std::string(logical ? "logical:TRUE" : "logical:FALSE"); },
                        [](host::CellError error) { return "error:" + std::string(host::ErrorText(error)); },
                    },
                    value.variant());
}

// A colour as the 24-bit value red + 256 * green + 65536 * blue that the host shows: the host
// takes -10477568 as red 0, green 32, blue 96 and gives it back as 6299648, and so does a
// workbook file. The automatic colour stays as it is.
int32_t ShownColor(int32_t color) { return color == workbook::kAutomaticColor ? color : (color & 0xFFFFFF); }

// The parts of a format that differ from the sheet's default, each as a field.
std::string StyleFields(const workbook::CellStyle& style) {
  const workbook::CellStyle plain;
  std::string out;
  if (style.number_format != plain.number_format) out += "\tformat=" + Escaped(style.number_format);
  if (style.font_size != plain.font_size) out += "\tsize=" + NumberOf(style.font_size);
  if (style.font_color != plain.font_color) out += "\tcolor=" + std::to_string(ShownColor(style.font_color));
  return out;
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

class Reader {
 public:
  Reader(std::string_view snapshot, workbook::MemoryWorkbook& book) : snapshot_(snapshot), book_(book) {}

  workbook::MemorySheet& Read() {
    size_t start = 0;
    while (start < snapshot_.size()) {
      size_t end = snapshot_.find('\n', start);
      if (end == std::string_view::npos) end = snapshot_.size();
      ++line_number_;
      std::string_view line = snapshot_.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      Line(line);
      start = end + 1;
    }
    if (line_number_ == 0) Fail("no snapshot: the text is empty");
    if (!sheet_) Fail("no sheet line");
    return *sheet_;
  }

 private:
  [[noreturn]] void Fail(const std::string& why) const {
    throw SnapshotError("line " + std::to_string(line_number_) + ": " + why);
  }

  void Line(std::string_view line) {
    if (line_number_ == 1) {
      if (line != kHeader) Fail("not a sheet snapshot (the first line is not \"" + std::string(kHeader) + "\")");
      return;
    }
    if (line.empty()) return;
    const std::vector<std::string_view> fields = Fields(line);
    const std::string_view kind = fields[0];
    if (kind == "sheet") return SheetLine(fields);
    if (!sheet_) Fail("a " + std::string(kind) + " line before the sheet line");
    if (kind == "selection") return SelectionLine(fields);
    if (kind == "column") return ColumnLine(fields);
    if (kind == "cell") return CellLine(fields);
    Fail("unknown line \"" + std::string(kind) + "\"");
  }

  void SheetLine(const std::vector<std::string_view>& fields) {
    if (sheet_) Fail("a second sheet line");
    if (fields.size() != 2) Fail("a sheet line holds the sheet's name only");
    const std::optional<std::string> name = Unescaped(fields[1]);
    if (!name || name->empty()) Fail("no sheet name");
    sheet_ = &book_.AddSheet(*name);
    book_.SetActiveSheetIndex(book_.SheetCount() - 1);
  }

  void SelectionLine(const std::vector<std::string_view>& fields) {
    if (fields.size() != 2) Fail("a selection line holds one address");
    const std::optional<host::Block> block = host::ParseBlock(fields[1]);
    if (!block) Fail("bad selection \"" + std::string(fields[1]) + "\"");
    sheet_->SetSelectedBlock(*block);
  }

  double Number(std::string_view text) const {
    double number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size()) Fail("bad number \"" + std::string(text) + "\"");
    return number;
  }

  host::Value ValueOf(std::string_view text) const {
    if (text == "empty") return host::Value();
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) Fail("bad value \"" + std::string(text) + "\"");
    const std::string_view kind = text.substr(0, colon), rest = text.substr(colon + 1);
    if (kind == "number") return host::Value(Number(rest));
    if (kind == "text") {
      std::optional<std::string> unescaped = Unescaped(rest);
      if (!unescaped) Fail("bad escape in \"" + std::string(rest) + "\"");
      return host::Value(std::move(*unescaped));
    }
    if (kind == "logical" && (rest == "TRUE" || rest == "FALSE")) return host::Value(rest == "TRUE");
    if (kind == "error") {
      if (const std::optional<host::CellError> error = host::ParseErrorText(rest)) return host::Value(*error);
    }
    Fail("unknown value \"" + std::string(text) + "\"");
  }

  // The key=value fields from `first` on: formula and the format's parts.
  struct Extras {
    std::optional<std::string> formula;
    workbook::CellStyle style;
    std::optional<double> width;
    bool hidden = false;
  };
  Extras ExtrasOf(const std::vector<std::string_view>& fields, size_t first, bool column) const {
    Extras extras;
    for (size_t i = first; i < fields.size(); ++i) {
      const size_t equals = fields[i].find('=');
      if (equals == std::string_view::npos) Fail("bad field \"" + std::string(fields[i]) + "\"");
      const std::string_view key = fields[i].substr(0, equals), value = fields[i].substr(equals + 1);
      const std::optional<std::string> text = Unescaped(value);
      if (!text) Fail("bad escape in \"" + std::string(value) + "\"");
      if (key == "format") {
        extras.style.number_format = *text;
      } else if (key == "size") {
        extras.style.font_size = Number(value);
      } else if (key == "color") {
        extras.style.font_color = static_cast<int32_t>(Number(value));
      } else if (!column && key == "formula") {
        extras.formula = *text;
      } else if (!column && key == "text") {
        // The displayed text follows from the value and the format.
      } else if (column && key == "width") {
        if (value != "default") extras.width = Number(value);
      } else if (column && key == "hidden" && (value == "0" || value == "1")) {
        extras.hidden = value == "1";
      } else {
        Fail("unknown field \"" + std::string(fields[i]) + "\"");
      }
    }
    return extras;
  }

  void ColumnLine(const std::vector<std::string_view>& fields) {
    if (fields.size() < 2) Fail("a column line names its column");
    const std::optional<int32_t> column = host::ParseColumnLetters(fields[1]);
    if (!column) Fail("bad column \"" + std::string(fields[1]) + "\"");
    const Extras extras = ExtrasOf(fields, 2, true);
    workbook::ColumnInfo info;
    info.width = extras.width.value_or(0);
    info.custom_width = extras.width.has_value();
    info.hidden = extras.hidden;
    info.style = book_.InternStyle(extras.style);
    sheet_->SetColumnInfo(*column, info);
  }

  void CellLine(const std::vector<std::string_view>& fields) {
    if (fields.size() < 3) Fail("a cell line holds an address and a value");
    const std::optional<host::CellRef> ref = host::ParseA1(fields[1]);
    if (!ref) Fail("bad cell address \"" + std::string(fields[1]) + "\"");
    const host::Value value = ValueOf(fields[2]);
    const Extras extras = ExtrasOf(fields, 3, false);
    if (extras.formula) {
      sheet_->SetCellFormula(*ref, *extras.formula, value);
    } else {
      sheet_->SetCellValue(*ref, value);
    }
    // The format the cell showed is its own now, also where it came from its column.
    sheet_->SetCellStyle(*ref, book_.InternStyle(extras.style));
  }

  std::string_view snapshot_;
  workbook::MemoryWorkbook& book_;
  workbook::MemorySheet* sheet_ = nullptr;
  int line_number_ = 0;
};

}  // namespace

std::string SheetSnapshot(const workbook::MemorySheet& sheet, DisplayedTexts texts) {
  const workbook::MemoryWorkbook& book = sheet.workbook();
  std::string out(kHeader);
  out += "\nsheet\t" + Escaped(sheet.Name()) + "\n";
  out += "selection\t" + host::AbsoluteAddress(sheet.SelectedBlock()) + "\n";
  for (int32_t column : sheet.DefinedColumns()) {
    const workbook::ColumnInfo info = sheet.GetColumnInfo(column);
    const std::string style = StyleFields(book.Style(info.style));
    if (!info.custom_width && !info.hidden && style.empty()) continue;
    out += "column\t" + host::ColumnLetters(column) + "\twidth=" + (info.custom_width ? NumberOf(info.width) : "default") +
           "\thidden=" + (info.hidden ? "1" : "0") + style + "\n";
  }
  const int32_t last_row = sheet.LastRow();
  for (int32_t row = 1; row <= last_row; ++row) {
    sheet.ForEachCellInRow(row, [&](int32_t column, const workbook::CellContent& cell) {
      if (cell.value.IsEmpty() && !cell.formula) return;
      out += "cell\t" + host::ToA1({row, column}) + "\t" + ValueText(cell.value);
      if (cell.formula) out += "\tformula=" + Escaped(*cell.formula);
      out += StyleFields(book.Style(cell.style));
      if (texts == DisplayedTexts::Include) out += "\ttext=" + Escaped(sheet.GetCellText({row, column}));
      out += "\n";
    });
  }
  return out;
}

workbook::MemorySheet& LoadSheetSnapshot(std::string_view snapshot, workbook::MemoryWorkbook& book) {
  return Reader(snapshot, book).Read();
}

}  // namespace lumbrel::testbed
