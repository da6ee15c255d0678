#pragma once
// The section exchange file of the South survey software (.hdm), which road-design programs
// read: per section a line "BEGIN,<station>:<number>", then one line "offset,elevation" per
// point, offsets signed from the centre line, left negative. A line "NEXT" starts a second
// surface of the same section (a design line, an earlier survey).
//
//   BEGIN,1000:1
//   -11.037,99.805
//   0.04,99.991

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/message.h"
#include "export/survey_section.h"

namespace lumbrel::exports {

/// The sections as a .hdm file, numbered from 1 in their order, CRLF line ends, ASCII. Every
/// number in its general decimal form to at most six decimals (the micrometre): 1000,
/// 437.5, -11.037. A section without a station is written at station 0: the caller makes
/// sure every section has one.
std::string Hdm(const std::vector<SurveySection>& sections);

/// A second surface (after a NEXT line) that the reading left out.
struct HdmSkippedSurface {
  int32_t line = 0;    // of its NEXT
  int32_t points = 0;
  friend bool operator==(const HdmSkippedSurface&, const HdmSkippedSurface&) = default;
};

struct HdmReadResult {
  std::vector<SurveySection> sections;  // in file order, empty ones included
  std::vector<HdmSkippedSurface> skipped;
  base::Message error;  // empty on success, else "line 7: \"12.5;100\" is no point offset,elevation"
  explicit operator bool() const { return error.empty(); }
};

/// Reads .hdm text: blank lines and a UTF-8 byte order mark pass, BEGIN and NEXT in any case,
/// spaces around the fields. The station is a number or a station text ("K0+437.5"); the
/// number after the colon may be left out. Each section's centre-line elevation is that of
/// its points (CentreLineElevation). Fails naming the line on a point before the first BEGIN,
/// a line that is neither a BEGIN, a NEXT nor two numbers separated by a comma, a number that
/// is not finite, and on a text without any BEGIN line.
HdmReadResult ReadHdm(std::string_view text);

}  // namespace lumbrel::exports
