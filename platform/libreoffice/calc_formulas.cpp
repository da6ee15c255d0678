#include "platform/libreoffice/calc_formulas.h"

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/sheet/AddressConvention.hpp>
#include <com/sun/star/sheet/FormulaLanguage.hpp>
#include <com/sun/star/sheet/FormulaMapGroup.hpp>
#include <com/sun/star/sheet/FormulaOpCodeMapEntry.hpp>
#include <com/sun/star/sheet/XFormulaOpCodeMapper.hpp>

#include "host/host_error.h"
#include "platform/libreoffice/uno_text.h"

namespace lumbrel::libreoffice {

namespace css = com::sun::star;
using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;

namespace {

// A parser of `document` with the names, separators and operators of `language` and its
// references in `convention`.
Reference<css::sheet::XFormulaParser> ParserOf(const Reference<css::lang::XMultiServiceFactory>& document,
                                               sal_Int32 language, sal_Int16 convention) {
  const Reference<css::sheet::XFormulaParser> parser(document->createInstance("com.sun.star.sheet.FormulaParser"),
                                                     UNO_QUERY);
  const Reference<css::sheet::XFormulaOpCodeMapper> mapper(
      document->createInstance("com.sun.star.sheet.FormulaOpCodeMapper"), UNO_QUERY);
  const Reference<css::beans::XPropertySet> properties(parser, UNO_QUERY);
  if (!parser.is() || !mapper.is() || !properties.is()) {
    throw host::HostError("Formula", "", base::N_("the document has no formula parser"));
  }
  const Sequence<css::sheet::FormulaOpCodeMapEntry> map =
      mapper->getAvailableMappings(language, css::sheet::FormulaMapGroup::ALL_EXCEPT_SPECIAL);
  properties->setPropertyValue("OpCodeMap", Any(map));
  properties->setPropertyValue("FormulaConvention", Any(convention));
  properties->setPropertyValue("CompileEnglish", Any(true));
  return parser;
}

}  // namespace

FormulaGrammar::FormulaGrammar(const Reference<css::lang::XMultiServiceFactory>& document) {
  try {
    if (!document.is()) throw host::HostError("Formula", "", base::N_("there is no document"));
    parser_ = ParserOf(document, css::sheet::FormulaLanguage::OOXML, css::sheet::AddressConvention::XL_OOX);
    calc_parser_ = ParserOf(document, css::sheet::FormulaLanguage::API, css::sheet::AddressConvention::OOO);
  } catch (const css::uno::Exception& e) {
    throw host::HostError("Formula", "", {base::N_("Calc's formula parser cannot be set up: %1$s"), {MessageOf(e)}});
  }
}

Sequence<css::sheet::FormulaToken> FormulaGrammar::Parse(std::string_view formula, const css::table::CellAddress& at) const {
  try {
    return parser_->parseFormula(Ou(formula), at);
  } catch (const css::uno::Exception& e) {
    throw host::HostError("Formula", "", {base::N_("Calc cannot read the formula %1$s: %2$s"), {formula, MessageOf(e)}});
  }
}

std::string FormulaGrammar::Print(const Sequence<css::sheet::FormulaToken>& tokens, const css::table::CellAddress& at) const {
  try {
    std::string formula = "=";
    formula += Utf8(parser_->printFormula(tokens, at));
    return formula;
  } catch (const css::uno::Exception& e) {
    throw host::HostError("Formula", "", {base::N_("Calc cannot write the formula out: %1$s"), {MessageOf(e)}});
  }
}

rtl::OUString FormulaGrammar::PrintForCalc(const Sequence<css::sheet::FormulaToken>& tokens,
                                           const css::table::CellAddress& at) const {
  try {
    return "=" + calc_parser_->printFormula(tokens, at);
  } catch (const css::uno::Exception& e) {
    throw host::HostError("Formula", "", {base::N_("Calc cannot write the formula out: %1$s"), {MessageOf(e)}});
  }
}

}  // namespace lumbrel::libreoffice
