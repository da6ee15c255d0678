#include "addin/automation_addin.h"

#include <optional>

#include "host/ascii.h"
#include "resources/com_identity.h"

namespace lumbrel::addin {
namespace {

// "OPEN" for 0, "OPEN1" for 1, and so on.
std::string OpenName(size_t index) { return index == 0 ? std::string("OPEN") : "OPEN" + std::to_string(index); }

std::optional<std::string> Find(const std::vector<OptionsValue>& values, std::string_view name) {
  for (const OptionsValue& v : values) {
    if (host::EqualsIgnoringAsciiCase(v.name, name)) return v.data;
  }
  return std::nullopt;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Whether an OPEN value opens the worksheet functions: /A and the ProgID, quoted or not, in any
// case (ProgIDs ignore it).
bool OpensFunctions(std::string_view data) {
  data = Trimmed(data);
  if (!host::StartsWithIgnoringAsciiCase(data, "/A")) return false;
  std::string_view prog_id = Trimmed(data.substr(2));
  if (prog_id.size() >= 2 && prog_id.front() == '"' && prog_id.back() == '"') {
    prog_id = prog_id.substr(1, prog_id.size() - 2);
  }
  return host::EqualsIgnoringAsciiCase(prog_id, resources::kClsFunctionClass.prog_id);
}

// The OPEN values the program reads: from OPEN up to the first one missing.
std::vector<std::string> ReadSequence(const std::vector<OptionsValue>& values) {
  std::vector<std::string> sequence;
  while (std::optional<std::string> data = Find(values, OpenName(sequence.size()))) sequence.push_back(*data);
  return sequence;
}

}  // namespace

bool IsRibbonVersion(std::string_view name) {
  const size_t dot = name.find('.');
  if (dot == 0 || dot == std::string_view::npos || name.substr(dot) != ".0" || dot > 3) return false;
  int major = 0;
  for (char c : name.substr(0, dot)) {
    if (!host::IsAsciiDigit(c)) return false;
    major = major * 10 + (c - '0');
  }
  return major >= 12;
}

std::string OptionsKeyOf(std::string_view version) {
  return std::string(kOfficeKey) + "\\" + std::string(version) + "\\Excel\\Options";
}

std::string OpenValueOfFunctions() { return "/A \"" + std::string(resources::kClsFunctionClass.prog_id) + "\""; }

std::vector<OptionsChange> OpenFunctionsAtStart(const std::vector<OptionsValue>& values) {
  const std::vector<std::string> sequence = ReadSequence(values);
  for (const std::string& data : sequence) {
    if (OpensFunctions(data)) return {};
  }
  return {{OptionsChange::Kind::Set, OpenName(sequence.size()), OpenValueOfFunctions()}};
}

std::vector<OptionsChange> StopOpeningFunctions(const std::vector<OptionsValue>& values) {
  const std::vector<std::string> sequence = ReadSequence(values);
  std::vector<std::string> kept;
  for (const std::string& data : sequence) {
    if (!OpensFunctions(data)) kept.push_back(data);
  }
  std::vector<OptionsChange> changes;
  // The program's own names, in the case they are stored in, for the ones to delete.
  auto stored_name = [&](std::string_view name) {
    for (const OptionsValue& v : values) {
      if (host::EqualsIgnoringAsciiCase(v.name, name)) return v.name;
    }
    return std::string(name);
  };
  for (size_t i = 0; i < sequence.size(); ++i) {
    if (i < kept.size()) {
      if (kept[i] != sequence[i]) changes.push_back({OptionsChange::Kind::Set, stored_name(OpenName(i)), kept[i]});
    } else {
      changes.push_back({OptionsChange::Kind::Delete, stored_name(OpenName(i)), ""});
    }
  }
  // One beyond a gap, which the program does not read, goes as well.
  for (const OptionsValue& v : values) {
    const std::string upper = host::AsciiUppercase(v.name);
    if (!upper.starts_with("OPEN") || !OpensFunctions(v.data)) continue;
    bool in_sequence = false;
    for (size_t i = 0; i < sequence.size(); ++i) in_sequence = in_sequence || upper == OpenName(i);
    if (!in_sequence) changes.push_back({OptionsChange::Kind::Delete, v.name, ""});
  }
  return changes;
}

}  // namespace lumbrel::addin
