// Writes a .xlsx package: the sheet the command worked on is generated anew (formatted and
// compressed on every core, xlsx_sheet_writer.cpp), the workbook part gets "recalculate on
// open", styles.xml gets the cell formats the command made, and every other part is copied over
// unchanged.

#include <memory>

#include "io/xlsx_package.h"
#include "io/xlsx_package_edits.h"
#include "io/xlsx_sheet_writer.h"
#include "io/xlsx_styles.h"
#include "io/xlsx_warnings.h"
#include "io/xml_util.h"

namespace lumbrel::io {
namespace {

std::string XmlAttributeText(std::string_view text) {
  std::string out;
  AppendEscaped(out, text, XmlPlace::Attribute);
  return out;
}

}  // namespace

std::vector<base::Message> WriteXlsx(const WorkbookFile& file, PackageSink& sink, const std::string& output_name,
                                   const WriteOptions& options) {
  const WorkbookFile::Impl& impl = file.impl();
  workbook::MemorySheet& sheet = impl.workbook->Sheet(impl.sheet_index);
  const XlsxPackage* pkg = impl.package ? &*impl.package : nullptr;
  static const SheetParts kNoParts;
  const SheetParts& parts = pkg && !pkg->sheet.part.empty() ? pkg->sheet : kNoParts;
  bool sheet_loaded = !pkg || !pkg->sheet.part.empty();

  std::vector<base::Message> warnings;
  if (pkg && sheet_loaded) {
    warnings = KeptPartWarnings(sheet.Name(), parts, sheet.Changes());
    for (auto& w : DefinedNameWarnings(sheet.Name(), pkg->workbook_xml, sheet.Changes())) warnings.push_back(std::move(w));
  }

  // Every style of the workbook gets its cell format before the sheet is streamed.
  auto styles = std::make_shared<StyleTable>(pkg ? pkg->styles_xml : std::string());
  auto xf_of_style = std::make_shared<std::vector<int32_t>>();
  for (int32_t id = 0; id < impl.workbook->StyleCount(); ++id) {
    xf_of_style->push_back(id == 0 ? 0 : styles->XfFor(impl.workbook->Style(static_cast<workbook::StyleId>(id))));
  }
  auto xf_of = [xf_of_style](workbook::StyleId id) { return id < xf_of_style->size() ? (*xf_of_style)[id] : 0; };

  // The sheet is formatted and compressed before the package is written, on every thread.
  DeflateStream sheet_xml;
  if (sheet_loaded) sheet_xml = DeflateSheetXml(impl, parts, xf_of, options);
  ZipWriter zip(sink, output_name);

  if (!pkg) {
    // A new package: a workbook with one sheet.
    zip.Add("[Content_Types].xml",
            std::string(kXmlDeclaration) +
                "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
                "<Override PartName=\"/xl/styles.xml\" ContentType=\"" + std::string(kStylesContentType) + "\"/>"
                "</Types>");
    zip.Add("_rels/.rels",
            std::string(kXmlDeclaration) +
                "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
                "</Relationships>");
    zip.Add("xl/workbook.xml",
            std::string(kXmlDeclaration) + "<workbook xmlns=\"" + std::string(kMainNs) + "\" xmlns:r=\"" + std::string(kRelNs) +
                "\"><bookViews><workbookView activeTab=\"0\"/></bookViews><sheets><sheet name=\"" +
                XmlAttributeText(sheet.Name()) + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets><calcPr fullCalcOnLoad=\"1\"/></workbook>");
    zip.Add("xl/_rels/workbook.xml.rels",
            std::string(kXmlDeclaration) +
                "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                "<Relationship Id=\"rId2\" Type=\"" + std::string(kStylesType) + "\" Target=\"styles.xml\"/>"
                "</Relationships>");
    zip.Add("xl/styles.xml", styles->Text());
    zip.AddDeflated("xl/worksheets/sheet1.xml", std::move(sheet_xml));
    zip.Finish();
    return warnings;
  }

  // A package read from a file: the untouched parts are copied in their order.
  std::string styles_part = pkg->styles_part;
  bool add_styles = styles->changed() && styles_part.empty();
  if (add_styles) styles_part = "xl/styles.xml";
  std::string content_types = pkg->content_types_xml;
  if (!pkg->calc_chain_part.empty()) content_types = ContentTypesWithout(content_types, pkg->calc_chain_part, impl.name);
  if (add_styles) content_types = ContentTypesWithStyles(content_types, styles_part, impl.name);
  RelsEdit rels_edit;
  if (!pkg->calc_chain_part.empty()) rels_edit.remove_type = "calcChain";
  if (add_styles) {
    // The target relative to the workbook part's folder.
    size_t slash = pkg->workbook_part.rfind('/');
    std::string folder = slash == std::string::npos ? "" : pkg->workbook_part.substr(0, slash + 1);
    rels_edit.add_styles_target = styles_part.rfind(folder, 0) == 0 ? styles_part.substr(folder.size()) : "/" + styles_part;
  }
  bool edit_rels = !rels_edit.remove_type.empty() || !rels_edit.add_styles_target.empty();

  // The reader keeps the package's own spelling of every part it names: names compare exactly,
  // so that a part whose name differs from the sheet's in letter case only is copied, not
  // taken for the sheet.
  auto same = [](const std::string& a, const std::string& b) { return a == b; };
  for (const std::string& name : pkg->zip->Names()) {
    if (same(name, pkg->content_types_part)) {
      zip.Add(name, content_types);
    } else if (same(name, pkg->workbook_part)) {
      zip.Add(name, WorkbookWithFullCalc(pkg->workbook_xml, impl.name, pkg->workbook_part));
    } else if (edit_rels && same(name, pkg->workbook_rels_part)) {
      zip.Add(name, EditRels(pkg->workbook_rels_xml, rels_edit, impl.name, pkg->workbook_rels_part));
    } else if (!pkg->calc_chain_part.empty() && same(name, pkg->calc_chain_part)) {
      // A calculation chain lists formula cells by address; after the command it is stale.
    } else if (styles->changed() && same(name, styles_part)) {
      zip.Add(name, styles->Text());
    } else if (sheet_loaded && same(name, parts.part)) {
      zip.AddDeflated(name, std::move(sheet_xml));
    } else if (!name.empty() && name.back() != '/') {
      zip.CopyFrom(*pkg->zip, name);
    }
  }
  if (add_styles) zip.Add(styles_part, styles->Text());
  zip.Finish();
  return warnings;
}


}  // namespace lumbrel::io
