#pragma once
// Small XML helpers shared by the .xlsx reader and writer: escaping, expat in streaming use,
// relationship parts, part names.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "base/message.h"

namespace lumbrel::io {

/// Where an escaped text goes: element content, or a "..." attribute value (quotes escaped too).
enum class XmlPlace : uint8_t { Content, Attribute };
/// Appends `text` escaped for its place.
void AppendEscaped(std::string& out, std::string_view text, XmlPlace place);

/// Appends the shortest text that reads back as the same double: a value survives any number
/// of round trips ("0" for a value that has none).
void AppendXmlNumber(std::string& out, double number);

/// The name without its namespace prefix: "x:row" -> "row".
std::string_view LocalName(std::string_view name);

/// The first child element of `node` with this local name.
pugi::xml_node ChildByLocalName(pugi::xml_node node, std::string_view local);
/// The attribute with this local name (whatever its prefix).
pugi::xml_attribute AttributeByLocalName(pugi::xml_node node, std::string_view local);

/// A small part's bytes as UTF-8 text: a part in UTF-16 (either byte order, as a package may
/// have it) converted and its declaration made to say UTF-8, a byte order mark dropped. Throws
/// ReadError "<file>: <part>: invalid UTF-8 at byte 312" (or invalid UTF-16) for text that is
/// no valid Unicode, and for a part that declares another encoding.
std::string XmlPartAsUtf8(std::string bytes, const std::string& file, const std::string& part);

/// Parses a small part (UTF-8, see XmlPartAsUtf8); throws ReadError "<file>: <part>: <what>"
/// when it is not well-formed XML.
void ParseSmallPart(pugi::xml_document& doc, const std::string& text, const std::string& file, const std::string& part);
/// The document as text, with its declaration.
std::string SavePart(const pugi::xml_document& doc);

struct Relationship {
  std::string id;
  std::string type;    // the full type URI
  std::string target;  // resolved to a part name ("xl/worksheets/sheet1.xml"); "" for external targets
};
/// The relationships of `source_part` ("" for the package itself) from its .rels text.
std::vector<Relationship> ParseRelationships(const std::string& rels_xml, const std::string& source_part,
                                             const std::string& file, const std::string& rels_part);
/// The .rels part of a part: "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels".
std::string RelsPartOf(const std::string& part);
/// Whether a relationship type names this kind ("worksheet", "styles", ...).
bool IsRelationshipType(const std::string& type, std::string_view kind);

/// The text of a rich-text string (a shared string's <si>, an inline string's <is>): its <t>
/// runs, without the phonetic guides (<rPh>) that East Asian texts may carry. Fed the start and
/// end of every element inside the string, by local name.
class RichTextRuns {
 public:
  void Start(std::string_view local) {
    if (local == "rPh") ++phonetic_;
    else if (local == "t" && phonetic_ == 0) in_text_ = true;
  }
  void End(std::string_view local) {
    if (local == "rPh") --phonetic_;
    else if (local == "t") in_text_ = false;
  }
  /// Whether character data now belongs to the string's text.
  bool InText() const { return in_text_; }

 private:
  int phonetic_ = 0;
  bool in_text_ = false;
};

/// Streams XML through expat with handlers; a handler that finds a fault calls Fail, which
/// stops the parse. Any fault ends in ReadError "<file>: <part>:<line>: <what>".
class XmlStream {
 public:
  struct Attribute {
    std::string_view name;
    std::string_view value;
  };
  using Attributes = std::vector<Attribute>;

  XmlStream(std::string file, std::string part);
  virtual ~XmlStream();
  XmlStream(const XmlStream&) = delete;
  XmlStream& operator=(const XmlStream&) = delete;

  void Feed(std::string_view chunk);
  void Finish();

 protected:
  virtual void Start(std::string_view name, const Attributes& attributes) = 0;
  virtual void End(std::string_view name) = 0;
  virtual void Text(std::string_view text) = 0;
  /// Stops the parse with a message about the current position.
  void Fail(base::Message message);
  int64_t Line() const;
  /// Where in the bytes fed so far the current event (a start tag, say) begins.
  int64_t ByteIndex() const;

 public:
  /// Lines of the part that were parsed elsewhere and not fed here: messages count them.
  void SkipLines(int64_t lines) { skipped_lines_ += lines; }

 private:

 private:
  static void OnStart(void* self, const char* name, const char** attributes);
  static void OnEnd(void* self, const char* name);
  static void OnText(void* self, const char* text, int length);
  static void OnDoctype(void* self, const char* name, const char* sysid, const char* pubid, int has_internal);
  void Check(int status);

  std::string file_, part_;
  void* parser_;
  base::Message failure_;
  Attributes attributes_;
  int64_t skipped_lines_ = 0;
};

}  // namespace lumbrel::io
