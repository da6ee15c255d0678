#pragma once
// What the spreadsheet program does with the ribbon definition, for hosts of the add-in other
// than the spreadsheet program itself (the command line, tests): read the controls out of the
// custom UI XML and press one by calling its onAction callback by name.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "addin/connect.h"

namespace lumbrel::ribbon {

/// A ribbon definition that does not parse.
class RibbonXmlError : public base::Error {
 public:
  using base::Error::Error;
};

/// A control of the ribbon definition that has an id.
struct RibbonControlEntry {
  std::string element;    // "button", "splitButton", "menu", ...
  std::string id;
  std::string label;
  std::string on_action;  // "" when the control has no onAction
  friend bool operator==(const RibbonControlEntry&, const RibbonControlEntry&) = default;
};

/// Every element with an id, in document order; throws RibbonXmlError with the offset and
/// reason when the text is no well-formed XML.
std::vector<RibbonControlEntry> RibbonControls(std::string_view ribbon_xml);

struct PressOutcome {
  enum class Kind {
    Called,     // the control's onAction was called; `result` is what it returned
    NoAction,   // the control has no onAction: pressing it does nothing
    NoControl,  // no control of that id in the definition
  };
  Kind kind;
  std::string callback;  // the onAction name when called
  host::CallResult result;
};

/// Presses control `control_id` of `ribbon_xml`: calls its onAction on `connect` by name with
/// the control as the argument, as the spreadsheet program does.
PressOutcome PressControl(addin::Connect& connect, std::string_view ribbon_xml, std::string_view control_id);

}  // namespace lumbrel::ribbon
