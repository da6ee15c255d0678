#include "io/xlsx_warnings.h"

#include <pugixml.hpp>

#include "host/a1_address.h"
#include "io/xml_util.h"

namespace lumbrel::io {
namespace {

std::string ChangeText(const host::StructuralChange& change) {
  switch (change.kind) {
    case host::StructuralChange::Kind::InsertRows:
      return "rows from " + std::to_string(change.block.first.row) + " moved down";
    case host::StructuralChange::Kind::InsertColumns:
      return "columns from " + host::ColumnLetters(change.block.first.column) + " moved right";
    case host::StructuralChange::Kind::SortRows:
      return "rows " + std::to_string(change.block.first.row) + " to " + std::to_string(change.block.last.row) + " of " +
             host::ColumnLetters(change.block.first.column) + ":" + host::ColumnLetters(change.block.last.column) +
             " were sorted";
  }
  return "";
}

bool Moves(const host::StructuralChange& change, const host::Block& b) {
  switch (change.kind) {
    case host::StructuralChange::Kind::InsertRows:
      return b.last.row >= change.block.first.row;
    case host::StructuralChange::Kind::InsertColumns:
      return b.last.column >= change.block.first.column;
    case host::StructuralChange::Kind::SortRows:
      return b.first.row <= change.block.last.row && b.last.row >= change.block.first.row &&
             b.first.column <= change.block.last.column && b.last.column >= change.block.first.column;
  }
  return false;
}

struct KeptKind {
  std::string_view local;
  std::string_view what;
  bool anchored_elsewhere;  // its positions live in another part (a drawing's anchors)
  bool plural = false;      // "merged cells ... kept where they were"
};
constexpr KeptKind kKeptKinds[] = {
    {"mergeCells", "merged cells", false, true},
    {"conditionalFormatting", "conditional format", false},
    {"dataValidations", "data validation", false},
    {"hyperlinks", "hyperlink", false},
    {"autoFilter", "filter", false},
    {"protectedRanges", "protected range", false},
    {"ignoredErrors", "ignored-error mark", false},
    {"rowBreaks", "page breaks", false, true},
    {"colBreaks", "page breaks", false, true},
    {"drawing", "drawing (pictures, charts)", true},
    {"legacyDrawing", "notes", true, true},
    {"tableParts", "table", true},
    {"oleObjects", "embedded objects", true, true},
    {"controls", "controls", true, true},
};

}  // namespace

std::vector<std::string> KeptPartWarnings(const std::string& sheet_name, const SheetParts& parts,
                                          const std::vector<host::StructuralChange>& changes) {
  std::vector<std::string> warnings;
  if (changes.empty()) return warnings;
  for (const auto& element : parts.after) {
    const KeptKind* kind = nullptr;
    for (const auto& k : kKeptKinds) {
      if (k.local == element.local_name) kind = &k;
    }
    if (!kind) continue;
    if (kind->anchored_elsewhere) {
      warnings.push_back(sheet_name + ": " + std::string(kind->what) + " kept where " +
                         (kind->plural ? "they were" : "it was") + "; " + ChangeText(changes.front()));
      continue;
    }
    std::vector<std::string> hit;
    const host::StructuralChange* first_change = nullptr;
    for (const auto& ref : element.refs) {
      for (const auto& change : changes) {
        if (Moves(change, ref)) {
          if (!first_change) first_change = &change;
          hit.push_back(host::BlockA1(ref));
          break;
        }
      }
    }
    if (hit.empty()) continue;
    std::string list;
    for (size_t i = 0; i < hit.size() && i < 3; ++i) list += (i ? ", " : " ") + hit[i];
    if (hit.size() > 3) list += " and " + std::to_string(hit.size() - 3) + " more";
    warnings.push_back(sheet_name + ": " + std::string(kind->what) + list + " kept where " +
                       (hit.size() == 1 && !kind->plural ? "it was" : "they were") + "; " + ChangeText(*first_change));
  }
  return warnings;
}

// Defined names are kept as the workbook has them; one that points into the sheet no longer
// points where the cells went.
std::vector<std::string> DefinedNameWarnings(const std::string& sheet_name, const std::string& workbook_xml,
                                             const std::vector<host::StructuralChange>& changes) {
  std::vector<std::string> warnings;
  if (changes.empty()) return warnings;
  pugi::xml_document doc;
  if (!doc.load_buffer(workbook_xml.data(), workbook_xml.size())) return warnings;
  std::string quoted = "'";
  for (char c : sheet_name) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  quoted += "'!";
  for (pugi::xml_node n : ChildByLocalName(doc.document_element(), "definedNames").children()) {
    std::string_view text = n.text().get();
    bool refers = text.find(quoted) != std::string_view::npos;
    for (size_t at = text.find(sheet_name + "!"); !refers && at != std::string_view::npos;
         at = text.find(sheet_name + "!", at + 1)) {
      // A whole name, not the end of a longer one.
      refers = at == 0 || std::string_view("=(,+-*/&^ :;").find(text[at - 1]) != std::string_view::npos;
    }
    if (!refers) continue;
    warnings.push_back(sheet_name + ": defined name \"" + std::string(n.attribute("name").value()) + "\" (" +
                       std::string(text) + ") kept as it was; " + ChangeText(changes.front()));
  }
  return warnings;
}

}  // namespace lumbrel::io
