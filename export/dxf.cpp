#include "export/dxf.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include <unicode/ucnv.h>

#include <memory>

#include "export/dxf_writer.h"
#include "host/utf.h"

namespace lumbrel::exports {
namespace {

void AppendUnicodeEscape(std::string& out, int32_t unit) {
  char escape[16];
  std::snprintf(escape, sizeof escape, "\\U+%04X", static_cast<unsigned>(unit));
  out += escape;
}

struct ConverterClose {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};

// The drawing's code page, ANSI_936: GBK, as Windows' code page 936 has it. One converter a
// thread, since a converter keeps state while it converts.
UConverter* CodePage() {
  thread_local const std::unique_ptr<UConverter, ConverterClose> converter = [] {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* opened = ucnv_open("windows-936", &status);
    if (U_SUCCESS(status)) {
      ucnv_setFromUCallBack(opened, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    }
    return std::unique_ptr<UConverter, ConverterClose>(U_SUCCESS(status) ? opened : nullptr);
  }();
  return converter.get();
}

// The bytes of one character in the code page; "" when it has none.
std::string InCodePage(std::u16string_view units) {
  UConverter* converter = CodePage();
  if (converter == nullptr) return {};
  char bytes[8];
  UErrorCode status = U_ZERO_ERROR;
  ucnv_resetFromUnicode(converter);
  const int32_t length = ucnv_fromUChars(converter, bytes, sizeof bytes, units.data(),
                                         static_cast<int32_t>(units.size()), &status);
  if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || length <= 0) return {};
  return std::string(bytes, static_cast<size_t>(length));
}

}  // namespace

std::string DxfText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const size_t length = host::ValidSequenceLength(utf8.substr(i));
    const size_t start = i;
    const char32_t code = host::NextCodePoint(utf8, i);
    if (length == 0) {
      out += '?';
    } else if (code < 0x20 || code == 0x7F) {
      // A line end inside a group value would end the group and break the file.
      out += ' ';
    } else if (code < 0x80) {
      out += static_cast<char>(code);
    } else {
      const std::u16string units = host::Utf8ToUtf16(utf8.substr(start, length));
      const std::string bytes = InCodePage(units);
      if (!bytes.empty()) {
        out += bytes;
        continue;
      }
      // One escape per UTF-16 unit: a pair of them beyond the basic plane.
      for (char16_t unit : units) AppendUnicodeEscape(out, unit);
    }
  }
  return out;
}


namespace {

// The height of the drawing's texts: the labels' own, 1 when there is no label.
double TextHeight(const Drawing& drawing) {
  for (const Section& section : drawing.sections) {
    if (section.label && section.label->height > 0) return section.label->height;
  }
  return 1;
}

Extents ExtentsOf(const Drawing& drawing, double text_height) {
  Extents extents;
  for (const Section& section : drawing.sections) {
    for (const Point& p : section.outline) extents.Add(p);
    if (section.label && !section.label->text.empty()) extents.Add(section.label->at);
    if (const std::optional<Point> mark = CentreMark(section)) {
      extents.Add({mark->x - text_height, mark->y - text_height});
      extents.Add({mark->x + text_height, mark->y + text_height});
    }
  }
  return extents;
}

}  // namespace

DxfLayers DxfLayers::WithPrefix(std::string_view prefix) {
  DxfLayers layers;
  layers.sections.name = std::string(prefix) + "_SECTIONS";
  layers.labels.name = std::string(prefix) + "_LABELS";
  layers.centre.name = std::string(prefix) + "_CENTRE";
  return layers;
}

std::optional<base::Message> LayerNameFault(std::string_view name) {
  if (name.empty()) return base::N_("an empty name");
  if (name.front() == ' ' || name.back() == ' ') return base::N_("a blank at its start or end");
  size_t characters = 0;
  for (size_t i = 0; i < name.size(); ++characters) {
    const size_t length = host::ValidSequenceLength(name.substr(i));
    if (length == 0) return base::N_("no valid UTF-8");
    const size_t start = i;
    const char32_t code = host::NextCodePoint(name, i);
    if (code < 0x20 || code == 0x7F) return base::N_("a control character");
    if (code < 0x80) {
      if (std::string_view("<>/\\\":;?*|=`").find(static_cast<char>(code)) != std::string_view::npos) {
        return base::Message(base::N_("the character %1$s"), {std::string(1, static_cast<char>(code))});
      }
    } else if (InCodePage(host::Utf8ToUtf16(name.substr(start, length))).empty()) {
      // Written as an escape, the name would read back as another in readers that do not
      // decode one.
      return base::Message(base::N_("the character %1$s, which the drawing's code page %2$s (GBK) has no code for"),
                           {name.substr(start, length), kCodePage});
    }
  }
  if (characters > 255) return base::N_("longer than 255 characters");
  return std::nullopt;
}

std::string Dxf(const Drawing& drawing, const DxfLayers& layers) {
  DL_Dxf dxf;
  DxfStringWriter dw;
  // About 32 bytes a vertex, 160 a polyline, 300 a text, 40,000 for the tables and objects.
  size_t estimate = 40'000;
  for (const Section& section : drawing.sections) {
    estimate += section.outline.size() >= 2 ? 160 + 32 * section.outline.size() : 0;
    estimate += section.label ? 300 + section.label->text.size() * 7 : 0;
    estimate += section.centre_elevation ? 800 : 0;
  }
  dw.Reserve(estimate);
  const double text_height = TextHeight(drawing);
  DxfSetup setup;
  setup.layers = {layers.sections, layers.labels, layers.centre};
  setup.text_height = text_height;
  setup.extents = ExtentsOf(drawing, text_height);
  BeginDxf(dxf, dw, setup);

  const DL_Attributes outline_attributes(DxfText(layers.sections.name), kDxfByLayer, -1, "BYLAYER", 1.0);
  const DL_Attributes label_attributes(DxfText(layers.labels.name), kDxfByLayer, -1, "BYLAYER", 1.0);
  const DL_Attributes centre_attributes(DxfText(layers.centre.name), kDxfByLayer, -1, "BYLAYER", 1.0);
  for (const Section& section : drawing.sections) {
    // A single vertex draws nothing in the CAD program either.
    if (section.outline.size() < 2) continue;
    dxf.writePolyline(dw, DL_PolylineData(static_cast<int>(section.outline.size()), 0, 0, 0), outline_attributes);
    for (const Point& p : section.outline) dxf.writeVertex(dw, DL_VertexData(p.x, p.y, 0.0, 0.0));
    dxf.writePolylineEnd(dw);
  }
  for (const Section& section : drawing.sections) {
    if (!section.label || section.label->text.empty()) continue;
    const Label& label = *section.label;
    // Middle-centre text is placed by its alignment point; the insertion point gets the same
    // value so that a reader that looks only at it puts the text in the same place.
    constexpr int kCentre = 1;
    constexpr int kMiddle = 2;
    dxf.writeText(dw,
                  DL_TextData(label.at.x, label.at.y, 0.0, label.at.x, label.at.y, 0.0, label.height, 1.0, 0,
                              kCentre, kMiddle, DxfText(label.text), std::string(kTextStyle), 0.0),
                  label_attributes);
  }
  // The centre-line mark as the preview draws it: a cross on the centre line at the elevation
  // of column N, and the value above it to the right, left-aligned on its baseline.
  for (const Section& section : drawing.sections) {
    const std::optional<Point> mark = CentreMark(section);
    if (!mark) continue;
    const double arm = text_height;
    dxf.writeLine(dw, DL_LineData(mark->x - arm, mark->y, 0.0, mark->x + arm, mark->y, 0.0), centre_attributes);
    dxf.writeLine(dw, DL_LineData(mark->x, mark->y - arm, 0.0, mark->x, mark->y + arm, 0.0), centre_attributes);
    const double x = mark->x + arm / 2;
    const double y = mark->y + arm / 2;
    dxf.writeText(dw,
                  DL_TextData(x, y, 0.0, x, y, 0.0, text_height, 1.0, 0, 0, 0,
                              ElevationText(*section.centre_elevation), std::string(kTextStyle), 0.0),
                  centre_attributes);
  }
  return EndDxf(dxf, std::move(dw));
}

}  // namespace lumbrel::exports
