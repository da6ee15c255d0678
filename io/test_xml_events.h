#pragma once
// Test helper: the events that the fast XML reader and expat give for the same content, as
// text, so that the two can be compared whole.

#include <optional>
#include <string>
#include <string_view>

#include "io/workbook_file.h"
#include "io/xml_scan.h"
#include "io/xml_util.h"

namespace lumbrel::io::testing {

// One line per event; runs of character data joined, as a handler that appends sees them.
class EventText {
 public:
  void Start(std::string_view name, const XmlStream::Attributes& attributes) {
    EndText();
    out_ += "<" + std::string(name);
    for (const auto& a : attributes) out_ += " " + std::string(a.name) + "=[" + std::string(a.value) + "]";
    out_ += ">\n";
  }
  void End(std::string_view name) {
    EndText();
    out_ += "</" + std::string(name) + ">\n";
  }
  void Text(std::string_view text) {
    if (!in_text_) out_ += "text[";
    in_text_ = true;
    out_ += text;
  }
  std::string Take() {
    EndText();
    return std::move(out_);
  }

 private:
  void EndText() {
    if (in_text_) out_ += "]\n";
    in_text_ = false;
  }
  std::string out_;
  bool in_text_ = false;
};

// The events of the fast reader; nullopt when it does not take the content.
inline std::optional<std::string> ScannedEvents(std::string_view content) {
  struct Recorder : XmlEvents {
    EventText text;
    bool Start(std::string_view name, const XmlStream::Attributes& attributes) override {
      text.Start(name, attributes);
      return true;
    }
    bool End(std::string_view name) override {
      text.End(name);
      return true;
    }
    bool Text(std::string_view t) override {
      text.Text(t);
      return true;
    }
  } recorder;
  if (!ScanXmlContent(content, recorder)) return std::nullopt;
  return recorder.text.Take();
}

// The events expat gives for the content inside an element of its own (that element left
// out); nullopt when expat refuses it.
inline std::optional<std::string> ExpatEvents(std::string_view content) {
  class Recorder : public XmlStream {
   public:
    Recorder() : XmlStream("", "") {}
    EventText text;

   protected:
    void Start(std::string_view name, const Attributes& attributes) override {
      if (depth_++ > 0) text.Start(name, attributes);
    }
    void End(std::string_view name) override {
      if (--depth_ > 0) text.End(name);
    }
    void Text(std::string_view t) override { text.Text(t); }

   private:
    int depth_ = 0;
  } recorder;
  try {
    recorder.Feed("<w>");
    recorder.Feed(content);
    recorder.Feed("</w>");
    recorder.Finish();
  } catch (const ReadError&) {
    return std::nullopt;
  }
  return recorder.text.Take();
}

}  // namespace lumbrel::io::testing
