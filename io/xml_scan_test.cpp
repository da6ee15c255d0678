// The fast reader of cell XML: what it takes it reads as expat does, and it leaves to expat
// everything outside the form spreadsheet programs write.
#include "io/xml_scan.h"

#include <gtest/gtest.h>

#include <string>

#include "io/test_xml_events.h"

namespace lumbrel::io {
namespace {

TEST(XmlScan, ReadsTheFormsOfCellsAsExpatDoes) {
  const std::string kTaken[] = {
      R"(<row r="1" spans="1:3"><c r="A1" t="s"><v>0</v></c><c r="B1" s="4"><f>IF(E1="","",1)</f><v>2</v></c></row>)",
      R"(<row r="2"/><c r="B2"/><c r = 'C2' t='inlineStr' ><is><t xml:space="preserve"> a </t></is></c>)",
      "<x:row r=\"3\">\n  <x:c r=\"A3\"><x:v>1.5</x:v></x:c>\n</x:row>\n",
      "<t>a &lt; b &amp;&gt;&quot;&apos; &#65;&#x4E2D;&#x4e2d;&#x1F600;&#9;&#10;</t>",
      R"(<c r="A1" t="a&amp;b&lt;&#65;&#x4e2d;"/><c r='say "hi"' s="it's"/>)",
      "<t>中文 道路 \xF0\x9F\x98\x80 a]b ]] ]></t>",
      "<t>\t tab and\nline</t>", "<t>&#x00000041;&#00000065;</t>",
      "",
      "plain text alone",
  };
  for (const std::string& content : kTaken) {
    SCOPED_TRACE(content);
    const auto scanned = testing::ScannedEvents(content);
    ASSERT_TRUE(scanned.has_value());
    EXPECT_EQ(*scanned, testing::ExpatEvents(content).value_or("expat refused it"));
  }
}

TEST(XmlScan, LeavesEverythingElseToExpat) {
  const std::string kLeft[] = {
      "<!-- a comment -->", "<t><![CDATA[x]]></t>", "<?pi data?>", "<!DOCTYPE w>",
      "<t>a\r\nb</t>", "<c\rr=\"1\"/>",                                       // carriage returns
      "<t>&nbsp;</t>", "<t>&#0;</t>", "<t>&#xD800;</t>", "<t>&#x110000;</t>",  // references
      "<t>&#13;</t>", "<t>&#X41;</t>", "<c r=\"&#10;\"/>", "<c r=\"&#9;\"/>", "<t>&amp</t>", "<t>&#;</t>",
      "<t>&#x;</t>", "<t>&#x000000041;</t>", "<t>& ;</t>",
      "<a></b>", "<a>", "</a>", "<a><b></a></b>", "<a/", "<a", "<",              // tags
      "<c r=\"1\" r=\"2\"/>", "<c r=\"1\"s=\"2\"/>", "<c r=1/>", "<c r=\"1/>", "<c r/>",
      "<c r=\"a<b\"/>", "<c r=\"a\tb\"/>", "<c r=\"a\nb\"/>",                    // attribute values
      "<t>\x01</t>", "<t>\xC0\x80</t>", "<t>\xED\xA0\x80</t>", "<t>\xEF\xBF\xBE</t>", "<t>\xFF</t>",
      "<t>\xE4\xB8</t>", "<c r=\"\xC3\"/>",                                      // bytes
      "<t>a]]>b</t>", "<中/>", "<1a/>", "< a/>",
  };
  for (const std::string& content : kLeft) {
    SCOPED_TRACE(content);
    EXPECT_FALSE(testing::ScannedEvents(content).has_value());
  }
}

TEST(XmlScan, StopsWhereAHandlerSaysSo) {
  struct StopAtSecondCell : XmlEvents {
    int cells = 0;
    bool Start(std::string_view name, const XmlStream::Attributes&) override { return name != "c" || ++cells < 2; }
    bool End(std::string_view) override { return true; }
    bool Text(std::string_view) override { return true; }
  } events;
  EXPECT_FALSE(ScanXmlContent("<c/><c/><c/>", events));
  EXPECT_EQ(events.cells, 2);
}

}  // namespace
}  // namespace lumbrel::io
