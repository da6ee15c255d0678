// libFuzzer target for the fast reader of cell XML against expat: whatever content the fast
// reader takes, expat must take too and report the same elements, attributes and text.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "io/test_xml_events.h"

using namespace lumbrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  const auto scanned = io::testing::ScannedEvents(content);
  if (!scanned) return 0;
  const auto expat = io::testing::ExpatEvents(content);
  if (!expat || *expat != *scanned) {
    std::fprintf(stderr, "the fast reader read:\n%s\nexpat read:\n%s\n", scanned->c_str(),
                 expat ? expat->c_str() : "(refused)");
    std::abort();
  }
  return 0;
}
