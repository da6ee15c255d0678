#include "platform/libreoffice/calc_host.h"

#include <algorithm>
#include <limits>
#include <utility>

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/document/XActionLockable.hpp>
#include <com/sun/star/document/XUndoManager.hpp>
#include <com/sun/star/document/XUndoManagerSupplier.hpp>
#include <com/sun/star/lang/Locale.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/sheet/CellFlags.hpp>
#include <com/sun/star/sheet/CellInsertMode.hpp>
#include <com/sun/star/sheet/FillDirection.hpp>
#include <com/sun/star/sheet/XCellFormatRangesSupplier.hpp>
#include <com/sun/star/sheet/XCellSeries.hpp>
#include <com/sun/star/sheet/FormulaResult.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XCalculatable.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XCellRangeFormula.hpp>
#include <com/sun/star/sheet/XCellRangeMovement.hpp>
#include <com/sun/star/sheet/XCellRangesQuery.hpp>
#include <com/sun/star/sheet/XFormulaTokens.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>
#include <com/sun/star/sheet/XSheetOperation.hpp>
#include <com/sun/star/sheet/XUsedAreaCursor.hpp>
#include <com/sun/star/table/CellContentType.hpp>
#include <com/sun/star/table/TableSortField.hpp>
#include <com/sun/star/table/TableSortFieldType.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableColumns.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/util/NumberFormat.hpp>
#include <com/sun/star/util/NumberFormatter.hpp>
#include <com/sun/star/util/XNumberFormatTypes.hpp>
#include <com/sun/star/util/XNumberFormatter.hpp>
#include <com/sun/star/util/XNumberFormats.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>
#include <com/sun/star/util/XSortable.hpp>
#include <com/sun/star/view/XSelectionSupplier.hpp>

#include "host/host_error.h"
#include "platform/libreoffice/calc_configuration.h"
#include "platform/libreoffice/uno_text.h"

namespace lumbrel::libreoffice {

namespace css = com::sun::star;
using css::table::CellAddress;
using css::table::CellRangeAddress;
using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

namespace {

// Every call into Calc goes through here: a UNO exception becomes the HostError of the
// operation on the address, with Calc's own message.
template <class Call>
decltype(auto) Calling(std::string_view operation, std::string_view address, Call&& call) {
  try {
    return call();
  } catch (const host::HostError&) {
    throw;
  } catch (const css::uno::Exception& e) {
    throw host::HostError(std::string(operation), std::string(address), {base::N_("Calc: %1$s"), {MessageOf(e)}});
  }
}

host::Block BlockOf(const CellRangeAddress& a) {
  return {{a.StartRow + 1, a.StartColumn + 1}, {a.EndRow + 1, a.EndColumn + 1}};
}

std::string AddressText(const CellRangeAddress& a) {
  const host::Block block = BlockOf(a);
  if (block.IsWholeColumns()) {
    return host::ColumnLetters(block.first.column) + ":" + host::ColumnLetters(block.last.column);
  }
  if (block.IsWholeRows()) return std::to_string(block.first.row) + ":" + std::to_string(block.last.row);
  return host::BlockA1(block);
}

Any RawValue(const Reference<css::table::XCell>& cell) {
  const Reference<css::sheet::XCellRangeData> data(cell, UNO_QUERY_THROW);
  const Sequence<Sequence<Any>> array = data->getDataArray();
  if (array.getLength() < 1 || array[0].getLength() < 1) return Any();
  return array[0][0];
}

host::Value ValueOfAny(const Any& any) {
  double number = 0;
  if (any >>= number) return host::Value(number);
  rtl::OUString text;
  if (any >>= text) return host::Value(Utf8(text));
  return host::Value();
}

// Whether the cell's number format is a text format ("@"): typed input stays a text there.
bool IsTextFormatted(const Reference<css::table::XCell>& cell, CalcDocument& document) {
  const Reference<css::beans::XPropertySet> properties(cell, UNO_QUERY_THROW);
  sal_Int32 key = 0;
  properties->getPropertyValue("NumberFormat") >>= key;
  return document.IsTextFormat(key);
}

// Whether every cell of the block has the same format.
bool IsOneFormat(const Reference<css::table::XCellRange>& cells) {
  const Reference<css::sheet::XCellFormatRangesSupplier> supplier(cells, UNO_QUERY_THROW);
  return supplier->getCellFormatRanges()->getCount() == 1;
}

// A text that typed input takes for a formula.
bool IsFormulaText(const host::Value& value) {
  return value.IsText() && value.Text().size() > 1 && value.Text()[0] == '=';
}

// The formula text of one cell as the host's Formula gives it.
std::string FormulaTextOf(CalcDocument& document, const Reference<css::table::XCell>& cell, const CellAddress& at) {
  if (cell->getType() == css::table::CellContentType_FORMULA) {
    const Reference<css::sheet::XFormulaTokens> tokens(cell, UNO_QUERY_THROW);
    return document.grammar().Print(tokens->getTokens(), at);
  }
  return Utf8(cell->getFormula());
}

css::lang::Locale EnglishUs() {
  css::lang::Locale locale;
  locale.Language = "en";
  locale.Country = "US";
  return locale;
}

// The host's colour value (red + 256 * green + 65536 * blue, possibly negative) as Calc's
// 0xRRGGBB.
sal_Int32 CalcColour(int32_t host_colour) {
  const uint32_t c = static_cast<uint32_t>(host_colour);
  const uint32_t red = c & 0xFF, green = (c >> 8) & 0xFF, blue = (c >> 16) & 0xFF;
  return static_cast<sal_Int32>(red << 16 | green << 8 | blue);
}

}  // namespace

std::optional<host::CellError> ErrorOfCode(int32_t calc_error) {
  switch (calc_error) {
    case 0: return std::nullopt;
    case 503: return host::CellError::Num;
    case 519: return host::CellError::Value;
    case 521: return host::CellError::Null;
    case 524: return host::CellError::Ref;
    case 525: return host::CellError::Name;
    case 532: return host::CellError::Div0;
    case 32767: return host::CellError::NA;
    default: return host::CellError::Value;  // Calc's own errors (Err:502, Err:522, ...)
  }
}

host::Value CellValue(const Reference<css::table::XCell>& cell) {
  switch (cell->getType()) {
    case css::table::CellContentType_EMPTY:
      return host::Value();
    case css::table::CellContentType_VALUE:
      return host::Value(cell->getValue());
    case css::table::CellContentType_TEXT:
      return ValueOfAny(RawValue(cell));
    case css::table::CellContentType_FORMULA:
      if (const std::optional<host::CellError> error = ErrorOfCode(cell->getError())) return host::Value(*error);
      return ValueOfAny(RawValue(cell));
    default:
      return host::Value();
  }
}

void WriteTypedInput(CalcDocument& document, const Reference<css::table::XCell>& cell, const CellAddress& at,
                     const host::Value& value) {
  document.BeginChange();
  switch (value.kind()) {
    case host::ValueKind::Empty:
      cell->setFormula(rtl::OUString());
      return;
    case host::ValueKind::Number:
      cell->setValue(value.Number());
      return;
    case host::ValueKind::Logical:
      cell->setFormula(value.Logical() ? rtl::OUString("TRUE") : rtl::OUString("FALSE"));
      return;
    case host::ValueKind::Error: {
      // Calc keeps no error constants: the error is the result of a formula that gives it.
      const Reference<css::sheet::XFormulaTokens> tokens(cell, UNO_QUERY_THROW);
      std::string formula = "=";
      formula += host::ErrorText(value.Error());
      tokens->setTokens(document.grammar().Parse(formula, at));
      return;
    }
    case host::ValueKind::Text: {
      const std::string& text = value.Text();
      if (IsFormulaText(value) && !IsTextFormatted(cell, document)) {
        const Reference<css::sheet::XFormulaTokens> tokens(cell, UNO_QUERY_THROW);
        tokens->setTokens(document.grammar().Parse(text, at));
      } else if ((!text.empty() && text[0] == '=') || IsTextFormatted(cell, document)) {
        // Stored as the text it is: Calc would read a "=" in its own formula grammar, and its
        // reading of input through the API takes a number even in a text-formatted cell
        // ("394,500.555" became 394500.555), where typed input stays a text.
        const Reference<css::text::XText> content(cell, UNO_QUERY_THROW);
        content->setString(Ou(text));
      } else {
        // Calc's reading of typed input in English: numbers, dates, percents.
        cell->setFormula(Ou(text));
      }
      return;
    }
  }
}

CalcDocument::CalcDocument(Reference<css::uno::XComponentContext> context, Reference<css::frame::XModel> model,
                           Reference<css::sheet::XSpreadsheetView> view, std::string undo_title)
    : context_(std::move(context)), model_(std::move(model)), view_(std::move(view)), undo_title_(std::move(undo_title)) {}

void CalcDocument::WriteBlock(const std::function<void()>& write) {
  BeginChange();
  // Calc's undo of a block written in one call puts nothing back: the command's step could no
  // longer take it all back.
  partial_undo_ = true;
  write();
}

CalcDocument::~CalcDocument() {
  ShowSelection();
  RestoreCalculation();
  EndChange();
}

void CalcDocument::SetAutomaticCalculation(bool on) {
  const Reference<css::sheet::XCalculatable> calculation(model_, UNO_QUERY_THROW);
  if (!calculation_found_) calculation_found_ = calculation->isAutomaticCalculationEnabled();
  calculation->enableAutomaticCalculation(on);
}

void CalcDocument::RestoreCalculation() noexcept {
  if (!calculation_found_) return;
  try {
    const Reference<css::sheet::XCalculatable> calculation(model_, UNO_QUERY_THROW);
    if (calculation->isAutomaticCalculationEnabled() != *calculation_found_) {
      calculation->enableAutomaticCalculation(*calculation_found_);
    }
  } catch (...) {
  }
  calculation_found_.reset();
}

std::optional<double> CalcDocument::PlainNumberOf(const rtl::OUString& text) {
  if (!number_reader_.is()) {
    number_reader_.set(css::util::NumberFormatter::create(context_), UNO_QUERY_THROW);
    const Reference<css::util::XNumberFormatsSupplier> supplier(model_, UNO_QUERY_THROW);
    number_reader_->attachNumberFormatsSupplier(supplier);
    const Reference<css::util::XNumberFormatTypes> types(supplier->getNumberFormats(), UNO_QUERY_THROW);
    standard_number_key_ = types->getStandardFormat(css::util::NumberFormat::NUMBER, EnglishUs());
  }
  // The reading Calc's input through its API does (a number, a date, a percent, TRUE: each
  // stored as its number, the cell's format untouched); a text it keeps a text throws.
  try {
    return number_reader_->convertStringToNumber(*standard_number_key_, text);
  } catch (const css::uno::Exception&) {
    return std::nullopt;
  }
}

void CalcDocument::Select(const Reference<css::sheet::XSpreadsheet>& sheet, const CellRangeAddress& address) {
  selection_ = std::make_pair(sheet, address);
}

void CalcDocument::ShowSelection() noexcept {
  if (!selection_) return;
  try {
    const Reference<css::view::XSelectionSupplier> view(view_, UNO_QUERY);
    const CellRangeAddress& a = selection_->second;
    if (view.is()) {
      view->select(Any(selection_->first->getCellRangeByPosition(a.StartColumn, a.StartRow, a.EndColumn, a.EndRow)));
    }
  } catch (...) {
  }
  selection_.reset();
}

void CalcDocument::BeginChange() {
  ++changes_;
  if (locked_ || undo_title_.empty()) return;
  Calling("lock the view", "", [&] {
    // One undo step for the whole command: Undo takes a run back at once.
    const Reference<css::document::XUndoManagerSupplier> undo(model_, UNO_QUERY);
    if (undo.is()) {
      undo->getUndoManager()->enterUndoContext(Ou(undo_title_));
      in_undo_context_ = true;
    }
    model_->lockControllers();
    locked_ = true;
    const Reference<css::document::XActionLockable> actions(model_, UNO_QUERY);
    if (actions.is()) {
      actions->addActionLock();
      action_locked_ = true;
    }
  });
}

void CalcDocument::EndChange() noexcept {
  try {
    if (action_locked_) {
      const Reference<css::document::XActionLockable> actions(model_, UNO_QUERY);
      if (actions.is()) actions->removeActionLock();
    }
  } catch (...) {
  }
  action_locked_ = false;
  try {
    if (locked_) model_->unlockControllers();
  } catch (...) {
  }
  locked_ = false;
  try {
    if (in_undo_context_) {
      const Reference<css::document::XUndoManagerSupplier> undo(model_, UNO_QUERY);
      if (undo.is()) {
        const Reference<css::document::XUndoManager> manager = undo->getUndoManager();
        manager->leaveUndoContext();
        // Calc keeps no more of one undo step's changes than its number of undo steps, the
        // last ones, and takes back nothing of a block written in one call: an Undo would then
        // take back part of the command and leave the rest. Such a command leaves no step to
        // take back, and so none before it either, as the other program does with every macro.
        if (partial_undo_ || changes_ > UndoSteps()) manager->clear();
      }
    }
  } catch (...) {
  }
  in_undo_context_ = false;
}

int64_t CalcDocument::UndoSteps() const {
  // Not known: no step is kept.
  return ConfigurationNumber(context_, "/org.openoffice.Office.Common/Undo", "Steps").value_or(0);
}

const FormulaGrammar& CalcDocument::grammar() {
  if (!grammar_) grammar_.emplace(Reference<css::lang::XMultiServiceFactory>(model_, UNO_QUERY));
  return *grammar_;
}

int32_t CalcDocument::FormatKey(std::string_view code) {
  return Calling("NumberFormat", "", [&] {
    const Reference<css::util::XNumberFormatsSupplier> supplier(model_, UNO_QUERY_THROW);
    const Reference<css::util::XNumberFormats> formats = supplier->getNumberFormats();
    const rtl::OUString text = Ou(code);
    sal_Int32 key = formats->queryKey(text, EnglishUs(), false);
    if (key < 0) key = formats->addNew(text, EnglishUs());
    return static_cast<int32_t>(key);
  });
}

bool CalcDocument::IsTextFormat(int32_t key) {
  const auto known = text_formats_.find(key);
  if (known != text_formats_.end()) return known->second;
  const bool text = Calling("NumberFormat", "", [&] {
    const Reference<css::util::XNumberFormatsSupplier> supplier(model_, UNO_QUERY_THROW);
    const Reference<css::beans::XPropertySet> format(supplier->getNumberFormats()->getByKey(key), UNO_QUERY_THROW);
    sal_Int16 type = 0;
    format->getPropertyValue("Type") >>= type;
    return (type & css::util::NumberFormat::TEXT) != 0;
  });
  text_formats_.emplace(key, text);
  return text;
}

std::string CalcDocument::FormatCode(int32_t key) {
  return Calling("NumberFormat", "", [&] {
    const Reference<css::util::XNumberFormatsSupplier> supplier(model_, UNO_QUERY_THROW);
    const Reference<css::beans::XPropertySet> format(supplier->getNumberFormats()->getByKey(key), UNO_QUERY_THROW);
    rtl::OUString code;
    format->getPropertyValue("FormatString") >>= code;
    return Utf8(code);
  });
}

CalcRange::CalcRange(CalcDocument& document, Reference<css::sheet::XSpreadsheet> sheet, const CellRangeAddress& address)
    : document_(document), sheet_(std::move(sheet)), address_(address) {}

Reference<css::table::XCellRange> CalcRange::Cells() const {
  return sheet_->getCellRangeByPosition(address_.StartColumn, address_.StartRow, address_.EndColumn, address_.EndRow);
}

Reference<css::table::XCell> CalcRange::Cell(int32_t column_offset, int32_t row_offset) const {
  return sheet_->getCellByPosition(address_.StartColumn + column_offset, address_.StartRow + row_offset);
}

std::string CalcRange::Address() const { return host::AbsoluteAddress(BlockOf(address_)); }

int32_t CalcRange::RowCount() const { return address_.EndRow - address_.StartRow + 1; }

int32_t CalcRange::ColumnCount() const { return address_.EndColumn - address_.StartColumn + 1; }

host::Value CalcRange::GetValue() const {
  return Calling("Value", AddressText(address_), [&] { return CellValue(Cell(0, 0)); });
}

std::string CalcRange::GetText() const {
  return Calling("Text", AddressText(address_), [&] {
    const Reference<css::text::XText> text(Cell(0, 0), UNO_QUERY_THROW);
    return Utf8(text->getString());
  });
}

std::vector<std::string> CalcRange::GetFormula() const {
  return Calling("Formula", AddressText(address_), [&] {
    std::vector<std::string> formulas;
    for (int32_t r = 0; r < RowCount(); ++r) {
      for (int32_t c = 0; c < ColumnCount(); ++c) {
        const CellAddress at{address_.Sheet, address_.StartColumn + c, address_.StartRow + r};
        formulas.push_back(FormulaTextOf(document_, Cell(c, r), at));
      }
    }
    return formulas;
  });
}

void CalcRange::SetValue(const host::Value& value) {
  Calling("Value", AddressText(address_), [&] {
    if (IsFormulaText(value) && (RowCount() > 1 || ColumnCount() > 1)) {
      // One formula over the block: read at the top-left cell, so that its relative references
      // move with each cell (F1's E1 is F2's E2), as the same formula typed into every cell at
      // once gives it; handed to Calc in one call, which is one change to take back. A
      // text-formatted cell keeps the text instead.
      const CellAddress origin{address_.Sheet, address_.StartColumn, address_.StartRow};
      const Sequence<css::sheet::FormulaToken> tokens = document_.grammar().Parse(value.Text(), origin);
      if ((RowCount() == 1 || ColumnCount() == 1) && IsOneFormat(Cells()) && !IsTextFormatted(Cell(0, 0), document_)) {
        // A line of cells of one format: the top cell's formula filled along it, which Calc
        // copies as it stands, its relative references moving, the format the same as before,
        // far faster than reading one formula text a cell.
        document_.BeginChange();
        Reference<css::sheet::XFormulaTokens>(Cell(0, 0), UNO_QUERY_THROW)->setTokens(tokens);
        document_.BeginChange();
        Reference<css::sheet::XCellSeries>(Cells(), UNO_QUERY_THROW)
            ->fillAuto(RowCount() > 1 ? css::sheet::FillDirection_TO_BOTTOM : css::sheet::FillDirection_TO_RIGHT, 1);
        return;
      }
      Sequence<Sequence<rtl::OUString>> formulas(RowCount());
      std::vector<std::pair<int32_t, int32_t>> texts;
      for (int32_t r = 0; r < RowCount(); ++r) {
        Sequence<rtl::OUString> row(ColumnCount());
        for (int32_t c = 0; c < ColumnCount(); ++c) {
          const CellAddress at{address_.Sheet, address_.StartColumn + c, address_.StartRow + r};
          if (IsTextFormatted(Cell(c, r), document_)) {
            texts.emplace_back(c, r);
          } else {
            row.getArray()[c] = document_.grammar().PrintForCalc(tokens, at);
          }
        }
        formulas.getArray()[r] = row;
      }
      const Reference<css::table::XCellRange> cells = Cells();
      document_.WriteBlock([&] {
        Reference<css::sheet::XCellRangeFormula>(cells, UNO_QUERY_THROW)->setFormulaArray(formulas);
      });
      for (auto [c, r] : texts) {
        document_.BeginChange();
        Reference<css::text::XText>(Cell(c, r), UNO_QUERY_THROW)->setString(Ou(value.Text()));
      }
      return;
    }
    for (int32_t r = 0; r < RowCount(); ++r) {
      for (int32_t c = 0; c < ColumnCount(); ++c) {
        const CellAddress at{address_.Sheet, address_.StartColumn + c, address_.StartRow + r};
        WriteTypedInput(document_, Cell(c, r), at, value);
      }
    }
  });
}

void CalcRange::SetValueFrom(const host::Range& other) {
  const host::Value value = other.GetValue();
  Calling("Value", AddressText(address_), [&] {
    document_.BeginChange();
    for (int32_t r = 0; r < RowCount(); ++r) {
      for (int32_t c = 0; c < ColumnCount(); ++c) {
        const Reference<css::table::XCell> cell = Cell(c, r);
        const CellAddress at{address_.Sheet, address_.StartColumn + c, address_.StartRow + r};
        if (value.IsText()) {
          // Stored as it is, never read as typed input: a station text stays that text.
          const Reference<css::text::XText> content(cell, UNO_QUERY_THROW);
          content->setString(Ou(value.Text()));
        } else {
          WriteTypedInput(document_, cell, at, value);
        }
      }
    }
  });
}

void CalcRange::ClearContents() {
  Calling("ClearContents", AddressText(address_), [&] {
    document_.BeginChange();
    const Reference<css::sheet::XSheetOperation> operation(Cells(), UNO_QUERY_THROW);
    operation->clearContents(css::sheet::CellFlags::VALUE | css::sheet::CellFlags::DATETIME |
                             css::sheet::CellFlags::STRING | css::sheet::CellFlags::FORMULA);
  });
}

void CalcRange::Select() {
  if (!document_.view().is()) throw host::HostError("Select", AddressText(address_), base::N_("there is no view to select in"));
  document_.Select(sheet_, address_);
}

void CalcRange::Insert(host::InsertShift shift) {
  const host::Block block = BlockOf(address_);
  Calling("Insert", AddressText(address_), [&] {
    document_.BeginChange();
    css::sheet::CellInsertMode mode = css::sheet::CellInsertMode_NONE;
    switch (shift) {
      case host::InsertShift::Down:
        mode = block.IsWholeRows() ? css::sheet::CellInsertMode_ROWS : css::sheet::CellInsertMode_DOWN;
        break;
      case host::InsertShift::ToRight:
        mode = block.IsWholeColumns() ? css::sheet::CellInsertMode_COLUMNS : css::sheet::CellInsertMode_RIGHT;
        break;
    }
    const Reference<css::sheet::XCellRangeMovement> movement(sheet_, UNO_QUERY_THROW);
    movement->insertCells(address_, mode);
    // The inserted block is the selection afterwards, as the command expects.
    if (document_.view().is()) document_.Select(sheet_, address_);
  });
}

void CalcRange::Sort(const host::Range& key, const host::SortOptions& options) {
  const auto* key_range = dynamic_cast<const CalcRange*>(&key);
  if (!key_range) throw host::HostError("Sort", AddressText(address_), base::N_("the key is no range of this sheet"));
  const bool by_columns = options.orientation == host::SortOrientation::LeftToRight;
  const int32_t field = by_columns ? key_range->address_.StartRow - address_.StartRow
                                   : key_range->address_.StartColumn - address_.StartColumn;
  const int32_t fields = by_columns ? RowCount() : ColumnCount();
  if (field < 0 || field >= fields) {
    throw host::HostError("Sort", AddressText(address_), {base::N_("the key %1$s lies outside the block"), {key.Address()}});
  }
  Calling("Sort", AddressText(address_), [&] {
    document_.BeginChange();
    css::table::TableSortField sort_field;
    sort_field.Field = field;
    sort_field.IsAscending = options.order == host::SortOrder::Ascending;
    sort_field.IsCaseSensitive = options.match_case == host::SortCase::Match;
    sort_field.FieldType = css::table::TableSortFieldType_AUTOMATIC;
    sort_field.CollatorLocale.Language = "zh";
    sort_field.CollatorLocale.Country = "CN";
    sort_field.CollatorAlgorithm = options.method == host::SortMethod::PinYin ? rtl::OUString("pinyin")
                                                                               : rtl::OUString("stroke");
    const Reference<css::util::XSortable> sortable(Cells(), UNO_QUERY_THROW);
    Sequence<css::beans::PropertyValue> descriptor = sortable->createSortDescriptor();
    css::beans::PropertyValue* entries = descriptor.getArray();
    for (sal_Int32 i = 0; i < descriptor.getLength(); ++i) {
      const rtl::OUString& name = entries[i].Name;
      if (name == "SortFields") {
        entries[i].Value <<= Sequence<css::table::TableSortField>(&sort_field, 1);
      } else if (name == "ContainsHeader") {
        entries[i].Value <<= options.header == host::SortHeader::Yes;
      } else if (name == "IsSortColumns") {
        entries[i].Value <<= by_columns;
      } else if (name == "BindFormatsToContent") {
        entries[i].Value <<= true;
      } else if (name == "IsUserListEnabled") {
        entries[i].Value <<= false;
      } else if (name == "CopyOutputData") {
        entries[i].Value <<= false;
      }
    }
    sortable->sort(descriptor);
  });
}

void CalcRange::SetNumberFormatLocal(const std::string& format) {
  const int32_t key = document_.FormatKey(format);
  Calling("NumberFormatLocal", AddressText(address_), [&] {
    document_.BeginChange();
    const Reference<css::beans::XPropertySet> properties(Cells(), UNO_QUERY_THROW);
    properties->setPropertyValue("NumberFormat", Any(static_cast<sal_Int32>(key)));
  });
}

std::string CalcRange::GetNumberFormatLocal() const {
  const int32_t key = Calling("NumberFormatLocal", AddressText(address_), [&] {
    const Reference<css::beans::XPropertySet> properties(Cells(), UNO_QUERY_THROW);
    sal_Int32 k = 0;
    properties->getPropertyValue("NumberFormat") >>= k;
    return static_cast<int32_t>(k);
  });
  return document_.FormatCode(key);
}

void CalcRange::SetFontSize(double points) {
  Calling("Font.Size", AddressText(address_), [&] {
    document_.BeginChange();
    const Reference<css::beans::XPropertySet> properties(Cells(), UNO_QUERY_THROW);
    // The size of every script's text: a label may hold Chinese characters.
    const Any height(static_cast<float>(points));
    properties->setPropertyValue("CharHeight", height);
    properties->setPropertyValue("CharHeightAsian", height);
    properties->setPropertyValue("CharHeightComplex", height);
  });
}

void CalcRange::SetFontColor(int32_t color) {
  Calling("Font.Color", AddressText(address_), [&] {
    document_.BeginChange();
    const Reference<css::beans::XPropertySet> properties(Cells(), UNO_QUERY_THROW);
    properties->setPropertyValue("CharColor", Any(CalcColour(color)));
  });
}

void CalcRange::AutoFitColumns() {
  Calling("EntireColumn.AutoFit", AddressText(address_), [&] {
    document_.BeginChange();
    const Reference<css::table::XColumnRowRange> lines(Cells(), UNO_QUERY_THROW);
    const Reference<css::beans::XPropertySet> columns(lines->getColumns(), UNO_QUERY_THROW);
    columns->setPropertyValue("OptimalWidth", Any(true));
  });
}

void CalcRange::SetColumnsHidden(bool hidden) {
  Calling("EntireColumn.Hidden", AddressText(address_), [&] {
    document_.BeginChange();
    const Reference<css::table::XColumnRowRange> lines(Cells(), UNO_QUERY_THROW);
    const Reference<css::beans::XPropertySet> columns(lines->getColumns(), UNO_QUERY_THROW);
    columns->setPropertyValue("IsVisible", Any(!hidden));
  });
}

CalcWorksheet::CalcWorksheet(CalcDocument& document, Reference<css::sheet::XSpreadsheet> sheet)
    : document_(document), sheet_(std::move(sheet)) {}

std::string CalcWorksheet::Name() const {
  return Calling("Name", "", [&] {
    const Reference<css::container::XNamed> named(sheet_, UNO_QUERY_THROW);
    return Utf8(named->getName());
  });
}

int32_t CalcWorksheet::UsedRowCount() const {
  return Calling("UsedRange.Rows.Count", "", [&] {
    const Reference<css::sheet::XUsedAreaCursor> cursor(sheet_->createCursor(), UNO_QUERY_THROW);
    cursor->gotoStartOfUsedArea(false);
    cursor->gotoEndOfUsedArea(true);
    const Reference<css::sheet::XCellRangeAddressable> used(cursor, UNO_QUERY_THROW);
    const CellRangeAddress a = used->getRangeAddress();
    return static_cast<int32_t>(a.EndRow - a.StartRow + 1);
  });
}

std::unique_ptr<host::Range> CalcWorksheet::GetRange(std::string_view address) {
  const std::optional<host::Block> block = host::ParseBlock(address);
  if (!block) throw host::HostError("Range", std::string(address), base::N_("no address of a cell or block"));
  return Calling("Range", address, [&]() -> std::unique_ptr<host::Range> {
    const Reference<css::table::XColumnRowRange> lines(sheet_, UNO_QUERY_THROW);
    const int32_t rows = lines->getRows()->getCount(), columns = lines->getColumns()->getCount();
    if (block->first.row > rows || block->first.column > columns) {
      throw host::HostError("Range", std::string(address),
                            {base::N_("beyond Calc's sheet of %1$s rows and %2$s columns"), {rows, columns}});
    }
    const Reference<css::sheet::XCellRangeAddressable> sheet_address(sheet_, UNO_QUERY_THROW);
    CellRangeAddress a;
    a.Sheet = sheet_address->getRangeAddress().Sheet;
    a.StartColumn = block->first.column - 1;
    a.StartRow = block->first.row - 1;
    // A whole row or column of the core's sheet is the whole of Calc's.
    a.EndColumn = std::min(block->last.column, columns) - 1;
    a.EndRow = std::min(block->last.row, rows) - 1;
    return std::make_unique<CalcRange>(document_, sheet_, a);
  });
}

CellAddress CalcWorksheet::At(std::string_view column, int32_t row, std::string_view operation) const {
  const std::optional<int32_t> c = host::ParseColumnLetters(column);
  if (!c || row < 1 || row > host::kMaxRows) {
    throw host::HostError(std::string(operation), std::string(column) + std::to_string(row), base::N_("no cell of the sheet"));
  }
  const Reference<css::sheet::XCellRangeAddressable> sheet_address(sheet_, UNO_QUERY_THROW);
  return {sheet_address->getRangeAddress().Sheet, *c - 1, row - 1};
}

host::Value CalcWorksheet::GetValueAt(std::string_view column, int32_t row) {
  return Calling("Value", host::CellAddress(column, row), [&] {
    const CellAddress at = At(column, row, "Value");
    return CellValue(sheet_->getCellByPosition(at.Column, at.Row));
  });
}

void CalcWorksheet::SetValueAt(std::string_view column, int32_t row, const host::Value& value) {
  Calling("Value", host::CellAddress(column, row), [&] {
    const CellAddress at = At(column, row, "Value");
    WriteTypedInput(document_, sheet_->getCellByPosition(at.Column, at.Row), at, value);
  });
}

bool CalcWorksheet::MayHoldFormulas(std::string_view column) {
  try {
    const CellAddress at = At(column, 1, "Formula");
    const Reference<css::table::XColumnRowRange> lines(sheet_, UNO_QUERY_THROW);
    const Reference<css::sheet::XCellRangesQuery> query(
        sheet_->getCellRangeByPosition(at.Column, 0, at.Column, lines->getRows()->getCount() - 1), UNO_QUERY_THROW);
    const Reference<css::sheet::XSheetCellRanges> found = query->queryContentCells(css::sheet::CellFlags::FORMULA);
    return found.is() && found->getCount() > 0;
  } catch (const css::uno::Exception&) {
    return true;
  } catch (const host::HostError&) {
    return true;
  }
}

CellRangeAddress CalcWorksheet::BlockAt(std::string_view address, std::string_view operation) const {
  const std::optional<host::Block> block = host::ParseBlock(address);
  if (!block) throw host::HostError(std::string(operation), std::string(address), base::N_("no address of a cell or block"));
  const Reference<css::sheet::XCellRangeAddressable> sheet_address(sheet_, UNO_QUERY_THROW);
  const Reference<css::table::XColumnRowRange> lines(sheet_, UNO_QUERY_THROW);
  const int32_t rows = lines->getRows()->getCount(), columns = lines->getColumns()->getCount();
  CellRangeAddress a;
  a.Sheet = sheet_address->getRangeAddress().Sheet;
  a.StartColumn = block->first.column - 1;
  a.StartRow = block->first.row - 1;
  a.EndColumn = std::min(block->last.column, columns) - 1;
  a.EndRow = std::min(block->last.row, rows) - 1;
  return a;
}

namespace {

// The cells of `ranges` that lie in the block `within`, as offsets from its top-left cell.
std::vector<std::pair<int32_t, int32_t>> CellsOf(const Reference<css::sheet::XSheetCellRanges>& ranges,
                                                 const CellRangeAddress& within) {
  std::vector<std::pair<int32_t, int32_t>> cells;
  if (!ranges.is()) return cells;
  for (const CellRangeAddress& r : ranges->getRangeAddresses()) {
    for (sal_Int32 row = std::max(r.StartRow, within.StartRow); row <= std::min(r.EndRow, within.EndRow); ++row) {
      for (sal_Int32 c = std::max(r.StartColumn, within.StartColumn); c <= std::min(r.EndColumn, within.EndColumn); ++c) {
        cells.emplace_back(c - within.StartColumn, row - within.StartRow);
      }
    }
  }
  return cells;
}

// Whether a cell of the block holds a note: Calc's writing of a whole block deletes them with
// the contents, which a cell written on its own keeps.
bool HoldsNotes(const Reference<css::table::XCellRange>& cells) {
  const Reference<css::sheet::XCellRangesQuery> query(cells, UNO_QUERY_THROW);
  const Reference<css::sheet::XSheetCellRanges> notes = query->queryContentCells(css::sheet::CellFlags::ANNOTATION);
  return notes.is() && notes->getCount() > 0;
}

// Per cell of the block, row by row: whether its number format is a text format.
std::vector<bool> TextFormats(const Reference<css::table::XCellRange>& cells, const CellRangeAddress& a,
                              CalcDocument& document) {
  const int32_t width = a.EndColumn - a.StartColumn + 1;
  std::vector<bool> text(static_cast<size_t>(width) * static_cast<size_t>(a.EndRow - a.StartRow + 1), false);
  const Reference<css::sheet::XCellFormatRangesSupplier> supplier(cells, UNO_QUERY_THROW);
  const Reference<css::container::XIndexAccess> ranges = supplier->getCellFormatRanges();
  for (sal_Int32 i = 0; i < ranges->getCount(); ++i) {
    const Reference<css::beans::XPropertySet> range(ranges->getByIndex(i), UNO_QUERY_THROW);
    sal_Int32 key = 0;
    range->getPropertyValue("NumberFormat") >>= key;
    if (!document.IsTextFormat(key)) continue;
    const CellRangeAddress r = Reference<css::sheet::XCellRangeAddressable>(range, UNO_QUERY_THROW)->getRangeAddress();
    for (sal_Int32 row = r.StartRow; row <= r.EndRow; ++row) {
      for (sal_Int32 c = r.StartColumn; c <= r.EndColumn; ++c) {
        text[static_cast<size_t>((row - a.StartRow) * width + (c - a.StartColumn))] = true;
      }
    }
  }
  return text;
}

}  // namespace

std::vector<host::Value> CalcWorksheet::GetValues(std::string_view address) {
  return Calling("Value", address, [&] {
    const CellRangeAddress a = BlockAt(address, "Value");
    const Reference<css::table::XCellRange> cells =
        sheet_->getCellRangeByPosition(a.StartColumn, a.StartRow, a.EndColumn, a.EndRow);
    const Sequence<Sequence<Any>> data = Reference<css::sheet::XCellRangeData>(cells, UNO_QUERY_THROW)->getDataArray();
    const int32_t width = a.EndColumn - a.StartColumn + 1;
    std::vector<host::Value> values;
    values.reserve(static_cast<size_t>(width) * static_cast<size_t>(data.getLength()));
    for (const Sequence<Any>& row : data) {
      for (const Any& cell : row) values.push_back(ValueOfAny(cell));
    }
    // The array gives "" for an empty cell and no error values: Calc's queries tell them.
    const Reference<css::sheet::XCellRangesQuery> query(cells, UNO_QUERY_THROW);
    for (auto [c, r] : CellsOf(query->queryEmptyCells(), a)) values[static_cast<size_t>(r * width + c)] = host::Value();
    for (auto [c, r] : CellsOf(query->queryFormulaCells(css::sheet::FormulaResult::ERROR), a)) {
      const Reference<css::table::XCell> cell = cells->getCellByPosition(c, r);
      if (const std::optional<host::CellError> error = ErrorOfCode(cell->getError())) {
        values[static_cast<size_t>(r * width + c)] = host::Value(*error);
      }
    }
    return values;
  });
}

void CalcWorksheet::SetValues(std::string_view address, std::span<const host::Value> values) {
  Calling("Value", address, [&] {
    const CellRangeAddress a = BlockAt(address, "Value");
    const int32_t width = a.EndColumn - a.StartColumn + 1, height = a.EndRow - a.StartRow + 1;
    if (static_cast<int64_t>(values.size()) != static_cast<int64_t>(width) * height) {
      throw host::HostError("Value", std::string(address),
                            {base::N_("%1$s values for a block of %2$s cells"),
                             {values.size(), static_cast<int64_t>(width) * height}});
    }
    const Reference<css::table::XCellRange> cells =
        sheet_->getCellRangeByPosition(a.StartColumn, a.StartRow, a.EndColumn, a.EndRow);
    if (HoldsNotes(cells)) {
      // Each cell on its own, so that the notes stay.
      host::Worksheet::SetValues(address, values);
      return;
    }
    const std::vector<bool> text_formatted = TextFormats(cells, a, document_);
    Sequence<Sequence<Any>> data(height);
    std::vector<size_t> own;       // cells written as typed input of their own
    std::vector<size_t> formulas;  // formula cells
    for (int32_t r = 0; r < height; ++r) {
      Sequence<Any> row(width);
      Any* out = row.getArray();
      for (int32_t c = 0; c < width; ++c) {
        const size_t k = static_cast<size_t>(r * width + c);
        const host::Value& v = values[k];
        out[c] <<= rtl::OUString();
        switch (v.kind()) {
          case host::ValueKind::Empty:
            break;
          case host::ValueKind::Number:
            out[c] <<= v.Number();
            break;
          case host::ValueKind::Logical:
            // Calc's input reading of TRUE and FALSE.
            out[c] <<= v.Logical() ? 1.0 : 0.0;
            break;
          case host::ValueKind::Error:
            own.push_back(k);
            break;
          case host::ValueKind::Text: {
            const rtl::OUString text = Ou(v.Text());
            if (text_formatted[k]) {
              out[c] <<= text;
            } else if (IsFormulaText(v)) {
              formulas.push_back(k);
            } else if (!v.Text().empty() && v.Text()[0] == '\'') {
              own.push_back(k);  // Calc's input takes the apostrophe away
            } else if (v.Text().empty() || v.Text()[0] == '=') {
              out[c] <<= text;
            } else if (const std::optional<double> number = document_.PlainNumberOf(text)) {
              out[c] <<= *number;
            } else {
              out[c] <<= text;
            }
            break;
          }
        }
      }
      data.getArray()[r] = row;
    }
    if (formulas.size() == values.size()) {
      // A block of formulas, each cell its own as written: one call in Calc's grammar.
      Sequence<Sequence<rtl::OUString>> texts(height);
      for (int32_t r = 0; r < height; ++r) {
        Sequence<rtl::OUString> row(width);
        for (int32_t c = 0; c < width; ++c) {
          const CellAddress at{a.Sheet, a.StartColumn + c, a.StartRow + r};
          const std::string& formula = values[static_cast<size_t>(r * width + c)].Text();
          row.getArray()[c] = document_.grammar().PrintForCalc(document_.grammar().Parse(formula, at), at);
        }
        texts.getArray()[r] = row;
      }
      document_.WriteBlock([&] {
        Reference<css::sheet::XCellRangeFormula>(cells, UNO_QUERY_THROW)->setFormulaArray(texts);
      });
      return;
    }
    document_.WriteBlock([&] {
      Reference<css::sheet::XCellRangeData>(cells, UNO_QUERY_THROW)->setDataArray(data);
    });
    own.insert(own.end(), formulas.begin(), formulas.end());
    std::sort(own.begin(), own.end());
    for (const size_t k : own) {
      const int32_t r = static_cast<int32_t>(k) / width, c = static_cast<int32_t>(k) % width;
      const CellAddress at{a.Sheet, a.StartColumn + c, a.StartRow + r};
      WriteTypedInput(document_, cells->getCellByPosition(c, r), at, values[k]);
    }
  });
}

void CalcWorksheet::CopyValues(std::string_view from_column, std::span<const int32_t> from_rows,
                               std::string_view to_column, int32_t first_to_row) {
  if (from_rows.empty()) return;
  std::vector<host::Value> sources;
  sources.reserve(from_rows.size());
  for (const int32_t row : from_rows) sources.push_back(GetValueAt(from_column, row));
  const std::string target = host::CellAddress(to_column, first_to_row) + ":" +
                             host::CellAddress(to_column, first_to_row + static_cast<int32_t>(from_rows.size()) - 1);
  Calling("Value", target, [&] {
    const CellRangeAddress a = BlockAt(target, "Value");
    const Reference<css::table::XCellRange> cells =
        sheet_->getCellRangeByPosition(a.StartColumn, a.StartRow, a.EndColumn, a.EndRow);
    if (HoldsNotes(cells)) {
      host::Worksheet::CopyValues(from_column, from_rows, to_column, first_to_row);
      return;
    }
    // The values as they are: a text stays a text, the empty text and an empty cell empty the
    // cell; an error value is the result of a formula of its own.
    Sequence<Sequence<Any>> data(static_cast<sal_Int32>(sources.size()));
    std::vector<size_t> errors;
    for (size_t i = 0; i < sources.size(); ++i) {
      Any cell;
      switch (sources[i].kind()) {
        case host::ValueKind::Empty: cell <<= rtl::OUString(); break;
        case host::ValueKind::Number: cell <<= sources[i].Number(); break;
        case host::ValueKind::Text: cell <<= Ou(sources[i].Text()); break;
        case host::ValueKind::Logical: cell <<= sources[i].Logical() ? 1.0 : 0.0; break;
        case host::ValueKind::Error:
          cell <<= rtl::OUString();
          errors.push_back(i);
          break;
      }
      data.getArray()[static_cast<sal_Int32>(i)] = Sequence<Any>(&cell, 1);
    }
    document_.WriteBlock([&] {
      Reference<css::sheet::XCellRangeData>(cells, UNO_QUERY_THROW)->setDataArray(data);
    });
    for (const size_t i : errors) {
      const CellAddress at{a.Sheet, a.StartColumn, a.StartRow + static_cast<int32_t>(i)};
      WriteTypedInput(document_, cells->getCellByPosition(0, static_cast<sal_Int32>(i)), at, sources[i]);
    }
  });
}

void CalcWorksheet::InsertRows(std::span<const int32_t> rows) {
  const Reference<css::sheet::XCellRangeMovement> movement(sheet_, UNO_QUERY_THROW);
  for (const int32_t row : rows) {
    const std::string address = std::to_string(row) + ":" + std::to_string(row);
    const CellRangeAddress a = Calling("Insert", address, [&] { return BlockAt(address, "Insert"); });
    // The selection is on each row in turn, so that a failure leaves it on the row that failed.
    if (document_.view().is()) document_.Select(sheet_, a);
    Calling("Insert", address, [&] {
      document_.BeginChange();
      movement->insertCells(a, css::sheet::CellInsertMode_ROWS);
    });
  }
}

host::Worksheet& CalcApplication::ActiveSheet() {
  return Calling("ActiveSheet", "", [&]() -> host::Worksheet& {
    if (!document_.view().is()) throw host::HostError("ActiveSheet", "", base::N_("the document has no spreadsheet view"));
    Reference<css::sheet::XSpreadsheet> sheet = document_.view()->getActiveSheet();
    if (!sheet.is()) throw host::HostError("ActiveSheet", "", base::N_("no sheet is active"));
    sheets_.push_back(std::make_unique<CalcWorksheet>(document_, std::move(sheet)));
    return *sheets_.back();
  });
}

void CalcApplication::SetScreenUpdating(bool on) {
  if (!on) document_.BeginChange();
  screen_updating_ = on;
}

std::unique_ptr<host::Range> CalcApplication::Selection() {
  if (const auto selected = document_.Selected()) {
    return std::make_unique<CalcRange>(document_, selected->first, selected->second);
  }
  return Calling("Selection", "", [&]() -> std::unique_ptr<host::Range> {
    const Reference<css::view::XSelectionSupplier> view(document_.view(), UNO_QUERY);
    if (!view.is()) throw host::HostError("Selection", "", base::N_("the document has no spreadsheet view"));
    const Reference<css::sheet::XCellRangeAddressable> selected(view->getSelection(), UNO_QUERY);
    if (!selected.is()) throw host::HostError("Selection", "", base::N_("the selection is no block of cells"));
    const CellRangeAddress a = selected->getRangeAddress();
    Reference<css::sheet::XSpreadsheet> sheet = document_.view()->getActiveSheet();
    return std::make_unique<CalcRange>(document_, std::move(sheet), a);
  });
}

host::Calculation CalcApplication::GetCalculation() const {
  return Calling("Calculation", "", [&] {
    const Reference<css::sheet::XCalculatable> calculation(document_.model(), UNO_QUERY_THROW);
    return calculation->isAutomaticCalculationEnabled() ? host::Calculation::Automatic : host::Calculation::Manual;
  });
}

void CalcApplication::SetCalculation(host::Calculation mode) {
  Calling("Calculation", "", [&] {
    switch (mode) {
      case host::Calculation::Automatic:
      case host::Calculation::SemiAutomatic:
        document_.SetAutomaticCalculation(true);
        return;
      case host::Calculation::Manual:
        document_.SetAutomaticCalculation(false);
        return;
    }
  });
}

std::unique_ptr<host::Range> CalcApplication::Caller() {
  throw host::HostError("Caller", "", base::N_("Calc tells a command no calling cell"));
}

}  // namespace lumbrel::libreoffice
