#include "io/xlsx_warnings.h"

#include <pugixml.hpp>

#include "host/a1_address.h"
#include "io/xml_util.h"

namespace lumbrel::io {
namespace {

base::Message ChangeText(const workbook::StructuralChange& change) {
  switch (change.kind) {
    case workbook::StructuralChange::Kind::InsertRows:
      return {base::N_("rows from %1$s moved down"), {change.block.first.row}};
    case workbook::StructuralChange::Kind::InsertColumns:
      return {base::N_("columns from %1$s moved right"), {host::ColumnLetters(change.block.first.column)}};
    case workbook::StructuralChange::Kind::SortRows:
      return {base::N_("rows %1$s to %2$s of %3$s:%4$s were sorted"),
              {change.block.first.row, change.block.last.row, host::ColumnLetters(change.block.first.column),
               host::ColumnLetters(change.block.last.column)}};
  }
  return {};
}

bool Moves(const workbook::StructuralChange& change, const host::Block& b) {
  switch (change.kind) {
    case workbook::StructuralChange::Kind::InsertRows:
      return b.last.row >= change.block.first.row;
    case workbook::StructuralChange::Kind::InsertColumns:
      return b.last.column >= change.block.first.column;
    case workbook::StructuralChange::Kind::SortRows:
      return b.first.row <= change.block.last.row && b.last.row >= change.block.first.row &&
             b.first.column <= change.block.last.column && b.last.column >= change.block.first.column;
  }
  return false;
}

// What a kept part says: the sheet, the cells a change moved (" A1, A2"; none for a part whose
// positions live in another part, as a drawing's anchors do) and the change; one form for a
// single cell, one for several.
struct KeptKind {
  std::string_view local;
  base::MessageId kept_one;
  base::MessageId kept_several;
  bool anchored_elsewhere;
};
constexpr KeptKind kKeptKinds[] = {
    {"mergeCells", base::N_("%1$s: merged cells%2$s kept where they were; %3$s"),
     base::N_("%1$s: merged cells%2$s kept where they were; %3$s"), false},
    {"conditionalFormatting", base::N_("%1$s: conditional format%2$s kept where it was; %3$s"),
     base::N_("%1$s: conditional format%2$s kept where they were; %3$s"), false},
    {"dataValidations", base::N_("%1$s: data validation%2$s kept where it was; %3$s"),
     base::N_("%1$s: data validation%2$s kept where they were; %3$s"), false},
    {"hyperlinks", base::N_("%1$s: hyperlink%2$s kept where it was; %3$s"),
     base::N_("%1$s: hyperlink%2$s kept where they were; %3$s"), false},
    {"autoFilter", base::N_("%1$s: filter%2$s kept where it was; %3$s"),
     base::N_("%1$s: filter%2$s kept where they were; %3$s"), false},
    {"protectedRanges", base::N_("%1$s: protected range%2$s kept where it was; %3$s"),
     base::N_("%1$s: protected range%2$s kept where they were; %3$s"), false},
    {"ignoredErrors", base::N_("%1$s: ignored-error mark%2$s kept where it was; %3$s"),
     base::N_("%1$s: ignored-error mark%2$s kept where they were; %3$s"), false},
    {"rowBreaks", base::N_("%1$s: page breaks%2$s kept where they were; %3$s"),
     base::N_("%1$s: page breaks%2$s kept where they were; %3$s"), false},
    {"colBreaks", base::N_("%1$s: page breaks%2$s kept where they were; %3$s"),
     base::N_("%1$s: page breaks%2$s kept where they were; %3$s"), false},
    {"drawing", base::N_("%1$s: drawing (pictures, charts) kept where it was; %2$s"),
     base::N_("%1$s: drawing (pictures, charts) kept where it was; %2$s"), true},
    {"legacyDrawing", base::N_("%1$s: notes kept where they were; %2$s"),
     base::N_("%1$s: notes kept where they were; %2$s"), true},
    {"tableParts", base::N_("%1$s: table kept where it was; %2$s"), base::N_("%1$s: table kept where it was; %2$s"),
     true},
    {"oleObjects", base::N_("%1$s: embedded objects kept where they were; %2$s"),
     base::N_("%1$s: embedded objects kept where they were; %2$s"), true},
    {"controls", base::N_("%1$s: controls kept where they were; %2$s"),
     base::N_("%1$s: controls kept where they were; %2$s"), true},
};

}  // namespace

std::vector<base::Message> KeptPartWarnings(const std::string& sheet_name, const SheetParts& parts,
                                            const std::vector<workbook::StructuralChange>& changes) {
  std::vector<base::Message> warnings;
  if (changes.empty()) return warnings;
  for (const auto& element : parts.after) {
    const KeptKind* kind = nullptr;
    for (const auto& k : kKeptKinds) {
      if (k.local == element.local_name) kind = &k;
    }
    if (!kind) continue;
    if (kind->anchored_elsewhere) {
      warnings.push_back({kind->kept_one, {sheet_name, ChangeText(changes.front())}});
      continue;
    }
    std::vector<std::string> hit;
    const workbook::StructuralChange* first_change = nullptr;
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
    std::string first_three;
    for (size_t i = 0; i < hit.size() && i < 3; ++i) first_three += (i ? ", " : " ") + hit[i];
    const base::Message list = hit.size() > 3 ? base::Message(base::N_("%1$s and %2$s more"), {first_three, hit.size() - 3})
                                              : base::Message::Verbatim(first_three);
    warnings.push_back(
        {hit.size() == 1 ? kind->kept_one : kind->kept_several, {sheet_name, list, ChangeText(*first_change)}});
  }
  return warnings;
}

// Defined names are kept as the workbook has them; one that points into the sheet no longer
// points where the cells went.
std::vector<base::Message> DefinedNameWarnings(const std::string& sheet_name, const std::string& workbook_xml,
                                               const std::vector<workbook::StructuralChange>& changes) {
  std::vector<base::Message> warnings;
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
    warnings.push_back({base::N_("%1$s: defined name \"%2$s\" (%3$s) kept as it was; %4$s"),
                        {sheet_name, n.attribute("name").value(), text, ChangeText(changes.front())}});
  }
  return warnings;
}

}  // namespace lumbrel::io
