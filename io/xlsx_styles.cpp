#include "io/xlsx_styles.h"

#include <charconv>
#include <cstdio>
#include <map>
#include <tuple>

#include <pugixml.hpp>

#include "io/number_formats.h"
#include "io/xml_util.h"

namespace lumbrel::io {
namespace {

constexpr std::string_view kDefaultStyles =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "</styleSheet>";

int32_t HostColorFromArgb(std::string_view argb) {
  // "FFRRGGBB" -> red + 256 * green + 65536 * blue.
  if (argb.size() == 8) argb.remove_prefix(2);
  if (argb.size() != 6) return workbook::kAutomaticColor;
  uint32_t rgb = 0;
  auto [p, ec] = std::from_chars(argb.data(), argb.data() + 6, rgb, 16);
  if (ec != std::errc() || p != argb.data() + 6) return workbook::kAutomaticColor;
  uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  return static_cast<int32_t>(r + 256 * g + 65536 * b);
}

std::string ArgbFromHostColor(int32_t color) {
  uint32_t bgr = static_cast<uint32_t>(color) & 0xFFFFFF;
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "FF%02X%02X%02X", bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
  return buffer;
}

void SetCount(pugi::xml_node list) {
  size_t n = 0;
  for (pugi::xml_node c : list.children()) n += c.type() == pugi::node_element;
  if (pugi::xml_attribute count = list.attribute("count")) count.set_value(static_cast<unsigned long long>(n));
  else list.prepend_attribute("count") = static_cast<unsigned long long>(n);
}

}  // namespace

struct StyleTable::Impl {
 public:
  explicit Impl(const std::string& styles_xml) {
    text_ = styles_xml.empty() ? std::string(kDefaultStyles) : styles_xml;
    doc_.load_buffer(text_.data(), text_.size(), pugi::parse_default | pugi::parse_declaration);
    root_ = doc_.document_element();
    prefix_ = std::string(std::string_view(root_.name()).substr(0, std::string_view(root_.name()).size() - LocalName(root_.name()).size()));
    derived_ = StylesOfCellFormats(text_);
    if (derived_.empty()) derived_.push_back(workbook::CellStyle{});
  }

  bool changed() const { return changed_; }
  std::string Text() const { return SavePart(doc_); }

  int32_t XfFor(const workbook::CellStyle& style) {
    int32_t source = style.source_xf >= 0 && style.source_xf < static_cast<int32_t>(derived_.size()) ? style.source_xf : 0;
    const workbook::CellStyle& base = derived_[static_cast<size_t>(source)];
    if (workbook::CellStyle{style.source_xf, style.number_format, style.font_size, style.font_color} == base) return source;
    auto key = std::make_tuple(source, style.number_format, style.font_size, style.font_color);
    if (auto it = made_.find(key); it != made_.end()) return it->second;

    pugi::xml_node xfs = Ensure("cellXfs", {});
    pugi::xml_node source_xf = Nth(xfs, source);
    pugi::xml_node xf = source_xf ? xfs.append_copy(source_xf) : xfs.append_child((prefix_ + "xf").c_str());
    if (style.number_format != base.number_format) {
      Set(xf, "numFmtId", std::to_string(NumberFormatId(style.number_format)));
      Set(xf, "applyNumberFormat", "1");
    }
    if (style.font_size != base.font_size || style.font_color != base.font_color) {
      int64_t font = xf.attribute("fontId").as_llong(0);
      Set(xf, "fontId", std::to_string(FontFor(font, style.font_size, style.font_color)));
      Set(xf, "applyFont", "1");
    }
    SetCount(xfs);
    changed_ = true;
    int32_t index = static_cast<int32_t>(derived_.size() + made_.size());
    made_.emplace(key, index);
    return index;
  }

 private:
  static void Set(pugi::xml_node node, const char* name, const std::string& value) {
    if (pugi::xml_attribute a = node.attribute(name)) a.set_value(value.c_str());
    else node.append_attribute(name) = value.c_str();
  }

  static pugi::xml_node Nth(pugi::xml_node list, int64_t n) {
    for (pugi::xml_node c : list.children()) {
      if (c.type() != pugi::node_element) continue;
      if (n-- == 0) return c;
    }
    return {};
  }

  // The child list `local`, made where the schema puts it (before the first of `before`) if missing.
  pugi::xml_node Ensure(std::string_view local, std::initializer_list<std::string_view> before) {
    if (pugi::xml_node n = ChildByLocalName(root_, local)) return n;
    std::string name = prefix_ + std::string(local);
    for (std::string_view b : before) {
      if (pugi::xml_node next = ChildByLocalName(root_, b)) return root_.insert_child_before(name.c_str(), next);
    }
    return root_.append_child(name.c_str());
  }

  int64_t NumberFormatId(const std::string& code) {
    if (auto id = BuiltInNumberFormatId(code)) return *id;
    pugi::xml_node formats = Ensure("numFmts", {"fonts", "fills", "borders", "cellStyleXfs", "cellXfs"});
    int64_t highest = 163;  // custom formats start at 164
    for (pugi::xml_node f : formats.children()) {
      if (f.type() != pugi::node_element) continue;
      if (code == f.attribute("formatCode").value()) return f.attribute("numFmtId").as_llong();
      highest = std::max<int64_t>(highest, f.attribute("numFmtId").as_llong());
    }
    pugi::xml_node f = formats.append_child((prefix_ + "numFmt").c_str());
    f.append_attribute("numFmtId") = static_cast<long long>(highest + 1);
    f.append_attribute("formatCode") = code.c_str();
    SetCount(formats);
    return highest + 1;
  }

  int64_t FontFor(int64_t base, double size, int32_t color) {
    auto key = std::make_tuple(base, size, color);
    if (auto it = fonts_made_.find(key); it != fonts_made_.end()) return it->second;
    pugi::xml_node fonts = Ensure("fonts", {"fills", "borders", "cellStyleXfs", "cellXfs"});
    pugi::xml_node source = Nth(fonts, base);
    pugi::xml_node font = source ? fonts.append_copy(source) : fonts.append_child((prefix_ + "font").c_str());
    // Children of a font come in a fixed order: ... sz, color, name, family ...
    pugi::xml_node sz = ChildByLocalName(font, "sz");
    if (!sz) {
      pugi::xml_node after = ChildByLocalName(font, "color");
      if (!after) after = ChildByLocalName(font, "name");
      if (!after) after = ChildByLocalName(font, "family");
      sz = after ? font.insert_child_before((prefix_ + "sz").c_str(), after) : font.append_child((prefix_ + "sz").c_str());
    }
    Set(sz, "val", [&] {
      std::string t;
      AppendXmlNumber(t, size);
      return t;
    }());
    pugi::xml_node c = ChildByLocalName(font, "color");
    if (color == workbook::kAutomaticColor) {
      if (c) font.remove_child(c);
    } else {
      if (!c) c = font.insert_child_after((prefix_ + "color").c_str(), sz);
      while (c.first_attribute()) c.remove_attribute(c.first_attribute());
      c.append_attribute("rgb") = ArgbFromHostColor(color).c_str();
    }
    size_t n = 0;
    for (pugi::xml_node f : fonts.children()) n += f.type() == pugi::node_element;
    SetCount(fonts);
    int64_t index = static_cast<int64_t>(n) - 1;
    fonts_made_.emplace(key, index);
    return index;
  }

  std::string text_;
  pugi::xml_document doc_;
  pugi::xml_node root_;
  std::string prefix_;
  std::vector<workbook::CellStyle> derived_;
  std::map<std::tuple<int32_t, std::string, double, int32_t>, int32_t> made_;
  std::map<std::tuple<int64_t, double, int32_t>, int64_t> fonts_made_;
  bool changed_ = false;
};

std::vector<workbook::CellStyle> StylesOfCellFormats(const std::string& styles_xml) {
  std::vector<workbook::CellStyle> out;
  pugi::xml_document doc;
  if (!doc.load_buffer(styles_xml.data(), styles_xml.size())) return out;
  pugi::xml_node root = doc.document_element();
  std::unordered_map<int64_t, std::string> custom;
  for (pugi::xml_node f : ChildByLocalName(root, "numFmts").children()) {
    custom[f.attribute("numFmtId").as_llong(-1)] = f.attribute("formatCode").value();
  }
  struct Font {
    double size = 11;
    int32_t color = workbook::kAutomaticColor;
  };
  std::vector<Font> fonts;
  for (pugi::xml_node f : ChildByLocalName(root, "fonts").children()) {
    if (f.type() != pugi::node_element) continue;
    Font font;
    if (auto sz = ChildByLocalName(f, "sz")) font.size = sz.attribute("val").as_double(11);
    if (auto color = ChildByLocalName(f, "color"); color && color.attribute("rgb")) {
      font.color = HostColorFromArgb(color.attribute("rgb").value());
    }
    fonts.push_back(font);
  }
  int32_t index = 0;
  for (pugi::xml_node xf : ChildByLocalName(root, "cellXfs").children()) {
    if (xf.type() != pugi::node_element) continue;
    workbook::CellStyle style;
    style.source_xf = index++;
    int64_t format_id = xf.attribute("numFmtId").as_llong(0);
    if (auto it = custom.find(format_id); it != custom.end()) {
      style.number_format = it->second;
    } else if (auto code = BuiltInNumberFormat(static_cast<int32_t>(format_id))) {
      style.number_format = std::string(*code);
    }
    int64_t font_id = xf.attribute("fontId").as_llong(0);
    if (font_id >= 0 && font_id < static_cast<int64_t>(fonts.size())) {
      style.font_size = fonts[static_cast<size_t>(font_id)].size;
      style.font_color = fonts[static_cast<size_t>(font_id)].color;
    }
    out.push_back(style);
  }
  // Cells without a format of their own use the first one, which stands for the workbook's
  // default style: it maps to style 0 by definition.
  if (!out.empty()) out[0] = workbook::CellStyle{};
  return out;
}

StyleTable::StyleTable(const std::string& styles_xml) : impl_(std::make_unique<Impl>(styles_xml)) {}
StyleTable::~StyleTable() = default;
bool StyleTable::changed() const { return impl_->changed(); }
std::string StyleTable::Text() const { return impl_->Text(); }
int32_t StyleTable::XfFor(const workbook::CellStyle& style) { return impl_->XfFor(style); }

}  // namespace lumbrel::io
