#include "resources/embedded_resources.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "resources/com_identity.h"
#include "resources/version_info.h"

namespace lumbrel::resources {
namespace {

std::string ReadSourceFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string RibbonText() {
  auto r = FindEmbedded(ResourceKind::String, kRibbonXmlId);
  EXPECT_TRUE(r.has_value());
  if (!r) return {};
  return std::string(reinterpret_cast<const char*>(r->bytes.data()), r->bytes.size());
}

// The ribbon definition, element by element in document order: name, then attributes in order.
struct Element {
  int depth;
  std::string_view name;
  std::vector<std::pair<std::string_view, std::string_view>> attributes;
};

const std::vector<Element> kRibbonTree = {
    {0, "customUI", {{"xmlns", "http://schemas.microsoft.com/office/2006/01/customui"}}},
    {1, "ribbon", {{"startFromScratch", "false"}}},
    {2, "tabs", {}},
    {3, "tab", {{"id", "Tavelo"}, {"label", "Verolan"}}},
    {4, "group", {{"id", "CalcHdm"}, {"label", "数据整理"}}},
    {5, "button",
     {{"id", "hdmButton1"}, {"label", "初次排序"}, {"size", "large"}, {"imageMso", "EndOfDocument"}, {"onAction", "test1"}}},
    {5, "button",
     {{"id", "hdmButton2"}, {"label", "绘制数据"}, {"size", "large"}, {"imageMso", "SmartArtEditIn2D"}, {"onAction", "test2"}}},
    {4, "group", {{"id", "VexaGroup"}, {"label", "Vexa"}}},
    {5, "splitButton", {{"id", "help"}, {"size", "large"}}},
    {6, "button", {{"id", "AboatHelp"}, {"label", "帮助 "}, {"imageMso", "Help"}}},
    {6, "menu", {{"id", "menuhelp"}}},
    {7, "button", {{"id", "viewHelpFile"}, {"label", "查看帮助"}, {"imageMso", "FileProperties"}, {"onAction", "FunGoHelp"}}},
    {7, "button",
     {{"id", "viewHelpVidio"}, {"label", "查看视频教程"}, {"imageMso", "ViewWebLayoutView"}, {"onAction", "FunGoWeb"}}},
    {7, "button",
     {{"id", "viewHelpQQgroup"}, {"label", "访问QQ群"}, {"imageMso", "ViewWebLayoutView"}, {"onAction", "FunGoQQGroup"}}},
    {7, "button",
     {{"id", "viewHelpWeb"}, {"label", "访问官网"}, {"imageMso", "ViewWebLayoutView"}, {"onAction", "FunGoVexa"}}},
    {7, "button",
     {{"id", "viewHelpUpdata"}, {"label", "检查更新"}, {"imageMso", "ViewWebLayoutView"}, {"onAction", "FunGoWeb"}}},
};

void Flatten(const pugi::xml_node& node, int depth, std::vector<pugi::xml_node>& out, std::vector<int>& depths) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    out.push_back(child);
    depths.push_back(depth);
    Flatten(child, depth + 1, out, depths);
  }
}

TEST(RibbonDefinition, HasTheElementTreeAndAttributeValuesInDocumentOrder) {
  std::string xml = RibbonText();
  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
  ASSERT_TRUE(parsed) << parsed.description() << " at " << parsed.offset;

  std::vector<pugi::xml_node> nodes;
  std::vector<int> depths;
  Flatten(doc, 0, nodes, depths);
  ASSERT_EQ(nodes.size(), kRibbonTree.size());
  for (size_t i = 0; i < nodes.size(); ++i) {
    const Element& want = kRibbonTree[i];
    SCOPED_TRACE(std::string(want.name) + " #" + std::to_string(i));
    EXPECT_EQ(nodes[i].name(), want.name);
    EXPECT_EQ(depths[i], want.depth);
    std::vector<std::pair<std::string, std::string>> got;
    for (pugi::xml_attribute a : nodes[i].attributes()) got.emplace_back(a.name(), a.value());
    ASSERT_EQ(got.size(), want.attributes.size());
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].first, want.attributes[k].first);
      EXPECT_EQ(got[k].second, want.attributes[k].second);
    }
  }
}

TEST(RibbonDefinition, IsTheResourceFileByteForByteWithNoLoadCallbackOrImageCallback) {
  std::string xml = RibbonText();
  EXPECT_EQ(xml, ReadSourceFile("ribbon.xml"));
  // The ribbon is never invalidated, and every picture is one of the host's own.
  EXPECT_EQ(xml.find("onLoad"), std::string::npos);
  EXPECT_EQ(xml.find("getImage"), std::string::npos);
  EXPECT_EQ(xml.find(" image="), std::string::npos);
  // The embedded bytes end in a terminating 0 that is not part of the text.
  auto r = FindEmbedded(ResourceKind::String, kRibbonXmlId);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->bytes.data()[r->bytes.size()], 0);
}

uint32_t Le32(std::span<const uint8_t> b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t Le16(std::span<const uint8_t> b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

struct Pixel {
  uint8_t b, g, r, a;
};
// (x, y) from the top left corner as the picture is seen; the rows are stored bottom-up.
Pixel At(std::span<const uint8_t> dib, int x, int y) {
  size_t at = 40 + (static_cast<size_t>(63 - y) * 64 + x) * 4;
  return {dib[at], dib[at + 1], dib[at + 2], dib[at + 3]};
}

TEST(RibbonBitmaps, AreSixtyFourSquareThirtyTwoBitBottomUpWithAHeaderAndNoFileHeader) {
  for (int32_t id : {kCubesBitmapId, kGlobeBitmapId}) {
    SCOPED_TRACE(id);
    auto r = FindEmbedded(ResourceKind::Bitmap, id);
    ASSERT_TRUE(r);
    std::span<const uint8_t> b = r->bytes;
    ASSERT_EQ(b.size(), 16424u);
    EXPECT_EQ(Le32(b, 0), 40u);                    // BITMAPINFOHEADER, not "BM"
    EXPECT_EQ(static_cast<int32_t>(Le32(b, 4)), 64);
    EXPECT_EQ(static_cast<int32_t>(Le32(b, 8)), 64);  // positive height: bottom-up
    EXPECT_EQ(Le16(b, 12), 1);
    EXPECT_EQ(Le16(b, 14), 32);
    EXPECT_EQ(Le32(b, 16), 0u);                    // BI_RGB
    EXPECT_EQ(Le32(b, 20), 16384u);
    EXPECT_EQ(Le32(b, 32), 0u);                    // no colour table
  }
}

TEST(RibbonBitmaps, UseTheirAlphaChannelWithATransparentBackgroundAndSoftEdges) {
  for (int32_t id : {kCubesBitmapId, kGlobeBitmapId}) {
    SCOPED_TRACE(id);
    auto b = FindEmbedded(ResourceKind::Bitmap, id)->bytes;
    int clear = 0, solid = 0, partial = 0;
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) {
        uint8_t a = At(b, x, y).a;
        (a == 0 ? clear : a == 255 ? solid : partial)++;
      }
    }
    EXPECT_GT(clear, 200);
    EXPECT_GT(solid, 1000);
    EXPECT_GT(partial, 40);
    EXPECT_EQ(At(b, 0, 0).a, 0);  // the top left corner is background in both pictures
  }
}

TEST(RibbonBitmaps, ShowRisingYellowGreenRedCubesAndABlueGlobe) {
  auto cubes = FindEmbedded(ResourceKind::Bitmap, kCubesBitmapId)->bytes;
  // The front faces of the three boxes, left to right, and how high each one reaches.
  Pixel yellow = At(cubes, 10, 50), green = At(cubes, 27, 45), red = At(cubes, 44, 40);
  EXPECT_TRUE(yellow.r > 200 && yellow.g > 160 && yellow.b < 80);
  EXPECT_TRUE(green.g > 130 && green.r < 100 && green.b < 100);
  EXPECT_TRUE(red.r > 180 && red.g < 80 && red.b < 80);
  auto top_of = [&](int x) {
    for (int y = 0; y < 64; ++y) {
      if (At(cubes, x, y).a == 255) return y;
    }
    return 64;
  };
  EXPECT_GT(top_of(10), top_of(27));
  EXPECT_GT(top_of(27), top_of(44));

  auto globe = FindEmbedded(ResourceKind::Bitmap, kGlobeBitmapId)->bytes;
  Pixel centre = At(globe, 24, 40);
  EXPECT_EQ(centre.a, 255);
  EXPECT_GT(centre.b, centre.r + 60);
  // Round: the corners of the square are background, the middle of each edge is the globe.
  for (auto [x, y] : std::array<std::pair<int, int>, 4>{{{2, 2}, {61, 2}, {2, 61}, {61, 61}}}) {
    EXPECT_EQ(At(globe, x, y).a, 0) << x << "," << y;
  }
  EXPECT_EQ(At(globe, 32, 5).a, 255);
  EXPECT_EQ(At(globe, 5, 32).a, 255);
}

TEST(EmbeddedResources, HaveNothingBesideTheRibbonAndTheTwoBitmaps) {
  EXPECT_EQ(EmbeddedResources().size(), 3u);
  EXPECT_FALSE(FindEmbedded(ResourceKind::String, 102));
  EXPECT_FALSE(FindEmbedded(ResourceKind::Bitmap, 103));
  EXPECT_FALSE(FindEmbedded(ResourceKind::Bitmap, 0));
}

// The Windows build takes the version record from the resource script the build made beside
// the core's table; it has to say what the table says.
TEST(VersionRecord, ResourceScriptCarriesTheSameValues) {
  std::string rc = ReadSourceFile(LUMBREL_RESOURCE_SCRIPT);
  for (const VersionString& s : kVersionRecord.strings) {
    SCOPED_TRACE(s.key);
    std::string line = "VALUE \"" + std::string(s.key) + "\", \"" + std::string(s.value) + "\"";
    EXPECT_NE(rc.find(line), std::string::npos) << line;
  }
  auto numbers = [](const uint16_t (&v)[4]) {
    return std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]) + "," + std::to_string(v[3]);
  };
  EXPECT_NE(rc.find("\n FILEVERSION " + numbers(kVersionRecord.file_version) + "\n"), std::string::npos);
  EXPECT_NE(rc.find("\n PRODUCTVERSION " + numbers(kVersionRecord.product_version) + "\n"), std::string::npos);
  EXPECT_NE(rc.find("FILEOS VOS__WINDOWS32"), std::string::npos);
  EXPECT_NE(rc.find("FILETYPE VFT_DLL"), std::string::npos);
  EXPECT_NE(rc.find("BLOCK \"080404b0\""), std::string::npos);
  EXPECT_NE(rc.find("VALUE \"Translation\", 0x0804, 1200"), std::string::npos);
  EXPECT_NE(rc.find("1 TYPELIB"), std::string::npos);
  EXPECT_EQ(rc.find('@'), std::string::npos) << "a value the build did not fill in";
}

// The numbers are the project's version, and the texts show them as the major number and the
// minor one in two digits (1.1.0 is "1.01"); installers find "OLESelfRegister", empty.
TEST(VersionRecord, ShowsTheProjectsVersionInEachForm) {
  const auto& v = kVersionRecord.file_version;
  EXPECT_EQ(std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]), LUMBREL_VERSION);
  EXPECT_EQ(v[3], 0);
  EXPECT_TRUE(std::equal(std::begin(v), std::end(v), std::begin(kVersionRecord.product_version)));
  char text[16];
  std::snprintf(text, sizeof text, "%u.%02u", static_cast<unsigned>(v[0]), static_cast<unsigned>(v[1]));
  EXPECT_EQ(VersionValue("FileVersion"), text);
  EXPECT_EQ(VersionValue("ProductVersion"), text);
  EXPECT_EQ(std::string(VersionValue("OriginalFilename")), std::string(VersionValue("InternalName")) + ".dll");
  EXPECT_NE(VersionValue("FileDescription"), "");
  bool self_register = false;
  for (const VersionString& s : kVersionRecord.strings) {
    if (s.key == "OLESelfRegister") self_register = s.value.empty();
  }
  EXPECT_TRUE(self_register);
}

// The GUID in front of a declaration in the IDL ("library Verolan", "coclass Connect", ...).
std::string IdlGuidOf(const std::string& idl, const std::string& declaration) {
  size_t at = idl.find(declaration);
  if (at == std::string::npos) return "(no " + declaration + ")";
  size_t uuid = idl.rfind("uuid(", at);
  if (uuid == std::string::npos) return "(no uuid)";
  size_t end = idl.find(')', uuid);
  return "{" + idl.substr(uuid + 5, end - uuid - 5) + "}";
}

TEST(TypeLibraryDescription, CarriesTheGuidsThatRegistrationWrites) {
  std::string idl = ReadSourceFile("lumbrel.idl");
  EXPECT_EQ(IdlGuidOf(idl, "\nlibrary Verolan\n"), kTypeLibraryGuid);
  for (const ComClass& c : kComClasses) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IdlGuidOf(idl, "coclass " + std::string(c.name) + "\n"), c.clsid);
    EXPECT_EQ(IdlGuidOf(idl, "interface " + std::string(c.interface_name) + " : IDispatch"), c.iid);
    EXPECT_NE(idl.find("[default] interface " + std::string(c.interface_name) + ";"), std::string::npos);
  }
  // Every GUID is distinct.
  std::vector<std::string_view> all = {kTypeLibraryGuid};
  for (const ComClass& c : kComClasses) {
    all.push_back(c.clsid);
    all.push_back(c.iid);
  }
  for (size_t i = 0; i < all.size(); ++i) {
    for (size_t k = i + 1; k < all.size(); ++k) EXPECT_NE(all[i], all[k]);
  }
}

}  // namespace
}  // namespace lumbrel::resources
