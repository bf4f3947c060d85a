#include <cmath>

#include "generate/columns.h"
#include "generate/number_text.h"
#include "generate/picture.h"
#include "generate/text.h"

namespace dorka::columns {

using namespace dorka::suite;

namespace {

std::string employeeVariable(Suite& suite, const FixedText& variable) {
  EMV.clear();
  EMV.EMPLEADO = text::terminatedView(EMP.EMPLEADO, EMVRecord::EMPLEADO_CAPACITY);
  EMV.VARIABLE = text::terminatedView(variable.text(), EMVRecord::VARIABLE_CAPACITY);
  if (suite.ACCESS().EMV.FetchByKey(Key::EMVLLAVE) != 0) EMV.clear();
  return EMV.VALOR;
}

// Band limit in whole thousands: floating point, truncated toward zero.
std::string thousandsOf(double amount) {
  const double t = std::trunc(amount / 1000);
  return numberText(std::isfinite(t) ? t : 0.0);
}

struct Span {
  std::int32_t years, months;
};

// By the Decimal rule: the quotient of the day count and 365.25, its whole part, and 12 times
// the rest, truncated (12 times the quotient, truncated, less 12 times the years).
Span span(std::int32_t days) {
  static const Decimal kDaysPerYear = Decimal::parse("365.25");
  const Decimal dayCount(days);
  // A day count of 32 bits gives fewer than 2^31 / 365.25 * 12 twelfths: both fit in 32 bits.
  const auto years =
      Decimal::wholePartOfQuotient(dayCount, kDaysPerYear)->convert_to<std::int32_t>();
  const auto twelfths =
      Decimal::wholePartOfQuotient(dayCount, kDaysPerYear, 12)->convert_to<std::int32_t>();
  return {years, twelfths - 12 * years};
}

// Years and months between a date and the cut-off date, both days counted, by the exact
// quotient of the day count and 365.25.
void yearsAndMonths(std::int32_t cutoff, std::int32_t from, Loc& loc, FixedText& column) {
  // 32-bit whole-number arithmetic, wrapping as a 32-bit store would, without overflow.
  const auto days = static_cast<std::int32_t>(
      static_cast<std::uint32_t>(static_cast<std::int64_t>(cutoff) - from + 1));
  const Span s = span(days);
  loc.CTLPRC.years = s.years;
  loc.CTLPRC.months = s.months;
  column.store(format(NumericPicture::N02, s.years) + format(NumericPicture::N02, s.months));
}

}  // namespace

void scale(Loc& loc, Txn& txn, Suite& suite) {
  txn.CDGESCNIV.store(employeeVariable(suite, loc.CDGVEP));
  txn.GAI.store(employeeVariable(suite, loc.CDGGAI));

  TIM.clear();
  TIM.TABLA = text::terminatedView(loc.TBLNIV.text(), TIMRecord::TABLA_CAPACITY);
  TIM.NIVEL = readDouble(txn.CDGESCNIV.text());  // the level as the 12-character column holds it
  if (suite.ACCESS().TIM.FetchByKey(Key::TIMLLAVE) != 0) TIM.clear();

  txn.PRCESCNIV.store(wholeNumberText(0));
  if (TIM.MAXIMO > 0) {
    const double v = readDouble(txn.SLRMESACT.text());
    double p = v / TIM.MAXIMO;
    p = p * 100;
    if (!std::isfinite(p)) p = 0;
    txn.PRCESCNIV.store(format(NumericPicture::N_6_2, Decimal::fromDoubleRounded(p, 2)));
  }
}

void datesAndService(Loc& loc, Txn& txn, Suite&) {
  txn.VLRMINESC.store(thousandsOf(TIM.MINIMO));
  txn.VLRMAXESC.store(thousandsOf(TIM.MAXIMO));
  txn.FCHNAC.store(format(DatePicture::D12, EMP.F_NACIMIENTO));
  txn.FCHING.store(format(DatePicture::D12, EMP.F_INGRESO));
  yearsAndMonths(loc.FCHCRT, EMP.F_NACIMIENTO, loc, txn.EDAEMP);
  yearsAndMonths(loc.FCHCRT, EMP.F_INGRESO, loc, txn.SRVEMP);
}

}  // namespace dorka::columns
