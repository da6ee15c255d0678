// What the DXF files name and how they write a text, apart from the writer: the layers' names
// and the rule for a name the user gives one, and the drawing's code page. The command line
// checks names before it loads the writer (dxflib), which it loads only to write a DXF.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include <unicode/ucnv.h>

#include "export/dxf.h"
#include "export/sheet_dxf.h"
#include "host/utf.h"

namespace lumbrel::exports {
namespace {

std::string_view LayerSuffix(SheetLayer layer) {
  switch (layer) {
    case SheetLayer::Frame: return "_FRAME";
    case SheetLayer::Grid: return "_GRID";
    case SheetLayer::Ground: return "_GROUND";
    case SheetLayer::CentreLine: return "_CENTRE_LINE";
    case SheetLayer::Text: return "_TEXT";
    case SheetLayer::Table: return "_TABLE";
  }
  return "_FRAME";
}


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

std::string SheetLayerName(std::string_view prefix, SheetLayer layer) {
  return std::string(prefix) + std::string(LayerSuffix(layer));
}

}  // namespace lumbrel::exports
