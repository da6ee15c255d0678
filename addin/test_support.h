#pragma once
// Stand-ins shared by the add-in's tests: a shell that records its requests, a resource table
// that counts its reads and can be changed between them, scripted users of the dialog, and the
// add-in connected to a workbook of points.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "addin/connect.h"
#include "addin/links.h"
#include "addin/resource_table.h"
#include "dialogs/form_set.h"
#include "testbed/workbook_fixtures.h"
#include "workbook/memory_workbook.h"

namespace lumbrel::addin::fixtures {

class RecordingShell : public Shell {
 public:
  void Execute(const ShellRequest& request) override { requests.push_back(request); }
  std::vector<ShellRequest> requests;
};

/// The embedded resources, unless a test replaced one; every read is counted.
class CountingResources : public ResourceTable {
 public:
  std::string String(int32_t id) const override {
    ++string_reads;
    if (auto it = strings.find(id); it != strings.end()) return it->second;
    return embedded_.String(id);
  }
  std::vector<uint8_t> Bitmap(int32_t id) const override {
    ++bitmap_reads;
    return embedded_.Bitmap(id);
  }
  std::map<int32_t, std::string> strings;
  mutable int string_reads = 0;
  mutable int bitmap_reads = 0;

 private:
  EmbeddedResourceTable embedded_;
};

/// Runs `act` on the form while it is shown; the form must be hidden or unloaded afterwards
/// or the user has closed the window.
class ScriptedUser : public dialogs::DialogUser {
 public:
  explicit ScriptedUser(std::function<void(dialogs::FormSet&)> act) : act_(std::move(act)) {}
  void Interact(dialogs::FormSet& form) override { act_(form); }

 private:
  std::function<void(dialogs::FormSet&)> act_;
};

inline const std::string kFolder = "/opt/lumbrel/bin";
inline FolderSource FixedFolder() {
  return [] { return kFolder; };
}

inline LinkSettings TestLinks() {
  return {"https://home.example/", "https://home.example/product", "https://home.example/chat"};
}

/// A store that always answers with `settings`.
inline LinkSettingsSource FixedLinks(LinkSettings settings) {
  return [settings] { return settings; };
}

// A raw point list: id, -, -, elevation, station, offset (before the initial sort).
inline std::unique_ptr<workbook::MemoryWorkbook> RawList() {
  return testbed::WorkbookFromRows({
      {"p1", "", "", 100.5, 1004, -5},
      {"p4", "", "", 102.25, 1012, -3},
      {"p2", "", "", 101, 998, 0},
      {"p5", "", "", 103.75, 1010, 3},
      {"p3", "", "", 100, 1001, 4.5},
  });
}

// The same points after the initial sort, as the drawing command expects them.
inline std::unique_ptr<workbook::MemoryWorkbook> SortedList() {
  return testbed::WorkbookFromRows({
      {"p1", "", "", 100.5, 1000, 1000, -5},
      {"p2", "", "", 101, 1000, 1000, 0},
      {"p3", "", "", 100, 1000, 1000, 4.5},
      {"", "", "", "", "", "", ""},
      {"p4", "", "", 102.25, 1010, 1010, -3},
      {"p5", "", "", 103.75, 1010, 1010, 3},
  });
}

// Every cell of A1:P12 as text and formula, to compare two sheets.
inline std::vector<std::string> Snapshot(workbook::MemorySheet& sheet) {
  std::vector<std::string> cells;
  for (int32_t row = 1; row <= 12; ++row) {
    for (int32_t col = 1; col <= 16; ++col) {
      workbook::CellContent c = sheet.GetCell({row, col});
      cells.push_back(sheet.GetCellText({row, col}) + "|" + c.formula.value_or(""));
    }
  }
  return cells;
}

// A connected add-in over a workbook (the raw list unless given one), with a dialog user who
// clicks OK.
struct ConnectFixture {
  RecordingShell shell;
  CountingResources resources;
  AddinModule module{resources, shell, FixedFolder(), FixedLinks(TestLinks())};
  Connect connect{module};
  std::unique_ptr<workbook::MemoryWorkbook> book;
  workbook::MemoryApplication app{*book};
  ApplicationObject app_object{app};
  ScriptedUser ok_user{[](dialogs::FormSet& form) { form.ClickOK(); }};

  explicit ConnectFixture(std::unique_ptr<workbook::MemoryWorkbook> points = RawList()) : book(std::move(points)) {
    module.SetDialogUser(&ok_user);
  }
  void Connected() { ASSERT_TRUE(connect.OnConnection(&app_object, ConnectMode::Startup, nullptr, {}).ok()); }
  workbook::MemorySheet& sheet() { return book->Sheet(0); }
};

}  // namespace lumbrel::addin::fixtures
