// .csv files: UTF-8 with or without a byte order mark, or the code page the file came in
// (csv_file_encoding.h), comma separated, quotes as RFC 4180. Each field is typed into its cell
// as a user would type it; written back as the cells' values, in the encoding it came in.

#include <algorithm>

#include "host/a1_address.h"
#include "host/number_text.h"
#include "host/utf.h"
#include "io/csv_file_encoding.h"
#include "io/xlsx_package.h"

namespace lumbrel::io {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr size_t kProgressBytes = 4'000'000;  // about 100,000 rows of a survey list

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

void AppendField(std::string& out, const host::Value& value) {
  if (value.IsEmpty()) return;
  if (value.IsNumber()) {
    out += host::NumberText(value.Number());
  } else if (value.IsLogical()) {
    out += value.Logical() ? "TRUE" : "FALSE";
  } else if (value.IsError()) {
    out += host::ErrorText(value.Error());
  } else if (NeedsQuotes(value.Text())) {
    out += '"';
    for (char c : value.Text()) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  } else {
    out += value.Text();
  }
}

}  // namespace

std::unique_ptr<WorkbookFile> ReadCsv(std::string bytes, std::string name, const ReadOptions& options) {
  auto file = EmptyWorkbookFile(FileKind::Csv, name);
  WorkbookFile::Impl& impl = file->impl();
  std::string stem = std::filesystem::path(name).stem().string();
  std::string sheet_name = SheetNameFor(stem);
  if (!options.sheet.empty() && options.sheet != sheet_name) {
    throw MissingSheetError(name + ": no sheet named \"" + options.sheet + "\"; a .csv file has one sheet, \"" +
                            sheet_name + "\"");
  }
  host::MemorySheet& sheet = impl.workbook->AddSheet(sheet_name);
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
    throw ReadError(name + ":" + std::to_string(line) + ": a NUL byte (this is no text file)");
  }

  int32_t row = 1, column = 1;
  line = 1;
  std::string field;
  bool row_started = false;
  size_t i = 0;
  auto where = [&] { return name + ":" + std::to_string(line) + ": "; };
  auto store = [&] {
    if (column > host::kMaxColumns) {
      throw ReadError(where() + "more than " + std::to_string(host::kMaxColumns) + " fields, beyond the sheet's last column XFD");
    }
    if (!field.empty()) sheet.TypeInto({row, column}, field);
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
      options.progress("reading " + sheet_name, static_cast<double>(i) / s.size());
    }
    if (row > host::kMaxRows) {
      throw ReadError(where() + "more than " + std::to_string(host::kMaxRows) + " rows, beyond the sheet's last row");
    }
    char c = s[i];
    row_started = true;
    if (c == '"' && field.empty()) {
      // A quoted field: up to the closing quote, with "" for a quote inside.
      int64_t start_line = line;
      ++i;
      for (;;) {
        if (i >= s.size()) {
          throw ReadError(name + ":" + std::to_string(start_line) + ": a quoted field is not closed");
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
        throw ReadError(where() + "text after the closing quote of a field (a quote inside a field is written \"\")");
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

std::string CsvText(const WorkbookFile& file, const WriteOptions& options) {
  const WorkbookFile::Impl& impl = file.impl();
  host::MemorySheet& sheet = impl.workbook->Sheet(impl.sheet_index);
  std::string out;
  if (impl.kind == FileKind::Csv && impl.csv_bom) out += kBom;
  int32_t last_row = sheet.LastRow(), last_column = sheet.LastColumn();
  std::vector<host::Value> values;
  for (int32_t row = 1; row <= last_row; ++row) {
    values.assign(static_cast<size_t>(std::max(last_column, 0)), host::Value());
    sheet.ForEachCellInRow(row, [&](int32_t column, const host::CellContent& cell) {
      if (column < 1 || column > last_column) return;
      values[static_cast<size_t>(column - 1)] = cell.formula ? sheet.GetCellValue({row, column}) : cell.value;
    });
    for (int32_t c = 0; c < last_column; ++c) {
      if (c) out += ',';
      AppendField(out, values[static_cast<size_t>(c)]);
    }
    out += "\r\n";
    if (options.progress && last_row > 100'000 && row % 10'000 == 0) {
      options.progress("writing " + sheet.Name(), static_cast<double>(row) / last_row);
    }
  }
  return EncodeCsv(std::move(out), impl.csv_encoding, impl.name);
}

}  // namespace lumbrel::io
