// How many calls of the object model the two commands make, and how long they take, on the
// stand-in spreadsheet (registered in the prefix) through the library's adapter, as the ribbon's
// buttons run them: one line per survey,
//
//   ROWS rows: sort S calls/row, draw D calls/row, sort+draw T ms (in-memory floor F ms)
//
// counting every Invoke and GetIDsOfNames of the object model that the stand-in's objects
// received, per row of the raw survey; T the median wall time of both commands over --runs runs
// (the first run's counts are those shown, with the names asked for then; the later runs ask for
// none, which the last line says), and F the same commands in this process on the in-memory
// workbook itself, no object model between: what the work costs without the calls.
//
//   stand_in_bench.exe [--runs N] [--cell-by-cell] SURVEY.snapshot ...   (snapshots of raw surveys)
//
// --cell-by-cell runs the commands the way they take on a host whose block operations are made of
// per-cell ones and that tells no values as following their rows (testbed/cell_access.h): the peer
// of the figures, through the same adapter.

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "testbed/cell_access.h"
#include "survey/drawing_settings.h"
#include "workbook/memory_workbook.h"
#include "platform/win32/automation_values.h"
#include "platform/win32/com_ptr.h"
#include "platform/win32/host_objects.h"
#include "testbed/sheet_snapshot.h"
#include "platform/win32/testing/windows_test_support.h"
#include "sections/draw_data.h"
#include "sections/initial_sort.h"

using namespace lumbrel;
using namespace lumbrel::win32;

namespace {

// The drawing settings as the dialog's defaults confirm them.
class DefaultsDialog : public survey::ModalDialog {
 public:
  explicit DefaultsDialog(survey::DrawingSettings& bound) : bound_(bound) {}
  void ShowModal() override {
    bound_.ColSpacing = 200;
    bound_.RowSpacing = 200;
    bound_.LabelOffsetX = 0;
    bound_.LabelOffsetY = 20;
    bound_.LabelSize = 1;
    bound_.Cancelled = false;
  }

 private:
  survey::DrawingSettings& bound_;
};

// A member of the stand-in's own, by name: its test members.
Variant Call(IDispatch* application, const char* member, std::vector<Variant> args = {}) {
  std::vector<VARIANT> raw;
  for (Variant& a : args) raw.push_back(a.get());
  const std::optional<DISPID> id = DispatchIdOf(application, member);
  if (!id) {
    std::fprintf(stderr, "stand_in_bench: the stand-in has no member %s\n", member);
    std::exit(1);
  }
  DispatchOutcome outcome = InvokeMember(application, *id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, raw);
  if (!outcome.ok()) {
    std::fprintf(stderr, "stand_in_bench: %s failed: %s\n", member, outcome.Explain().c_str());
    std::exit(1);
  }
  return std::move(outcome.result);
}

LONG Count(IDispatch* application, const char* what) {
  std::vector<Variant> args;
  args.emplace_back(host::Value(what));
  Variant v = Call(application, "TestState", std::move(args));
  return v.get().vt == VT_I4 ? v.get().lVal : 0;
}
LONG Calls(IDispatch* application) { return Count(application, "Calls") + Count(application, "NameLookups"); }

double Milliseconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Both commands on the application; the wall time of each.
struct Timing {
  double sort_ms = 0;
  double draw_ms = 0;
};
Timing RunCommands(host::Application& app, std::function<void()> between = nullptr) {
  survey::DrawingSettings settings;
  DefaultsDialog dialog(settings);
  const auto start = std::chrono::steady_clock::now();
  sections::InitialSort(app);
  const auto sorted = std::chrono::steady_clock::now();
  if (between) between();
  const auto drawing = std::chrono::steady_clock::now();
  sections::DrawData(app, dialog, settings);
  const auto drawn = std::chrono::steady_clock::now();
  return {Milliseconds(sorted - start), Milliseconds(drawn - drawing)};
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  testbed::CellAccess access = testbed::CellAccess::Blocks;
  std::vector<std::string> surveys;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--cell-by-cell") {
      access = testbed::CellAccess::CellByCell;
    } else {
      surveys.push_back(arg);
    }
  }
  if (surveys.empty()) {
    std::fprintf(stderr, "usage: stand_in_bench.exe [--runs N] SURVEY.snapshot ...\n");
    return 2;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
  int status = 0;
  {
    CLSID clsid{};
    ComPtr<IDispatch> application;
    if (FAILED(CLSIDFromProgID(L"Lumbrel.StandInSpreadsheet", &clsid)) ||
        FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, application.PutVoid()))) {
      std::fprintf(stderr, "stand_in_bench: the stand-in spreadsheet is not registered\n");
      return 1;
    }
    LONG later_lookups = 0;
    for (const std::string& path : surveys) {
      const std::optional<std::string> snapshot = testing_support::ReadFileBytes(Widen(path));
      if (!snapshot) {
        std::fprintf(stderr, "stand_in_bench: cannot read %s\n", path.c_str());
        status = 1;
        continue;
      }
      workbook::MemoryWorkbook probe;
      const int32_t rows = testbed::LoadSheetSnapshot(*snapshot, probe).UsedRowCount();
      std::vector<double> totals, floors;
      LONG sort_calls = 0, draw_calls = 0;
      try {
        for (int run = 0; run < runs; ++run) {
          std::vector<Variant> args;
          args.emplace_back(host::Value(*snapshot));
          Call(application.Get(), "TestLoad", std::move(args));
          DispatchApplication dispatch(ComPtr<IDispatch>::Share(application.Get()));
          testbed::AccessApplication app(dispatch, access);
          const LONG lookups_before = Count(application.Get(), "NameLookups");
          const LONG before = Calls(application.Get());
          LONG after_sort = 0;
          const Timing t = RunCommands(app, [&] { after_sort = Calls(application.Get()); });
          const LONG after = Calls(application.Get());
          dispatch.EndCommand();
          if (run == 0) {
            sort_calls = after_sort - before;
            draw_calls = after - after_sort;
          } else {
            later_lookups += Count(application.Get(), "NameLookups") - lookups_before;
          }
          totals.push_back(t.sort_ms + t.draw_ms);

          workbook::MemoryWorkbook book;
          testbed::LoadSheetSnapshot(*snapshot, book);
          workbook::MemoryApplication memory(book);
          const Timing f = RunCommands(memory);
          floors.push_back(f.sort_ms + f.draw_ms);
        }
      } catch (const std::exception& e) {
        std::fprintf(stderr, "stand_in_bench: %s: %s\n", path.c_str(), e.what());
        status = 1;
        continue;
      }
      std::printf("%d rows: sort %.3f calls/row, draw %.3f calls/row, sort+draw %.1f ms (in-memory floor %.1f ms)\n",
                  rows, static_cast<double>(sort_calls) / rows, static_cast<double>(draw_calls) / rows,
                  Median(totals), Median(floors));
    }
    std::printf("GetIDsOfNames after the first run of each survey: %ld\n", static_cast<long>(later_lookups));
  }
  CoUninitialize();
  return status;
}
