// Writes the files of Lumbrel.oxt that come from the add-in's own resources, so that Calc's menu
// and toolbar say what the ribbon says and the extension carries the version of the library:
//
//   make_oxt_files OUTPUT_DIR
//     OUTPUT_DIR/description.xml     identifier, version (from the version record), names, publisher
//     OUTPUT_DIR/Addons.xcu          the "Verolan" menu and toolbar, made from the ribbon definition
//     OUTPUT_DIR/icons/ID_16.png     each entry's picture, 16 and 26 pixels square, with alpha
//     OUTPUT_DIR/icons/ID_26.png
//
// The ribbon's pictures are the spreadsheet program's own (imageMso), which Calc does not have:
// the sort takes the rising cubes and the web pages the globe of the library's bitmaps; the
// drawing gets a cross-section's outline and the manual a page, both drawn here.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "picture/dialog_picture.h"
#include "dialogs/user_control1.h"
#include "resources/embedded_resources.h"
#include "resources/version_info.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kIdentifier = "org.verolan.lumbrel";
constexpr std::string_view kProtocol = "org.verolan.lumbrel:";
constexpr std::string_view kSpreadsheetContext = "com.sun.star.sheet.SpreadsheetDocument";
constexpr int kSource = 64;

// A picture with straight alpha, row by row from the top.
struct Rgba {
  int size = 0;
  std::vector<double> r, g, b, a;
  explicit Rgba(int s) : size(s), r(s * s), g(s * s), b(s * s), a(s * s) {}
};

// A bitmap resource (BITMAPINFOHEADER, then blue, green, red, alpha rows from the bottom).
Rgba FromDib(int32_t id) {
  const auto resource = lumbrel::resources::FindEmbedded(lumbrel::resources::ResourceKind::Bitmap, id);
  if (!resource) throw std::runtime_error("no bitmap " + std::to_string(id));
  const std::span<const uint8_t> bytes = resource->bytes;
  if (bytes.size() != 40 + kSource * kSource * 4) throw std::runtime_error("bitmap " + std::to_string(id) + " is no 64 x 64 picture");
  Rgba picture(kSource);
  for (int y = 0; y < kSource; ++y) {
    const uint8_t* row = bytes.data() + 40 + static_cast<size_t>(kSource - 1 - y) * kSource * 4;
    for (int x = 0; x < kSource; ++x) {
      const size_t i = static_cast<size_t>(y * kSource + x);
      picture.b[i] = row[x * 4] / 255.0;
      picture.g[i] = row[x * 4 + 1] / 255.0;
      picture.r[i] = row[x * 4 + 2] / 255.0;
      picture.a[i] = row[x * 4 + 3] / 255.0;
    }
  }
  return picture;
}

// A picture drawn from geometry: `cover` gives a point's colour and coverage (0 outside), each
// pixel sampled 4 x 4 times.
Rgba Drawn(const std::function<double(double, double, double&, double&, double&)>& cover) {
  Rgba picture(kSource);
  constexpr int kSamples = 4;
  for (int y = 0; y < kSource; ++y) {
    for (int x = 0; x < kSource; ++x) {
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          double cr = 0, cg = 0, cb = 0;
          const double alpha = cover(x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples, cr, cg, cb);
          r += cr * alpha;
          g += cg * alpha;
          b += cb * alpha;
          a += alpha;
        }
      }
      const size_t i = static_cast<size_t>(y * kSource + x);
      picture.a[i] = a / (kSamples * kSamples);
      if (a > 0) {
        picture.r[i] = r / a;
        picture.g[i] = g / a;
        picture.b[i] = b / a;
      }
    }
  }
  return picture;
}

double DistanceToSegment(double px, double py, double x1, double y1, double x2, double y2) {
  const double dx = x2 - x1, dy = y2 - y1;
  double t = ((px - x1) * dx + (py - y1) * dy) / (dx * dx + dy * dy);
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  return std::hypot(px - (x1 + t * dx), py - (y1 + t * dy));
}

// A road's cross-section: ditch, shoulder, crowned carriageway, shoulder, ditch, in the dark
// blue of the drawing command's output columns, with its surveyed points.
Rgba CrossSection() {
  static constexpr double kPoints[][2] = {{4, 30}, {12, 44}, {18, 32}, {32, 24}, {46, 32}, {52, 44}, {60, 30}};
  return Drawn([](double x, double y, double& r, double& g, double& b) {
    for (const auto& p : kPoints) {
      if (std::hypot(x - p[0], y - p[1]) <= 4.5) {
        r = 0.85, g = 0.2, b = 0.15;
        return 1.0;
      }
    }
    for (size_t i = 0; i + 1 < std::size(kPoints); ++i) {
      if (DistanceToSegment(x, y, kPoints[i][0], kPoints[i][1], kPoints[i + 1][0], kPoints[i + 1][1]) <= 3.0) {
        r = 0, g = 32 / 255.0, b = 96 / 255.0;
        return 1.0;
      }
    }
    // The centre line, dashed.
    if (std::abs(x - 32) <= 1.5 && y >= 8 && y <= 58 && static_cast<int>(y) % 8 < 5) {
      r = g = b = 0.45;
      return 1.0;
    }
    return 0.0;
  });
}

// The manual: a page with a folded corner and lines of text.
Rgba ManualPage() {
  return Drawn([](double x, double y, double& r, double& g, double& b) {
    const bool inside = x >= 12 && x <= 52 && y >= 4 && y <= 60 && !(x > 40 && y < 4 + (x - 40));
    if (!inside) return 0.0;
    const bool edge = x < 15 || x > 49 || y < 7 || y > 57 || (x > 37 && y < 4 + (x - 37) && y > 4 + (x - 40) - 3);
    if (edge) {
      r = 0.25, g = 0.35, b = 0.55;
      return 1.0;
    }
    const bool line = x > 19 && x < 45 && y > 16 && y < 54 && static_cast<int>(y - 16) % 8 < 3;
    if (line) {
      r = 0, g = 32 / 255.0, b = 96 / 255.0;
      return 1.0;
    }
    r = g = b = 1.0;
    return 1.0;
  });
}

// `picture` at `size` pixels square: each pixel the alpha-weighted mean of the source area it
// covers, sampled 8 x 8 times.
Rgba Scaled(const Rgba& picture, int size) {
  Rgba out(size);
  constexpr int kSamples = 8;
  const double scale = static_cast<double>(picture.size) / size;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const int px = static_cast<int>((x + (sx + 0.5) / kSamples) * scale);
          const int py = static_cast<int>((y + (sy + 0.5) / kSamples) * scale);
          const size_t i = static_cast<size_t>(py * picture.size + px);
          r += picture.r[i] * picture.a[i];
          g += picture.g[i] * picture.a[i];
          b += picture.b[i] * picture.a[i];
          a += picture.a[i];
        }
      }
      const size_t o = static_cast<size_t>(y * size + x);
      out.a[o] = a / (kSamples * kSamples);
      if (a > 0) {
        out.r[o] = r / a;
        out.g[o] = g / a;
        out.b[o] = b / a;
      }
    }
  }
  return out;
}

uint8_t Byte(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file.flush()) throw std::runtime_error("cannot write " + path.string());
}

void WritePng(const fs::path& path, const Rgba& picture) {
  lumbrel::dialogs::PixelSurface surface(picture.size, picture.size, 0);
  std::vector<uint8_t> alpha(static_cast<size_t>(picture.size * picture.size));
  for (int y = 0; y < picture.size; ++y) {
    for (int x = 0; x < picture.size; ++x) {
      const size_t i = static_cast<size_t>(y * picture.size + x);
      surface.Set(x, y, lumbrel::dialogs::Rgb(Byte(picture.r[i]), Byte(picture.g[i]), Byte(picture.b[i])));
      alpha[i] = Byte(picture.a[i]);
    }
  }
  WriteFile(path, lumbrel::picture::EncodePng(surface, alpha));
}

// "1.1.0" of the fixed file version 1.1.0.0.
std::string Version() {
  const auto& v = lumbrel::resources::kVersionRecord.file_version;
  std::string text = std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]);
  if (v[3] != 0) text += "." + std::to_string(v[3]);
  return text;
}

void Save(const pugi::xml_document& document, const fs::path& path) {
  if (!document.save_file(path.c_str(), "  ", pugi::format_default, pugi::encoding_utf8)) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

void WriteDescription(const fs::path& folder) {
  pugi::xml_document doc;
  pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  declaration.append_attribute("encoding") = "UTF-8";
  pugi::xml_node d = doc.append_child("description");
  d.append_attribute("xmlns") = "http://openoffice.org/extensions/description/2006";
  d.append_attribute("xmlns:d") = "http://openoffice.org/extensions/description/2006";
  d.append_attribute("xmlns:xlink") = "http://www.w3.org/1999/xlink";
  d.append_attribute("xmlns:lo") = "http://libreoffice.org/extensions/description/2011";
  d.append_child("identifier").append_attribute("value") = std::string(kIdentifier).c_str();
  d.append_child("version").append_attribute("value") = Version().c_str();
  d.append_child("platform").append_attribute("value") = "linux_x86_64";
  // The version it is built and tested with; LibreOffice's own element, in its namespace.
  pugi::xml_node minimal = d.append_child("dependencies").append_child("lo:LibreOffice-minimal-version");
  minimal.append_attribute("value") = "7.4";
  minimal.append_attribute("d:name") = "LibreOffice 7.4";
  const std::string product(lumbrel::resources::VersionValue("ProductName"));
  pugi::xml_node names = d.append_child("display-name");
  for (const char* language : {"en", "zh-CN"}) {
    pugi::xml_node name = names.append_child("name");
    name.append_attribute("lang") = language;
    name.text() = product.c_str();
  }
  pugi::xml_node publisher = d.append_child("publisher").append_child("name");
  publisher.append_attribute("xlink:href") = std::string(lumbrel::resources::VersionValue("CompanyName")).c_str();
  publisher.append_attribute("lang") = "en";
  publisher.text() = "Verolan";
  pugi::xml_node texts = d.append_child("extension-description");
  for (auto [file, language] : {std::pair{"description-en.txt", "en"}, std::pair{"description-zh.txt", "zh-CN"}}) {
    pugi::xml_node src = texts.append_child("src");
    src.append_attribute("xlink:href") = file;
    src.append_attribute("lang") = language;
  }
  Save(doc, folder / "description.xml");
}

// The configuration's <prop oor:name="NAME" oor:type="xs:string"><value>VALUE</value></prop>.
void Prop(pugi::xml_node node, const char* name, const std::string& value) {
  pugi::xml_node prop = node.append_child("prop");
  prop.append_attribute("oor:name") = name;
  prop.append_attribute("oor:type") = "xs:string";
  prop.append_child("value").text() = value.c_str();
}

pugi::xml_node Node(pugi::xml_node parent, const std::string& name, bool replace = true) {
  pugi::xml_node node = parent.append_child("node");
  node.append_attribute("oor:name") = name.c_str();
  if (replace) node.append_attribute("oor:op") = "replace";
  return node;
}

// Nodes of a set are kept in the order of their names: a number keeps the ribbon's order.
std::string Numbered(int n) {
  char name[16];
  std::snprintf(name, sizeof name, "m%02d", n);
  return name;
}

void MenuItem(pugi::xml_node submenu, int& n, const std::string& url, const std::string& title) {
  pugi::xml_node item = Node(submenu, Numbered(++n));
  Prop(item, "URL", url);
  Prop(item, "Title", title);
  Prop(item, "Target", "_self");
  Prop(item, "Context", std::string(kSpreadsheetContext));
}

std::string CommandUrl(const pugi::xml_node& button) {
  return std::string(kProtocol) + button.attribute("id").value();
}

// Each button of the ribbon with the picture it gets here.
struct Picture {
  std::string id;
  std::function<Rgba()> draw;
};

void WriteAddons(const fs::path& folder, const std::string& ribbon_xml) {
  pugi::xml_document ribbon;
  if (!ribbon.load_buffer(ribbon_xml.data(), ribbon_xml.size())) throw std::runtime_error("the ribbon definition does not parse");
  const pugi::xml_node tab = ribbon.select_node("//*[local-name()='tab']").node();
  if (!tab) throw std::runtime_error("the ribbon definition has no tab");

  pugi::xml_document doc;
  pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  declaration.append_attribute("encoding") = "UTF-8";
  pugi::xml_node root = doc.append_child("oor:component-data");
  root.append_attribute("xmlns:oor") = "http://openoffice.org/2001/registry";
  root.append_attribute("xmlns:xs") = "http://www.w3.org/2001/XMLSchema";
  root.append_attribute("oor:name") = "Addons";
  root.append_attribute("oor:package") = "org.openoffice.Office";
  pugi::xml_node ui = Node(root, "AddonUI", false);

  // The menu: the tab's label, its groups apart by separators, a split button's menu as a
  // submenu under the label of its upper part.
  pugi::xml_node menu = Node(Node(ui, "OfficeMenuBar", false), std::string(kIdentifier) + ".menu");
  Prop(menu, "Title", tab.attribute("label").value());
  Prop(menu, "Context", std::string(kSpreadsheetContext));
  pugi::xml_node items = Node(menu, "Submenu", false);
  int n = 0;
  std::vector<pugi::xml_node> buttons;
  bool first_group = true;
  for (pugi::xml_node group : tab.children()) {
    if (!first_group) MenuItem(items, n, "private:separator", "");
    first_group = false;
    for (pugi::xml_node control : group.children()) {
      const std::string kind = control.name();
      if (kind == "button" && control.attribute("onAction")) {
        MenuItem(items, n, CommandUrl(control), control.attribute("label").value());
        buttons.push_back(control);
      } else if (kind == "splitButton") {
        pugi::xml_node sub = Node(items, Numbered(++n));
        Prop(sub, "Title", control.child("button").attribute("label").value());
        Prop(sub, "Context", std::string(kSpreadsheetContext));
        pugi::xml_node entries = Node(sub, "Submenu", false);
        int m = 0;
        for (pugi::xml_node entry : control.child("menu").children("button")) {
          MenuItem(entries, m, CommandUrl(entry), entry.attribute("label").value());
          buttons.push_back(entry);
        }
      }
    }
  }

  // The toolbar: the two commands, then the manual.
  pugi::xml_node toolbar = Node(Node(ui, "OfficeToolBar", false), std::string(kIdentifier) + ".toolbar");
  int t = 0;
  auto tool = [&](const std::string& url, const std::string& title) {
    pugi::xml_node item = Node(toolbar, Numbered(++t));
    Prop(item, "URL", url);
    Prop(item, "Title", title);
    Prop(item, "Target", "_self");
    Prop(item, "Context", std::string(kSpreadsheetContext));
  };
  for (pugi::xml_node b : buttons) {
    const std::string id = b.attribute("id").value();
    if (id == "hdmButton1" || id == "hdmButton2") tool(CommandUrl(b), b.attribute("label").value());
  }
  tool("private:separator", "");
  for (pugi::xml_node b : buttons) {
    if (std::string_view(b.attribute("id").value()) == "viewHelpFile") tool(CommandUrl(b), b.attribute("label").value());
  }

  // The pictures of every entry, menu and toolbar alike.
  fs::create_directories(folder / "icons");
  pugi::xml_node images = Node(ui, "Images", false);
  for (pugi::xml_node b : buttons) {
    const std::string id = b.attribute("id").value();
    Rgba picture = id == "hdmButton1"     ? FromDib(lumbrel::resources::kCubesBitmapId)
                   : id == "hdmButton2"   ? CrossSection()
                   : id == "viewHelpFile" ? ManualPage()
                                          : FromDib(lumbrel::resources::kGlobeBitmapId);
    pugi::xml_node image = Node(images, std::string(kIdentifier) + ".image." + id);
    Prop(image, "URL", CommandUrl(b));
    pugi::xml_node files = Node(image, "UserDefinedImages", false);
    for (int size : {16, 26}) {
      const std::string name = id + "_" + std::to_string(size) + ".png";
      WritePng(folder / "icons" / name, Scaled(picture, size));
      Prop(files, size == 16 ? "ImageSmallURL" : "ImageBigURL", "%origin%/icons/" + name);
    }
  }
  Save(doc, folder / "Addons.xcu");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_oxt_files OUTPUT_DIR\n");
    return 2;
  }
  try {
    const fs::path folder(argv[1]);
    fs::create_directories(folder);
    const auto ribbon = lumbrel::resources::FindEmbedded(lumbrel::resources::ResourceKind::String,
                                                         lumbrel::resources::kRibbonXmlId);
    if (!ribbon) throw std::runtime_error("no ribbon definition");
    WriteDescription(folder);
    WriteAddons(folder, std::string(reinterpret_cast<const char*>(ribbon->bytes.data()), ribbon->bytes.size()));
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_oxt_files: %s\n", e.what());
    return 1;
  }
}
