// Reads a .xlsx package: the workbook's sheet list, the styles' cell formats, the shared strings
// and the one sheet the command works on (xlsx_sheet_reader.cpp streams it).

#include "host/ascii.h"
#include "io/xlsx_package.h"
#include "io/xlsx_shared_strings.h"
#include "io/xlsx_sheet_reader.h"
#include "io/xlsx_styles.h"
#include "io/xml_util.h"

namespace lumbrel::io {
namespace {

std::string SheetList(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) {
    if (!out.empty()) out += ", ";
    out += "\"" + n + "\"";
  }
  return out;
}

// The title of the workbook's properties (File > Properties), "" when it has none. The part is
// copied through unchanged, so one that does not read only leaves the title empty.
std::string TitleOf(const std::string& core_xml) {
  pugi::xml_document doc;
  if (!doc.load_buffer(core_xml.data(), core_xml.size(), pugi::parse_default, pugi::encoding_utf8)) return {};
  const pugi::xml_node title = ChildByLocalName(doc.document_element(), "title");
  std::string text = title.text().get();
  // One line: a title block has no room for more.
  for (char& c : text) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  return text;
}

void ReadXlsxInto(WorkbookFile& out, std::string bytes, std::string name, const ReadOptions& options) {
  WorkbookFile::Impl& impl = out.impl();
  XlsxPackage& pkg = impl.package.emplace();
  pkg.zip = std::make_unique<ZipReader>(std::move(bytes), name);
  ZipReader& zip = *pkg.zip;

  // Part names as the package spells them: a relationship may name a part in other letter
  // case, and the writer compares names exactly.
  auto entry = [&](const std::string& part) { return zip.EntryName(part).value_or(part); };
  // The small parts as UTF-8 text, whatever encoding of the two a package may use they have.
  auto read_xml = [&](const std::string& part) { return XmlPartAsUtf8(zip.Read(part), name, part); };

  if (!zip.Has(pkg.content_types_part)) throw ReadError({base::N_("%1$s: not a .xlsx package (no [Content_Types].xml)"), {name}});
  pkg.content_types_part = entry(pkg.content_types_part);
  pkg.content_types_xml = read_xml(pkg.content_types_part);
  {
    pugi::xml_document check;
    ParseSmallPart(check, pkg.content_types_xml, name, pkg.content_types_part);
  }

  // The package's own relationships name the workbook part, and its properties.
  std::string core_part;
  if (zip.Has("_rels/.rels")) {
    for (const auto& rel : ParseRelationships(read_xml(entry("_rels/.rels")), "", name, "_rels/.rels")) {
      if (IsRelationshipType(rel.type, "officeDocument")) pkg.workbook_part = rel.target;
      else if (IsRelationshipType(rel.type, "core-properties")) core_part = rel.target;
    }
  }
  if (!core_part.empty() && zip.Has(core_part)) {
    try {
      impl.title = TitleOf(read_xml(entry(core_part)));
    } catch (const ReadError&) {
      // Not in an encoding the reader takes: a part only copied through, without a title.
    }
  }
  if (pkg.workbook_part.empty() && zip.Has("xl/workbook.xml")) pkg.workbook_part = "xl/workbook.xml";
  if (pkg.workbook_part.empty() || !zip.Has(pkg.workbook_part)) throw ReadError({base::N_("%1$s: not a .xlsx package (no workbook part)"), {name}});
  pkg.workbook_part = entry(pkg.workbook_part);
  pkg.workbook_xml = read_xml(pkg.workbook_part);
  pkg.workbook_rels_part = RelsPartOf(pkg.workbook_part);
  // Without its relationships the workbook's sheets have no parts: the package is broken.
  if (!zip.Has(pkg.workbook_rels_part)) {
    throw ReadError({base::N_("%1$s: not a whole .xlsx package (no %2$s, which says where the workbook's sheets are)"),
                     {name, pkg.workbook_rels_part}});
  }
  pkg.workbook_rels_part = entry(pkg.workbook_rels_part);
  pkg.workbook_rels_xml = read_xml(pkg.workbook_rels_part);
  std::vector<Relationship> rels = ParseRelationships(pkg.workbook_rels_xml, pkg.workbook_part, name, pkg.workbook_rels_part);
  for (auto& rel : rels) rel.target = entry(rel.target);
  std::string shared_strings_part;
  for (const auto& rel : rels) {
    if (IsRelationshipType(rel.type, "styles")) pkg.styles_part = rel.target;
    else if (IsRelationshipType(rel.type, "sharedStrings")) shared_strings_part = rel.target;
    else if (IsRelationshipType(rel.type, "calcChain")) pkg.calc_chain_part = rel.target;
  }

  pugi::xml_document workbook_doc;
  ParseSmallPart(workbook_doc, pkg.workbook_xml, name, pkg.workbook_part);
  pugi::xml_node root = workbook_doc.document_element();
  struct SheetEntry {
    std::string name, part;
    workbook::MemorySheet::Kind kind;
  };
  std::vector<SheetEntry> sheets;
  std::vector<std::string> names;
  for (pugi::xml_node s : ChildByLocalName(root, "sheets").children()) {
    if (s.type() != pugi::node_element || LocalName(s.name()) != "sheet") continue;
    SheetEntry sheet{s.attribute("name").value(), "", workbook::MemorySheet::Kind::Other};
    std::string id = AttributeByLocalName(s, "id").value();
    bool related = false;
    for (const auto& rel : rels) {
      if (rel.id == id) {
        related = true;
        sheet.part = rel.target;
        if (IsRelationshipType(rel.type, "worksheet")) sheet.kind = workbook::MemorySheet::Kind::Worksheet;
      }
    }
    if (!related) {
      throw ReadError({base::N_("%1$s: sheet \"%2$s\" has no relationship %3$s in %4$s"),
                       {name, sheet.name, id.empty() ? std::string("id") : id, pkg.workbook_rels_part}});
    }
    for (const auto& other : names) {
      if (host::EqualsIgnoringAsciiCase(other, sheet.name)) throw ReadError({base::N_("%1$s: two sheets are named \"%2$s\""), {name, sheet.name}});
    }
    names.push_back(sheet.name);
    sheets.push_back(std::move(sheet));
  }
  if (sheets.empty()) throw ReadError({base::N_("%1$s: the workbook has no sheets"), {name}});
  for (const auto& s : sheets) impl.workbook->AddSheet(s.name, s.kind);

  int32_t chosen = 0;
  if (!options.sheet.empty()) {
    chosen = -1;
    for (size_t i = 0; i < sheets.size() && chosen < 0; ++i) {
      if (sheets[i].name == options.sheet) chosen = static_cast<int32_t>(i);
    }
    for (size_t i = 0; i < sheets.size() && chosen < 0; ++i) {
      if (host::EqualsIgnoringAsciiCase(sheets[i].name, options.sheet)) chosen = static_cast<int32_t>(i);
    }
    if (chosen < 0) {
      throw MissingSheetError(
          {base::N_("%1$s: no sheet named \"%2$s\"; the sheets are %3$s"), {name, options.sheet, SheetList(names)}});
    }
  } else if (pugi::xml_node view = ChildByLocalName(ChildByLocalName(root, "bookViews"), "workbookView")) {
    int64_t tab = view.attribute("activeTab").as_llong(0);
    if (tab >= 0 && tab < static_cast<int64_t>(sheets.size())) chosen = static_cast<int32_t>(tab);
  }
  impl.sheet_index = chosen;
  impl.workbook->SetActiveSheetIndex(chosen);
  const SheetEntry& target = sheets[static_cast<size_t>(chosen)];
  if (target.kind != workbook::MemorySheet::Kind::Worksheet) {
    zip.VerifyUnread();
    return;  // the command will fail on it
  }
  if (target.part.empty() || !zip.Has(target.part)) {
    throw ReadError({base::N_("%1$s: sheet \"%2$s\" has no part in the package"), {name, target.name}});
  }

  std::vector<workbook::CellStyle> xf_styles;
  if (!pkg.styles_part.empty() && zip.Has(pkg.styles_part)) {
    pkg.styles_xml = read_xml(pkg.styles_part);
    pugi::xml_document check;
    ParseSmallPart(check, pkg.styles_xml, name, pkg.styles_part);
    xf_styles = StylesOfCellFormats(pkg.styles_xml);
    pkg.cell_xf_count = static_cast<int32_t>(xf_styles.size());
  } else {
    pkg.styles_part.clear();
  }

  std::vector<std::string> strings;
  if (!shared_strings_part.empty() && zip.Has(shared_strings_part)) {
    strings = ReadSharedStrings(zip, name, shared_strings_part);
  }

  pkg.sheet.part = target.part;
  workbook::MemorySheet& sheet = impl.workbook->Sheet(chosen);
  ReadSheetPart(zip, name, target.part, {base::N_("reading %1$s"), {target.name}}, sheet, pkg.sheet, strings, xf_styles, options);
  // The parts that are only copied over are checked here, so that a damaged one ends the read
  // rather than reaching the output.
  zip.VerifyUnread();
}

}  // namespace

std::unique_ptr<WorkbookFile> ReadXlsx(std::string bytes, std::string name, const ReadOptions& options) {
  std::unique_ptr<WorkbookFile> file = EmptyWorkbookFile(FileKind::Xlsx, name);
  try {
    ReadXlsxInto(*file, std::move(bytes), name, options);
  } catch (const ReadAgainInOneStream&) {
    // The rows did not read in pieces: everything again on this thread, into a fresh workbook.
    bytes = file->impl().package->zip->TakeBytes();
    file = EmptyWorkbookFile(FileKind::Xlsx, name);
    ReadOptions one_thread = options;
    one_thread.threads = 1;
    ReadXlsxInto(*file, std::move(bytes), name, one_thread);
  }

  return file;
}


}  // namespace lumbrel::io
