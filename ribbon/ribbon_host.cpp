#include "ribbon/ribbon_host.h"

#include <pugixml.hpp>

namespace lumbrel::ribbon {
namespace {

void Collect(const pugi::xml_node& node, std::vector<RibbonControlEntry>& out) {
  for (pugi::xml_node child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    if (pugi::xml_attribute id = child.attribute("id")) {
      out.push_back({child.name(), id.value(), child.attribute("label").value(), child.attribute("onAction").value()});
    }
    Collect(child, out);
  }
}

}  // namespace

std::vector<RibbonControlEntry> RibbonControls(std::string_view ribbon_xml) {
  pugi::xml_document doc;
  pugi::xml_parse_result parsed =
      doc.load_buffer(ribbon_xml.data(), ribbon_xml.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) {
    throw RibbonXmlError({base::N_("ribbon definition: offset %1$s: %2$s"), {parsed.offset, parsed.description()}});
  }
  std::vector<RibbonControlEntry> controls;
  Collect(doc, controls);
  return controls;
}

PressOutcome PressControl(addin::Connect& connect, std::string_view ribbon_xml, std::string_view control_id) {
  for (const RibbonControlEntry& c : RibbonControls(ribbon_xml)) {
    if (c.id != control_id) continue;
    if (c.on_action.empty()) return {PressOutcome::Kind::NoAction, "", host::CallResult::Success()};
    addin::NamedControl control(c.id);
    const addin::Argument argument = static_cast<const addin::RibbonControl*>(&control);
    addin::Invocation call = connect.Invoke(c.on_action, std::span<const addin::Argument>(&argument, 1));
    return {PressOutcome::Kind::Called, c.on_action, call.result};
  }
  return {PressOutcome::Kind::NoControl, "", host::CallResult::Success()};
}

}  // namespace lumbrel::ribbon
