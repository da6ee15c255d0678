#pragma once
// A fast reader of XML content in the form that spreadsheet programs write a sheet's cells:
// elements with attributes, text, the five predefined entities and character references, in
// UTF-8. It gives the same events that expat gives for such text. Anything else (a comment,
// CDATA, a processing instruction, a document type, a carriage return, a name that is not
// ASCII, a tag, text or reference that is not well-formed) makes it give up, so that the
// caller reads the text with expat instead: it never decides what expat would refuse.

#include <string_view>

#include "io/xml_util.h"

namespace lumbrel::io {

/// What the reader reports; a handler that returns false stops the reading.
class XmlEvents {
 public:
  virtual ~XmlEvents() = default;
  virtual bool Start(std::string_view name, const XmlStream::Attributes& attributes) = 0;
  virtual bool End(std::string_view name) = 0;
  /// A run of character data, references replaced; one run may come in several calls.
  virtual bool Text(std::string_view text) = 0;
};

/// Reads `content` (the inside of an element: elements and text, balanced) and reports it to
/// `events`. True when all of it was read and every handler returned true; false when the text
/// is not of the form read here or a handler stopped, whatever was reported before.
bool ScanXmlContent(std::string_view content, XmlEvents& events);

}  // namespace lumbrel::io
