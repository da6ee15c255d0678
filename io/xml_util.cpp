#include "io/xml_util.h"

#include <expat.h>

#include <charconv>
#include <optional>
#include <sstream>

#include "host/ascii.h"
#include "host/utf.h"
#include "io/message_places.h"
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

namespace {

// The value of the encoding pseudo-attribute of a declaration at the start of `text`, with
// where it stands; npos when there is none.
struct DeclaredEncoding {
  size_t at = std::string::npos;
  size_t length = 0;
};
DeclaredEncoding FindDeclaredEncoding(std::string_view text) {
  if (text.substr(0, 5) != "<?xml") return {};
  const size_t end = text.find("?>");
  const std::string_view declaration = text.substr(0, end);
  size_t key = declaration.find("encoding");
  if (key == std::string_view::npos) return {};
  size_t i = key + 8;
  while (i < declaration.size() && (declaration[i] == ' ' || declaration[i] == '\t' || declaration[i] == '\r' ||
                                    declaration[i] == '\n' || declaration[i] == '=')) {
    ++i;
  }
  if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\'')) return {};
  const size_t close = declaration.find(declaration[i], i + 1);
  if (close == std::string_view::npos) return {};
  return {i + 1, close - i - 1};
}

}  // namespace

std::string XmlPartAsUtf8(std::string bytes, const std::string& file, const std::string& part) {
  const auto failed = [&](base::Message what) { return ReadError(InPart(file, part, std::move(what))); };
  // UTF-16 shows itself by its byte order mark, or by the "<" of the declaration in two bytes.
  std::optional<bool> big_endian;
  size_t start = 0;
  auto byte = [&](size_t i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0x100u; };
  if (byte(0) == 0xFF && byte(1) == 0xFE) big_endian = false, start = 2;
  else if (byte(0) == 0xFE && byte(1) == 0xFF) big_endian = true, start = 2;
  else if (byte(0) == '<' && byte(1) == 0 && byte(2) == '?' && byte(3) == 0) big_endian = false;
  else if (byte(0) == 0 && byte(1) == '<' && byte(2) == 0 && byte(3) == '?') big_endian = true;
  std::string text;
  if (big_endian) {
    if ((bytes.size() - start) % 2 != 0) throw failed(base::N_("invalid UTF-16 (an odd number of bytes)"));
    std::u16string units;
    units.reserve((bytes.size() - start) / 2);
    for (size_t i = start; i + 1 < bytes.size(); i += 2) {
      const auto hi = static_cast<unsigned char>(bytes[*big_endian ? i : i + 1]);
      const auto lo = static_cast<unsigned char>(bytes[*big_endian ? i + 1 : i]);
      units.push_back(static_cast<char16_t>(hi << 8 | lo));
    }
    // A surrogate must come in its pair; the conversion would make a lone one U+FFFD.
    for (size_t i = 0; i < units.size(); ++i) {
      const char16_t u = units[i];
      const bool high = u >= 0xD800 && u <= 0xDBFF, low = u >= 0xDC00 && u <= 0xDFFF;
      if (low || (high && (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF))) {
        throw failed({base::N_("invalid UTF-16 at byte %1$s"), {start + 2 * i}});
      }
      if (high) ++i;
    }
    text = host::Utf16ToUtf8(units);
  } else {
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
    for (size_t i = start; i < bytes.size();) {
      const size_t n = host::ValidSequenceLength(std::string_view(bytes).substr(i));
      if (n == 0) throw failed({base::N_("invalid UTF-8 at byte %1$s"), {i}});
      i += n;
    }
    text = start == 0 ? std::move(bytes) : bytes.substr(start);
  }
  // The text is UTF-8 now, whatever its declaration said; a declaration of another encoding
  // than the two a package part may have is refused rather than misread.
  const DeclaredEncoding declared = FindDeclaredEncoding(text);
  if (declared.at != std::string::npos) {
    const std::string_view name = std::string_view(text).substr(declared.at, declared.length);
    if (!host::EqualsIgnoringAsciiCase(name, "UTF-8") && !host::EqualsIgnoringAsciiCase(name, "UTF-16")) {
      throw failed({base::N_("the part declares the encoding \"%1$s\"; a package part is UTF-8 or UTF-16"),
                    {text.substr(declared.at, declared.length)}});
    }
    text.replace(declared.at, declared.length, "UTF-8");
  }
  return text;
}

void ParseSmallPart(pugi::xml_document& doc, const std::string& text, const std::string& file, const std::string& part) {
  if (text.find("<!DOCTYPE") != std::string::npos) {
    throw ReadError(InPart(file, part, base::N_("a document type declaration is not allowed in a package part")));
  }
  pugi::xml_parse_result result =
      doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_declaration, pugi::encoding_utf8);
  if (!result) {
    // The offset as a line number, as the other messages give it.
    int64_t line = 1;
    for (ptrdiff_t i = 0; i < result.offset && i < static_cast<ptrdiff_t>(text.size()); ++i) line += text[i] == '\n';
    throw ReadError(AtPartLine(file, part, line, {base::N_("malformed XML (%1$s)"), {result.description()}}));
  }
  if (!doc.document_element()) throw ReadError(InPart(file, part, base::N_("no root element")));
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
  // The part's own byte order mark or declaration says its encoding (UTF-8 or UTF-16).
  XML_Parser p = XML_ParserCreate(nullptr);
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
  static_cast<XmlStream*>(self)->Fail(base::N_("a document type declaration is not allowed in a package part"));
}

void XmlStream::Fail(base::Message message) {
  if (failure_.empty()) failure_ = AtPartLine(file_, part_, Line(), std::move(message));
  XML_StopParser(static_cast<XML_Parser>(parser_), XML_FALSE);
}

int64_t XmlStream::Line() const {
  return skipped_lines_ + static_cast<int64_t>(XML_GetCurrentLineNumber(static_cast<XML_Parser>(parser_)));
}

int64_t XmlStream::ByteIndex() const { return static_cast<int64_t>(XML_GetCurrentByteIndex(static_cast<XML_Parser>(parser_))); }

void XmlStream::Check(int status) {
  if (!failure_.empty()) throw ReadError(failure_);
  if (status == XML_STATUS_ERROR) {
    XML_Parser p = static_cast<XML_Parser>(parser_);
    throw ReadError(
        AtPartLine(file_, part_, Line(), {base::N_("malformed XML (%1$s)"), {XML_ErrorString(XML_GetErrorCode(p))}}));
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
