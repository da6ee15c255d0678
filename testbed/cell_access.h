#pragma once
// For tests that show a command leaves the same sheet whichever way it reaches the cells: a
// worksheet and an application that pass every call to the host behind them, but leave the
// block operations to Worksheet's defaults made of per-cell operations. Header only, so that
// the tests of every platform use the same; the program includes it nowhere.

#include <memory>
#include <string>
#include <string_view>

#include "host/host.h"

namespace lumbrel::testbed {

/// How a command reaches the cells of a sheet in a test that compares the ways.
enum class CellAccess {
  /// The host's own block operations.
  Blocks,
  /// Every block operation made of per-cell operations (the defaults of Worksheet).
  BlocksFromCells,
  /// As BlocksFromCells, and the host tells no values as following their rows, so that a
  /// command takes the path it takes on a host that cannot tell: cell by cell.
  CellByCell,
};

/// The sheet as a host that answers only the per-cell operations: every call goes to `inner`,
/// the block operations are Worksheet's defaults (and, for CellAccess::CellByCell,
/// ValuesFollowRows is false).
class CellByCellSheet : public host::Worksheet {
 public:
  CellByCellSheet(host::Worksheet& inner, CellAccess access) : inner_(inner), access_(access) {}
  std::string Name() const override { return inner_.Name(); }
  int32_t UsedRowCount() const override { return inner_.UsedRowCount(); }
  std::unique_ptr<host::Range> GetRange(std::string_view address) override { return inner_.GetRange(address); }
  host::Value GetValueAt(std::string_view column, int32_t row) override { return inner_.GetValueAt(column, row); }
  void SetValueAt(std::string_view column, int32_t row, const host::Value& value) override {
    inner_.SetValueAt(column, row, value);
  }
  bool MayHoldFormulas(std::string_view column) override { return inner_.MayHoldFormulas(column); }
  bool ValuesFollowRows(std::string_view address) override {
    return access_ != CellAccess::CellByCell && host::Worksheet::ValuesFollowRows(address);
  }

 private:
  host::Worksheet& inner_;
  CellAccess access_;
};

/// The application `inner`, whose active worksheet a command reaches as `access` says.
class AccessApplication : public host::Application {
 public:
  AccessApplication(host::Application& inner, CellAccess access) : inner_(inner), access_(access) {}
  host::Worksheet& ActiveSheet() override {
    host::Worksheet& sheet = inner_.ActiveSheet();
    if (access_ == CellAccess::Blocks) return sheet;
    wrapped_ = std::make_unique<CellByCellSheet>(sheet, access_);
    return *wrapped_;
  }
  void SetScreenUpdating(bool on) override { inner_.SetScreenUpdating(on); }
  bool ScreenUpdating() const override { return inner_.ScreenUpdating(); }
  std::unique_ptr<host::Range> Selection() override { return inner_.Selection(); }
  std::unique_ptr<host::Range> Caller() override { return inner_.Caller(); }
  host::Calculation GetCalculation() const override { return inner_.GetCalculation(); }
  void SetCalculation(host::Calculation mode) override { inner_.SetCalculation(mode); }

 private:
  host::Application& inner_;
  CellAccess access_;
  std::unique_ptr<CellByCellSheet> wrapped_;
};

}  // namespace lumbrel::testbed
