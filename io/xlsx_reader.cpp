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

// The package's parts by the names it spells them with, and the small ones as UTF-8 text.
struct PartReader {
  ZipReader& zip;
  const std::string& name;

  // A relationship may name a part in other letter case, and the writer compares names exactly.
  std::string Entry(const std::string& part) const { return zip.EntryName(part).value_or(part); }
  // Whatever encoding of the two a package may use they have.
  std::string Xml(const std::string& part) const { return XmlPartAsUtf8(zip.Read(part), name, part); }
};

// The content types, the package's relationships (the workbook part, and the properties with
// the workbook's title), the workbook part and its relationships, which name the sheets' parts,
// the styles, the shared strings and the calculation chain. Returns the workbook's
// relationships; `shared_strings_part` gets that part's name.
std::vector<Relationship> ReadWorkbookParts(const PartReader& parts, XlsxPackage& pkg, WorkbookFile::Impl& impl,
                                            std::string& shared_strings_part) {
  ZipReader& zip = parts.zip;
  const std::string& name = parts.name;
  if (!zip.Has(pkg.content_types_part)) throw ReadError({base::N_("%1$s: not a .xlsx package (no [Content_Types].xml)"), {name}});
  pkg.content_types_part = parts.Entry(pkg.content_types_part);
  pkg.content_types_xml = parts.Xml(pkg.content_types_part);
  {
    pugi::xml_document check;
    ParseSmallPart(check, pkg.content_types_xml, name, pkg.content_types_part);
  }

  // The package's own relationships name the workbook part, and its properties.
  std::string core_part;
  if (zip.Has("_rels/.rels")) {
    for (const auto& rel : ParseRelationships(parts.Xml(parts.Entry("_rels/.rels")), "", name, "_rels/.rels")) {
      if (IsRelationshipType(rel.type, "officeDocument")) pkg.workbook_part = rel.target;
      else if (IsRelationshipType(rel.type, "core-properties")) core_part = rel.target;
    }
  }
  if (!core_part.empty() && zip.Has(core_part)) {
    try {
      impl.title = TitleOf(parts.Xml(parts.Entry(core_part)));
    } catch (const ReadError&) {
      // Not in an encoding the reader takes: a part only copied through, without a title.
    }
  }
  if (pkg.workbook_part.empty() && zip.Has("xl/workbook.xml")) pkg.workbook_part = "xl/workbook.xml";
  if (pkg.workbook_part.empty() || !zip.Has(pkg.workbook_part)) throw ReadError({base::N_("%1$s: not a .xlsx package (no workbook part)"), {name}});
  pkg.workbook_part = parts.Entry(pkg.workbook_part);
  pkg.workbook_xml = parts.Xml(pkg.workbook_part);
  pkg.workbook_rels_part = RelsPartOf(pkg.workbook_part);
  // Without its relationships the workbook's sheets have no parts: the package is broken.
  if (!zip.Has(pkg.workbook_rels_part)) {
    throw ReadError({base::N_("%1$s: not a whole .xlsx package (no %2$s, which says where the workbook's sheets are)"),
                     {name, pkg.workbook_rels_part}});
  }
  pkg.workbook_rels_part = parts.Entry(pkg.workbook_rels_part);
  pkg.workbook_rels_xml = parts.Xml(pkg.workbook_rels_part);
  std::vector<Relationship> rels = ParseRelationships(pkg.workbook_rels_xml, pkg.workbook_part, name, pkg.workbook_rels_part);
  for (auto& rel : rels) rel.target = parts.Entry(rel.target);
  for (const auto& rel : rels) {
    if (IsRelationshipType(rel.type, "styles")) pkg.styles_part = rel.target;
    else if (IsRelationshipType(rel.type, "sharedStrings")) shared_strings_part = rel.target;
    else if (IsRelationshipType(rel.type, "calcChain")) pkg.calc_chain_part = rel.target;
  }
  return rels;
}

struct SheetEntry {
  std::string name, part;
  workbook::MemorySheet::Kind kind;
};

// The workbook's sheets in their order, each with its part and whether it is a worksheet. A
// sheet without its relationship, two sheets of one name (case ignored) or none at all end the
// read.
std::vector<SheetEntry> ReadSheetList(pugi::xml_node root, const std::vector<Relationship>& rels,
                                      const std::string& name, const XlsxPackage& pkg) {
  std::vector<SheetEntry> sheets;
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
    for (const auto& other : sheets) {
      if (host::EqualsIgnoringAsciiCase(other.name, sheet.name)) throw ReadError({base::N_("%1$s: two sheets are named \"%2$s\""), {name, sheet.name}});
    }
    sheets.push_back(std::move(sheet));
  }
  if (sheets.empty()) throw ReadError({base::N_("%1$s: the workbook has no sheets"), {name}});
  return sheets;
}

// The sheet the command works on: the one --sheet names (exactly, else with case ignored), or
// the workbook's active one.
int32_t ChosenSheet(const std::vector<SheetEntry>& sheets, pugi::xml_node root, const std::string& name,
                    const ReadOptions& options) {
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
      std::vector<std::string> names;
      for (const SheetEntry& s : sheets) names.push_back(s.name);
      throw MissingSheetError(
          {base::N_("%1$s: no sheet named \"%2$s\"; the sheets are %3$s"), {name, options.sheet, SheetList(names)}});
    }
  } else if (pugi::xml_node view = ChildByLocalName(ChildByLocalName(root, "bookViews"), "workbookView")) {
    int64_t tab = view.attribute("activeTab").as_llong(0);
    if (tab >= 0 && tab < static_cast<int64_t>(sheets.size())) chosen = static_cast<int32_t>(tab);
  }
  return chosen;
}

// The styles of the package's cell formats; none when it has no styles part.
std::vector<workbook::CellStyle> ReadCellStyles(const PartReader& parts, XlsxPackage& pkg) {
  std::vector<workbook::CellStyle> xf_styles;
  if (!pkg.styles_part.empty() && parts.zip.Has(pkg.styles_part)) {
    pkg.styles_xml = parts.Xml(pkg.styles_part);
    pugi::xml_document check;
    ParseSmallPart(check, pkg.styles_xml, parts.name, pkg.styles_part);
    xf_styles = StylesOfCellFormats(pkg.styles_xml);
    pkg.cell_xf_count = static_cast<int32_t>(xf_styles.size());
  } else {
    pkg.styles_part.clear();
  }
  return xf_styles;
}

void ReadXlsxInto(WorkbookFile& out, std::string bytes, std::string name, const ReadOptions& options) {
  WorkbookFile::Impl& impl = out.impl();
  XlsxPackage& pkg = impl.package.emplace();
  pkg.zip = std::make_unique<ZipReader>(std::move(bytes), name);
  ZipReader& zip = *pkg.zip;
  const PartReader parts{zip, name};

  std::string shared_strings_part;
  const std::vector<Relationship> rels = ReadWorkbookParts(parts, pkg, impl, shared_strings_part);
  pugi::xml_document workbook_doc;
  ParseSmallPart(workbook_doc, pkg.workbook_xml, name, pkg.workbook_part);
  const pugi::xml_node root = workbook_doc.document_element();
  const std::vector<SheetEntry> sheets = ReadSheetList(root, rels, name, pkg);
  for (const auto& s : sheets) impl.workbook->AddSheet(s.name, s.kind);

  const int32_t chosen = ChosenSheet(sheets, root, name, options);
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

  const std::vector<workbook::CellStyle> xf_styles = ReadCellStyles(parts, pkg);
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
