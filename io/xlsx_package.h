#pragma once
// What a .xlsx file keeps beside the in-memory workbook so that it can be written back:
// the original package, the sheet's parts that the workbook does not model, and the file's
// row attributes and cell formats. Shared by the reader, the writer and the tests.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "workbook/memory_workbook.h"
#include "io/workbook_file.h"
#include "io/zip_archive.h"

namespace lumbrel::io {

/// A child of <worksheet> kept as XML text, with the cell references it holds.
struct KeptElement {
  std::string local_name;  // "mergeCells", "conditionalFormatting", ...
  std::string xml;
  std::vector<host::Block> refs;  // from ref / sqref attributes anywhere inside
};

/// The attributes of a <row> other than r and spans, and where the row was.
struct RowRecord {
  int32_t source_row = 0;
  std::string attributes;  // raw, each with a leading space: ` ht="20" customHeight="1"`
};

struct SheetParts {
  std::string part;            // "xl/worksheets/sheet1.xml"
  std::string prefix;          // the main namespace's prefix as the file writes it ("" or "x:")
  std::string root_start_tag;  // "<worksheet xmlns=...>"
  std::string sheet_pr, sheet_views, sheet_format_pr;  // kept as they were ("" when absent)
  std::string selection_pane;  // the pane of the active selection ("" when none)
  std::vector<KeptElement> after;  // the children after sheetData, in order
  std::vector<RowRecord> rows;     // row tag t is rows[t - 1]
};

struct XlsxPackage {
  std::unique_ptr<ZipReader> zip;
  std::string content_types_part = "[Content_Types].xml";
  std::string workbook_part;       // "xl/workbook.xml"
  std::string workbook_rels_part;  // "xl/_rels/workbook.xml.rels"
  std::string styles_part;         // "" when the package has none
  std::string calc_chain_part;     // "" when the package has none
  std::string workbook_xml, workbook_rels_xml, content_types_xml, styles_xml;
  int32_t cell_xf_count = 0;
  SheetParts sheet;
};

inline constexpr std::string_view kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr std::string_view kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";


struct WorkbookFile::Impl {
  std::unique_ptr<workbook::MemoryWorkbook> workbook;
  int32_t sheet_index = 0;
  FileKind kind = FileKind::Xlsx;
  std::filesystem::path source;
  std::string name;    // the file in messages
  bool csv_bom = false;
  std::string csv_encoding = "UTF-8";  // what a .csv output is written in
  std::string title;                   // of the workbook's properties; "" without one
  std::optional<XlsxPackage> package;  // .xlsx only
};

/// A file of this kind with a workbook of no sheets yet; `name` stands for it in messages.
std::unique_ptr<WorkbookFile> EmptyWorkbookFile(FileKind kind, std::string name);
std::unique_ptr<WorkbookFile> ReadXlsx(std::string bytes, std::string name, const ReadOptions& options);
std::unique_ptr<WorkbookFile> ReadCsv(std::string bytes, std::string name, const ReadOptions& options);
/// Writes the package into `sink` (a fresh file the caller puts in place); `name` stands for
/// it in messages.
std::vector<base::Message> WriteXlsx(const WorkbookFile& file, PackageSink& sink, const std::string& name,
                                     const WriteOptions& options);
/// The sheet as .csv text, handed to `out` piece by piece; `name` stands for the output in
/// messages.
void WriteCsv(const WorkbookFile& file, const std::function<void(std::string_view)>& out, const std::string& name,
              const WriteOptions& options);
std::string CsvText(const WorkbookFile& file, const WriteOptions& options);

}  // namespace lumbrel::io
