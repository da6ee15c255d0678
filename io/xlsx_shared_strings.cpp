#include "io/xlsx_shared_strings.h"

#include "io/xml_util.h"

namespace lumbrel::io {
namespace {

class SharedStringsReader : public XmlStream {
 public:
  using XmlStream::XmlStream;
  std::vector<std::string> strings;

 protected:
  void Start(std::string_view name, const Attributes&) override {
    std::string_view local = LocalName(name);
    if (local == "si") {
      in_si_ = true;
      runs_ = RichTextRuns();
      current_.clear();
    } else if (in_si_) {
      runs_.Start(local);
    }
  }
  void End(std::string_view name) override {
    std::string_view local = LocalName(name);
    if (local == "si") {
      strings.push_back(std::move(current_));
      current_.clear();
      in_si_ = false;
    } else if (in_si_) {
      runs_.End(local);
    }
  }
  void Text(std::string_view text) override {
    if (in_si_ && runs_.InText()) current_.append(text);
  }

 private:
  bool in_si_ = false;
  RichTextRuns runs_;
  std::string current_;
};

}  // namespace

std::vector<std::string> ReadSharedStrings(ZipReader& zip, const std::string& file, const std::string& part) {
  SharedStringsReader reader(file, part);
  zip.Stream(part, [&](std::string_view chunk) { reader.Feed(chunk); });
  reader.Finish();
  return std::move(reader.strings);
}

}  // namespace lumbrel::io
