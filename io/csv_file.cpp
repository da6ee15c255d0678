// .csv files: UTF-8 with or without a byte order mark, or the code page the file came in
// (csv_file_encoding.h), comma separated, quotes as RFC 4180. Each field is typed into its cell
// as a user would type it; written back as the cells' values, in the encoding it came in.

#include <algorithm>
#include <functional>
#include <vector>

#include "host/a1_address.h"
#include "host/ascii.h"
#include "host/formula_tokens.h"
#include "workbook/formula_parser.h"
#include "host/number_text.h"
#include "host/typed_number.h"
#include "host/utf.h"
#include "io/csv_file_encoding.h"
#include "io/message_places.h"
#include "io/xlsx_package.h"

namespace lumbrel::io {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr size_t kProgressBytes = 4'000'000;  // about 100,000 rows of a survey list
// Fields (rows by columns) a written .csv may have: as many cells as the .xlsx reader takes.
constexpr int64_t kMaxCsvFields = 40'000'000;

// A sheet name the spreadsheet accepts: at most 31 characters, none of []:*?/\.
std::string SheetNameFor(std::string stem) {
  for (char& c : stem) {
    if (std::string_view("[]:*?/\\").find(c) != std::string_view::npos) c = '_';
  }
  size_t chars = 0, i = 0;
  while (i < stem.size() && chars < 31) {
    host::NextCodePoint(stem, i);
    ++chars;
  }
  stem.resize(i);
  if (stem.empty() || stem.front() == '\'' || stem.back() == '\'') stem = "Sheet1";
  return stem;
}

bool NeedsQuotes(std::string_view text) {
  return text.find_first_of(",\"\r\n") != std::string_view::npos;
}

bool IsMonthName(std::string_view word) {
  static constexpr std::string_view kMonths[] = {
      "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "sept", "oct", "nov", "dec",
      "january", "february", "march", "april", "june", "july", "august", "september", "october", "november",
      "december"};
  for (std::string_view month : kMonths) {
    if (host::EqualsIgnoringAsciiCase(word, month)) return true;
  }
  return false;
}

bool IsDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), host::IsAsciiDigit);
}

// The parts of `text` between the separator `separator`, none empty; nothing when one is.
std::vector<std::string_view> Parts(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (size_t at = 0;;) {
    const size_t end = text.find(separator, at);
    parts.push_back(text.substr(at, end - at));
    if (parts.back().empty()) return {};
    if (end == std::string_view::npos) return parts;
    at = end + 1;
  }
}

// What a spreadsheet program reads as a date or a time when it opens the file, whatever this
// program reads it as: two or three parts of digits or an English month name joined by "-",
// "/" or a space (1-2, 1/2, 1-2-2024, 2-Jan, Jan-2, 2 Jan 2024), a fraction after a whole
// number (1 1/2), and digits joined by ":" with or without AM or PM (1:2, 25:30, 12 PM).
bool ReadsAsDateOrTime(std::string_view text) {
  // Most texts (point ids, names) have no separator at all, and no date is long.
  constexpr size_t kLongestDate = 32;
  if (text.size() > kLongestDate || text.find_first_of("-/ :") == std::string_view::npos) return false;
  for (const char separator : {'-', '/', ' '}) {
    const std::vector<std::string_view> parts = Parts(text, separator);
    if (parts.size() < 2 || parts.size() > 3) continue;
    const auto months = std::count_if(parts.begin(), parts.end(), IsMonthName);
    const auto numbers = std::count_if(parts.begin(), parts.end(), IsDigits);
    // Numbers apart by spaces alone are no date; with a month name they are.
    const auto least_months = separator == ' ' ? 1 : 0;
    if (months >= least_months && months <= 1 && numbers >= 1 &&
        months + numbers == static_cast<std::ptrdiff_t>(parts.size())) {
      return true;
    }
  }
  if (const std::vector<std::string_view> parts = Parts(text, ' '); parts.size() == 2 && IsDigits(parts[0])) {
    const std::vector<std::string_view> fraction = Parts(parts[1], '/');
    if (fraction.size() == 2 && IsDigits(fraction[0]) && IsDigits(fraction[1])) return true;
  }
  std::string_view clock = text;
  for (std::string_view suffix : {" AM", " PM", " am", " pm", "AM", "PM", "am", "pm"}) {
    if (clock.size() > suffix.size() && clock.ends_with(suffix)) {
      clock.remove_suffix(suffix.size());
      if (IsDigits(clock)) return true;
      break;
    }
  }
  const std::vector<std::string_view> parts = Parts(clock, ':');
  return parts.size() >= 2 && parts.size() <= 3 && std::all_of(parts.begin(), parts.end(), IsDigits);
}

// Whether `body`, typed after "=", is a formula in the other programs' reading: one that parses,
// a name (which they take for a defined name, #NAME? when there is none) standing for an operand.
bool ReadsAsFormula(std::string_view body) {
  const auto tokens = host::Tokenize(body, {1, 1});
  if (!tokens) return false;
  std::vector<host::FormulaToken> stored;
  stored.reserve(tokens->size());
  for (const host::TokenView& t : *tokens) {
    if (t.kind == host::TokenKind::Name) {
      stored.push_back({host::TokenKind::Number, "0", "", {}});
    } else {
      stored.push_back({t.kind, std::string(t.text), std::string(t.sheet), t.ref});
    }
  }
  return workbook::ParseFormula(stored).root >= 0;
}

// Whether a text needs a leading apostrophe to come back as the same text when the file is
// read again, here or in another spreadsheet program: a text that typing would turn into
// something else (a formula, a number, a logical, an error value, or one that begins with an
// apostrophe itself), one that other spreadsheet programs take for a formula (one beginning
// with "@", or with "+" or "-" before a formula, a call ("(") or another program ("|", as in
// -cmd|'/C calc'!A0)), and one they read as a date or a time.
bool NeedsApostrophe(std::string_view text) {
  if (!workbook::MemorySheet::TypesAsItself(text)) return true;
  if (text.size() < 2) return false;
  if (text[0] == '@' || text[0] == '\t' || text[0] == '\r') return true;
  if (text[0] == '+' || text[0] == '-') {
    if (text.find_first_of("(|") != std::string_view::npos || ReadsAsFormula(text)) return true;
  }
  return ReadsAsDateOrTime(text);
}

// A number goes out as the cell shows it ("12%", "2024-01-15", "1,234.50") when typing that
// text reads back as the very same number, so that the file reads as the sheet looks and
// comes back with its format; otherwise (a General cell showing fewer digits, a date format
// typing does not read, a date shown without its year, which would read as a day of the year
// the file is read in) in its general form, which always reads back whole.
std::string NumberField(const workbook::MemorySheet& sheet, host::CellRef ref, double number) {
  std::string general = host::NumberText(number);
  std::string shown = sheet.GetCellText(ref);
  if (shown == general) return general;
  const auto typed = host::ReadTypedNumber(shown);
  return typed && typed->value == number && !typed->current_year ? shown : general;
}

void AppendText(std::string& out, const std::string& text, bool apostrophe) {
  if (NeedsQuotes(text)) {
    out += '"';
    if (apostrophe) out += '\'';
    for (char c : text) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  } else {
    if (apostrophe) out += '\'';
    out += text;
  }
}

void AppendField(std::string& out, const workbook::MemorySheet& sheet, host::CellRef ref, const host::Value& value) {
  if (value.IsEmpty()) return;
  if (value.IsNumber()) {
    AppendText(out, NumberField(sheet, ref, value.Number()), false);
  } else if (value.IsLogical()) {
    out += value.Logical() ? "TRUE" : "FALSE";
  } else if (value.IsError()) {
    out += host::ErrorText(value.Error());
  } else if (value.Text().empty()) {
    // An empty text and an empty cell read back alike.
  } else {
    AppendText(out, value.Text(), NeedsApostrophe(value.Text()));
  }
}

}  // namespace

std::unique_ptr<WorkbookFile> ReadCsv(std::string bytes, std::string name, const ReadOptions& options) {
  auto file = EmptyWorkbookFile(FileKind::Csv, name);
  WorkbookFile::Impl& impl = file->impl();
  std::string stem = std::filesystem::path(name).stem().string();
  std::string sheet_name = SheetNameFor(stem);
  if (!options.sheet.empty() && options.sheet != sheet_name) {
    throw MissingSheetError({base::N_("%1$s: no sheet named \"%2$s\"; a .csv file has one sheet, \"%3$s\""),
                             {name, options.sheet, sheet_name}});
  }
  workbook::MemorySheet& sheet = impl.workbook->AddSheet(sheet_name);
  impl.workbook->SetActiveSheetIndex(0);

  DecodedCsv decoded = DecodeCsv(std::move(bytes), options.csv_encoding, name);
  impl.csv_encoding = std::move(decoded.encoding);
  std::string_view s = decoded.utf8;
  if (s.substr(0, kBom.size()) == kBom) {
    impl.csv_bom = true;
    s.remove_prefix(kBom.size());
  }
  int64_t line = 1;
  if (const size_t nul = s.find('\0'); nul != std::string_view::npos) {
    line += std::count(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(nul), '\n');
    throw ReadError({base::N_("%1$s:%2$s: a NUL byte (this is no text file)"), {name, line}});
  }

  int32_t row = 1, column = 1;
  line = 1;
  std::string field;
  bool row_started = false;
  size_t i = 0;
  auto failed = [&](base::Message what) { return ReadError(AtLine(name, line, std::move(what))); };
  auto store = [&] {
    if (column > host::kMaxColumns) {
      throw failed({base::N_("more than %1$s fields, beyond the sheet's last column XFD"), {host::kMaxColumns}});
    }
    if (!field.empty()) {
      sheet.TypeInto({row, column}, field);
      // Only a field typed as a formula ("=" and more) can add to the formulas' memory or nest.
      const bool formula = field.size() > 1 && field[0] == '=';
      if (formula && impl.workbook->FormulaStorageBytes() > workbook::MemoryWorkbook::kMaxFormulaStorageBytes) {
        throw failed(InField(column, {base::N_("the file's %1$s distinct formulas take more than %2$s GiB of memory, "
                                               "beyond what lumbrel handles"),
                                      {impl.workbook->FormulaCount(), workbook::MemoryWorkbook::kMaxFormulaStorageBytes >> 30}}));
      }
      if (formula && sheet.NestsTooDeep({row, column})) {
        throw failed(InField(column, {base::N_("a formula nested more than %1$s levels deep (parentheses, calls, "
                                               "operators), beyond what lumbrel computes"),
                                      {workbook::kMaxFormulaNesting}}));
      }
    }
    field.clear();
  };
  auto end_row = [&] {
    store();
    ++row;
    column = 1;
    row_started = false;
  };
  while (i < s.size()) {
    if (options.progress && s.size() > kProgressBytes && (i & 0xFFFFF) == 0) {
      options.progress({base::N_("reading %1$s"), {sheet_name}}, static_cast<double>(i) / s.size());
    }
    if (row > host::kMaxRows) {
      throw failed({base::N_("more than %1$s rows, beyond the sheet's last row"), {host::kMaxRows}});
    }
    char c = s[i];
    row_started = true;
    if (c == '"' && field.empty()) {
      // A quoted field: up to the closing quote, with "" for a quote inside.
      int64_t start_line = line;
      ++i;
      for (;;) {
        if (i >= s.size()) {
          throw ReadError({base::N_("%1$s:%2$s: a quoted field is not closed"), {name, start_line}});
        }
        if (s[i] == '"') {
          if (i + 1 < s.size() && s[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        if (s[i] == '\n') ++line;
        field += s[i++];
      }
      if (i < s.size() && s[i] != ',' && s[i] != '\n' && s[i] != '\r') {
        throw ReadError({base::N_("%1$s:%2$s: text after the closing quote of a field (a quote inside a field is written "
                                  "\"\")"),
                         {name, line}});
      }
      if (field.empty()) {
        // "" is an empty text typed in, which leaves the cell empty.
      }
      continue;
    }
    if (c == ',') {
      store();
      ++column;
      ++i;
    } else if (c == '\r' || c == '\n') {
      end_row();
      i += (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
      ++line;
    } else {
      field += c;
      ++i;
    }
  }
  if (row_started) store();
  return file;
}

void WriteCsv(const WorkbookFile& file, const std::function<void(std::string_view)>& out, const std::string& name,
              const WriteOptions& options) {
  const WorkbookFile::Impl& impl = file.impl();
  workbook::MemorySheet& sheet = impl.workbook->Sheet(impl.sheet_index);
  std::string chunk;
  if (impl.kind == FileKind::Csv && impl.csv_bom) chunk += kBom;
  // Each piece goes out in the encoding the file came in, ending at a line end, through one
  // converter for the whole file; `first_line` is the line it starts with, for a message about
  // a character the encoding has no code for.
  CsvEncoder encoder(impl.csv_encoding, name);
  int64_t lines = 0, first_line = 1;
  auto flush = [&](bool last) {
    out(encoder.Encode(chunk, first_line, last));
    chunk.clear();
    first_line = lines + 1;
  };
  int32_t last_row = sheet.LastRow(), last_column = sheet.LastColumn();
  // Every row of a .csv holds every column: a few cells scattered over a sheet would make a
  // file of gigabytes of commas.
  const int64_t fields = static_cast<int64_t>(last_row) * last_column;
  if (fields > kMaxCsvFields) {
    throw WriteError({base::N_("sheet %1$s: a .csv of it would hold %2$s fields (%3$s rows by %4$s columns), more than "
                               "the %5$s million lumbrel writes; write a .xlsx file instead"),
                      {sheet.Name(), fields, last_row, last_column, kMaxCsvFields / 1'000'000}});
  }
  std::vector<host::Value> values;
  for (int32_t row = 1; row <= last_row; ++row) {
    values.assign(static_cast<size_t>(std::max(last_column, 0)), host::Value());
    sheet.ForEachCellInRow(row, [&](int32_t column, const workbook::CellContent& cell) {
      if (column < 1 || column > last_column) return;
      values[static_cast<size_t>(column - 1)] = cell.formula ? sheet.GetCellValue({row, column}) : cell.value;
    });
    for (int32_t c = 0; c < last_column; ++c) {
      if (c) chunk += ',';
      AppendField(chunk, sheet, {row, c + 1}, values[static_cast<size_t>(c)]);
    }
    chunk += "\r\n";
    ++lines;
    // Written out as it grows: a .csv of a big sheet is never held whole.
    if (chunk.size() >= (1u << 20)) flush(false);
    if (options.progress && last_row > 100'000 && row % 10'000 == 0) {
      options.progress({base::N_("writing %1$s"), {sheet.Name()}}, static_cast<double>(row) / last_row);
    }
  }
  flush(true);
}

std::string CsvText(const WorkbookFile& file, const WriteOptions& options) {
  std::string text;
  WriteCsv(file, [&](std::string_view chunk) { text += chunk; }, file.impl().name, options);
  return text;
}

}  // namespace lumbrel::io
