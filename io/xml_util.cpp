#include "io/xml_util.h"

#include <expat.h>

#include <charconv>
#include <sstream>

#include "io/workbook_file.h"

namespace lumbrel::io {

void AppendXmlNumber(std::string& out, double number) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number);
  if (ec != std::errc()) {
    out += '0';
    return;
  }
  out.append(buffer, end);
}

void AppendEscaped(std::string& out, std::string_view text, XmlPlace place) {
  const bool attribute = place == XmlPlace::Attribute;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char* replacement = nullptr;
    switch (text[i]) {
      case '&': replacement = "&amp;"; break;
      case '<': replacement = "&lt;"; break;
      case '>': replacement = "&gt;"; break;
      case '"': replacement = attribute ? "&quot;" : nullptr; break;
      case '\n': replacement = attribute ? "&#10;" : nullptr; break;
      case '\r': replacement = "&#13;"; break;
      case '\t': replacement = attribute ? "&#9;" : nullptr; break;
      default: break;
    }
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (!replacement && c < 0x20 && c != '\n' && c != '\t') {
      // Control characters cannot stand in XML 1.0 at all; spreadsheet files write them as _xHHHH_.
      out.append(text.substr(start, i - start));
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "_x%04X_", c);
      out += buffer;
      start = i + 1;
      continue;
    }
    if (replacement) {
      out.append(text.substr(start, i - start));
      out += replacement;
      start = i + 1;
    }
  }
  out.append(text.substr(start));
}

std::string_view LocalName(std::string_view name) {
  size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

pugi::xml_node ChildByLocalName(pugi::xml_node node, std::string_view local) {
  for (pugi::xml_node child : node.children()) {
    if (child.type() == pugi::node_element && LocalName(child.name()) == local) return child;
  }
  return {};
}

pugi::xml_attribute AttributeByLocalName(pugi::xml_node node, std::string_view local) {
  for (pugi::xml_attribute a : node.attributes()) {
    if (LocalName(a.name()) == local) return a;
  }
  return {};
}

void ParseSmallPart(pugi::xml_document& doc, const std::string& text, const std::string& file, const std::string& part) {
  if (text.find("<!DOCTYPE") != std::string::npos) {
    throw ReadError(file + ": " + part + ": a document type declaration is not allowed in a package part");
  }
  pugi::xml_parse_result result = doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_declaration);
  if (!result) {
    // The offset as a line number, as the other messages give it.
    int64_t line = 1;
    for (ptrdiff_t i = 0; i < result.offset && i < static_cast<ptrdiff_t>(text.size()); ++i) line += text[i] == '\n';
    throw ReadError(file + ": " + part + ":" + std::to_string(line) + ": malformed XML (" + result.description() + ")");
  }
  if (!doc.document_element()) throw ReadError(file + ": " + part + ": no root element");
}

std::string SavePart(const pugi::xml_document& doc) {
  std::ostringstream out;
  bool has_declaration = doc.first_child().type() == pugi::node_declaration;
  doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  std::string text = out.str();
  if (!has_declaration) text = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n" + text;
  return text;
}

std::string RelsPartOf(const std::string& part) {
  size_t slash = part.rfind('/');
  std::string folder = slash == std::string::npos ? "" : part.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? part : part.substr(slash + 1);
  return folder + "_rels/" + base + ".rels";
}

bool IsRelationshipType(const std::string& type, std::string_view kind) {
  size_t slash = type.rfind('/');
  return slash != std::string::npos && std::string_view(type).substr(slash + 1) == kind;
}

namespace {

// A relationship target relative to the source part's folder, or absolute from the package root.
std::string ResolveTarget(const std::string& source_part, const std::string& target) {
  std::string path;
  if (!target.empty() && target[0] == '/') {
    path = target.substr(1);
  } else {
    size_t slash = source_part.rfind('/');
    path = (slash == std::string::npos ? "" : source_part.substr(0, slash + 1)) + target;
  }
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string piece = path.substr(start, end - start);
    if (piece == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!piece.empty() && piece != ".") {
      parts.push_back(piece);
    }
    start = end + 1;
  }
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += '/';
    out += p;
  }
  return out;
}

}  // namespace

std::vector<Relationship> ParseRelationships(const std::string& rels_xml, const std::string& source_part,
                                             const std::string& file, const std::string& rels_part) {
  pugi::xml_document doc;
  ParseSmallPart(doc, rels_xml, file, rels_part);
  std::vector<Relationship> out;
  for (pugi::xml_node rel : doc.document_element().children()) {
    if (rel.type() != pugi::node_element || LocalName(rel.name()) != "Relationship") continue;
    Relationship r;
    r.id = rel.attribute("Id").value();
    r.type = rel.attribute("Type").value();
    if (std::string_view(rel.attribute("TargetMode").value()) != "External") {
      r.target = ResolveTarget(source_part, rel.attribute("Target").value());
    }
    out.push_back(std::move(r));
  }
  return out;
}

// --- XmlStream ---

XmlStream::XmlStream(std::string file, std::string part) : file_(std::move(file)), part_(std::move(part)) {
  XML_Parser p = XML_ParserCreate("UTF-8");
  if (!p) throw std::bad_alloc();
  parser_ = p;
  XML_SetUserData(p, this);
  XML_SetElementHandler(p, &XmlStream::OnStart, &XmlStream::OnEnd);
  XML_SetCharacterDataHandler(p, &XmlStream::OnText);
  XML_SetStartDoctypeDeclHandler(p, &XmlStream::OnDoctype);
}

XmlStream::~XmlStream() { XML_ParserFree(static_cast<XML_Parser>(parser_)); }

void XmlStream::OnStart(void* self, const char* name, const char** attributes) {
  auto* s = static_cast<XmlStream*>(self);
  s->attributes_.clear();
  for (const char** a = attributes; *a; a += 2) s->attributes_.push_back({a[0], a[1]});
  s->Start(name, s->attributes_);
}

void XmlStream::OnEnd(void* self, const char* name) { static_cast<XmlStream*>(self)->End(name); }

void XmlStream::OnText(void* self, const char* text, int length) {
  static_cast<XmlStream*>(self)->Text(std::string_view(text, static_cast<size_t>(length)));
}

void XmlStream::OnDoctype(void* self, const char*, const char*, const char*, int) {
  // Package parts have no document type; one here could only serve entity expansion.
  static_cast<XmlStream*>(self)->Fail("a document type declaration is not allowed in a package part");
}

void XmlStream::Fail(std::string message) {
  if (failure_.empty()) {
    failure_ = file_ + ": " + part_ + ":" + std::to_string(Line()) + ": " + std::move(message);
  }
  XML_StopParser(static_cast<XML_Parser>(parser_), XML_FALSE);
}

int64_t XmlStream::Line() const { return static_cast<int64_t>(XML_GetCurrentLineNumber(static_cast<XML_Parser>(parser_))); }

void XmlStream::Check(int status) {
  if (!failure_.empty()) throw ReadError(failure_);
  if (status == XML_STATUS_ERROR) {
    XML_Parser p = static_cast<XML_Parser>(parser_);
    throw ReadError(file_ + ": " + part_ + ":" + std::to_string(XML_GetCurrentLineNumber(p)) + ": malformed XML (" +
                    XML_ErrorString(XML_GetErrorCode(p)) + ")");
  }
}

void XmlStream::Feed(std::string_view chunk) {
  while (!chunk.empty()) {
    int n = static_cast<int>(std::min<size_t>(chunk.size(), 1 << 30));
    Check(XML_Parse(static_cast<XML_Parser>(parser_), chunk.data(), n, XML_FALSE));
    chunk.remove_prefix(static_cast<size_t>(n));
  }
}

void XmlStream::Finish() { Check(XML_Parse(static_cast<XML_Parser>(parser_), "", 0, XML_TRUE)); }

}  // namespace lumbrel::io
