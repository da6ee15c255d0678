#include "io/xlsx_package_edits.h"

#include <set>

#include <pugixml.hpp>

#include "io/xml_util.h"

namespace lumbrel::io {

std::string ContentTypesWithout(const std::string& xml, const std::string& part, const std::string& file) {
  pugi::xml_document doc;
  ParseSmallPart(doc, xml, file, "[Content_Types].xml");
  for (pugi::xml_node o : doc.document_element().children()) {
    if (LocalName(o.name()) == "Override" && std::string_view(o.attribute("PartName").value()) == "/" + part) {
      doc.document_element().remove_child(o);
      break;
    }
  }
  return SavePart(doc);
}

std::string ContentTypesWithStyles(const std::string& xml, const std::string& part, const std::string& file) {
  pugi::xml_document doc;
  ParseSmallPart(doc, xml, file, "[Content_Types].xml");
  pugi::xml_node o = doc.document_element().append_child("Override");
  o.append_attribute("PartName") = ("/" + part).c_str();
  o.append_attribute("ContentType") = std::string(kStylesContentType).c_str();
  return SavePart(doc);
}

std::string WorkbookWithFullCalc(const std::string& xml, const std::string& file, const std::string& part) {
  pugi::xml_document doc;
  ParseSmallPart(doc, xml, file, part);
  pugi::xml_node root = doc.document_element();
  std::string prefix(std::string_view(root.name()).substr(0, std::string_view(root.name()).size() - LocalName(root.name()).size()));
  pugi::xml_node calc = ChildByLocalName(root, "calcPr");
  if (!calc) {
    pugi::xml_node after;
    for (std::string_view name : {"sheets", "functionGroups", "externalReferences", "definedNames"}) {
      if (pugi::xml_node n = ChildByLocalName(root, name)) after = n;
    }
    calc = after ? root.insert_child_after((prefix + "calcPr").c_str(), after) : root.append_child((prefix + "calcPr").c_str());
  }
  // Readers that do not recalculate show the stored results; the spreadsheet program
  // recalculates everything on opening.
  if (pugi::xml_attribute a = calc.attribute("fullCalcOnLoad")) a.set_value("1");
  else calc.append_attribute("fullCalcOnLoad") = "1";
  return SavePart(doc);
}


std::string EditRels(const std::string& xml, const RelsEdit& edit, const std::string& file, const std::string& part) {
  pugi::xml_document doc;
  ParseSmallPart(doc, xml, file, part);
  pugi::xml_node root = doc.document_element();
  std::set<std::string> ids;
  for (pugi::xml_node r = root.first_child(); r;) {
    pugi::xml_node next = r.next_sibling();
    ids.insert(r.attribute("Id").value());
    if (!edit.remove_type.empty() && IsRelationshipType(r.attribute("Type").value(), edit.remove_type)) root.remove_child(r);
    r = next;
  }
  if (!edit.add_styles_target.empty()) {
    std::string id = "rIdStyles";
    for (int n = 1; ids.count(id); ++n) id = "rIdStyles" + std::to_string(n);
    pugi::xml_node r = root.append_child("Relationship");
    r.append_attribute("Id") = id.c_str();
    r.append_attribute("Type") = std::string(kStylesType).c_str();
    r.append_attribute("Target") = edit.add_styles_target.c_str();
  }
  return SavePart(doc);
}

}  // namespace lumbrel::io
