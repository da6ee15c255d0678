#pragma once
// The spreadsheet program's object model behind the host operations, by late binding:
// members found by name with GetIDsOfNames (or by their documented dispatch identifier) and
// called with Invoke, always with locale 1033, the object model's English names and formats.
// Every interface obtained is released when the operation ends, on failure too; a failed call
// becomes HostError naming the operation, the address and the host's own message.

#include <windows.h>
#include <oaidl.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "platform/win32/automation_values.h"
#include "platform/win32/com_ptr.h"

namespace lumbrel::win32 {

/// The locale of every call into the object model.
inline constexpr LCID kHostLocale = 1033;

/// The spreadsheet program's global object: its class and its interface `_Global`.
inline constexpr std::string_view kHostGlobalClsid = "{00020812-0000-0000-C000-000000000046}";
inline constexpr std::string_view kHostGlobalIid = "{000208D9-0000-0000-C000-000000000046}";

/// Range.Formula, by its documented dispatch identifier.
inline constexpr DISPID kFormulaDispatchId = 261;

/// What one automation call came back with.
struct DispatchOutcome {
  HRESULT hr = S_OK;
  Variant result;
  /// When hr is DISP_E_EXCEPTION: the object's own code and description from EXCEPINFO.
  HRESULT exception_code = S_OK;
  std::string description;

  bool ok() const { return SUCCEEDED(hr); }
  /// For messages: the object's own description with its code, "Unable to get the Address
  /// property (0x800A03EC)", or the HRESULT with the system's text.
  std::string Explain() const;
};

/// The dispatch identifier of a member name (matched as the object matches names); nullopt
/// when the object has no member of that name.
std::optional<DISPID> DispatchIdOf(IDispatch* object, std::string_view name, LCID locale = kHostLocale);

/// Calls member `id` with the arguments in the order a call lists them (Invoke takes them last
/// first; this turns them round). The arguments stay the caller's; by-reference ones may change.
DispatchOutcome InvokeMember(IDispatch* object, DISPID id, WORD flags, std::span<VARIANT> args,
                             LCID locale = kHostLocale);

/// A property get or method call by name (DISPATCH_METHOD | DISPATCH_PROPERTYGET, as a script
/// host calls it); the result, or HostError(operation, address, why) when the call fails.
Variant CallHost(IDispatch* object, std::string_view name, std::span<VARIANT> args, std::string_view operation,
                 std::string_view address);
/// The same by dispatch identifier, as a property get.
Variant GetHostProperty(IDispatch* object, DISPID id, std::string_view operation, std::string_view address);

/// A range of the spreadsheet program as a host::Range. The worksheet functions' reads are
/// here: Address, Rows.Count, Columns.Count, Formula. The other operations fail with a
/// HostError that says this build of the library does not offer them.
class DispatchRange : public host::Range {
 public:
  explicit DispatchRange(ComPtr<IDispatch> range) : range_(std::move(range)) {}

  /// Address, called by name without arguments: "$B$3".
  std::string Address() const override;
  /// Rows.Count and Columns.Count.
  int32_t RowCount() const override;
  int32_t ColumnCount() const override;
  /// Formula (dispatch id 261): one text for a cell, the texts of an array row by row. A value
  /// that is no text and cannot become one gives no entry, so that a caller wanting one text
  /// finds none.
  std::vector<std::string> GetFormula() const override;

  host::Value GetValue() const override;
  std::string GetText() const override;
  void SetValue(const host::Value& value) override;
  void SetValueFrom(const host::Range& other) override;
  void ClearContents() override;
  void Select() override;
  void Insert(host::InsertShift shift) override;
  void Sort(const host::Range& key, const host::SortOptions& options) override;
  void SetNumberFormatLocal(const std::string& format) override;
  std::string GetNumberFormatLocal() const override;
  void SetFontSize(double points) override;
  void SetFontColor(int32_t color) override;
  void AutoFitColumns() override;
  void SetColumnsHidden(bool hidden) override;

  IDispatch* object() const { return range_.Get(); }

 private:
  int32_t CountOf(std::string_view part) const;
  [[noreturn]] void NotOffered(std::string_view operation) const;

  ComPtr<IDispatch> range_;
};

/// The spreadsheet program's application object as a host::Application. Caller is here; the
/// other operations fail with a HostError that says this build does not offer them.
class DispatchApplication : public host::Application {
 public:
  explicit DispatchApplication(ComPtr<IDispatch> application) : application_(std::move(application)) {}

  /// Application.Caller with its Index omitted: the range whose formula is being computed;
  /// HostError when the caller is no range (no cell formula is being computed).
  std::unique_ptr<host::Range> Caller() override;

  host::Worksheet& ActiveSheet() override;
  void SetScreenUpdating(bool on) override;
  bool ScreenUpdating() const override;
  std::unique_ptr<host::Range> Selection() override;

 private:
  ComPtr<IDispatch> application_;
};

}  // namespace lumbrel::win32
