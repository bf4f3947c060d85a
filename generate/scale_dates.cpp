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
  EMV.EMPLEADO = text::terminated(EMP.EMPLEADO, capacity::CODE20);
  EMV.VARIABLE = text::terminated(variable.text(), capacity::CODE20);
  if (suite.ACCESS().EMV.FetchByKey(Key::EMVLLAVE) != 0) EMV.clear();
  return EMV.VALOR;
}

// Band limit in whole thousands: floating point, truncated toward zero.
std::string thousandsOf(double amount) {
  thread_local Memo<std::uint64_t, std::string> texts;
  return texts.get(bitsOf(amount), [&] {
    const double t = std::trunc(amount / 1000);
    return numberText(std::isfinite(t) ? t : 0.0);
  });
}

// Years and months between a date and the cut-off date, both days counted, by the exact
// quotient of the day count and 365.25.
void yearsAndMonths(std::int32_t cutoff, std::int32_t from, Loc& loc, FixedText& column) {
  static const Decimal kDaysPerYear = Decimal::parse("365.25");
  // 32-bit whole-number arithmetic, wrapping as a 32-bit store would, without overflow.
  const auto days = static_cast<std::int32_t>(
      static_cast<std::uint32_t>(static_cast<std::int64_t>(cutoff) - from + 1));
  struct Span {
    std::int32_t years, months;
    std::string text;
  };
  thread_local Memo<std::int32_t, Span> spans;
  const Span& span = spans.get(days, [&] {
    const Decimal q = *Decimal::divide(Decimal(days), kDaysPerYear);
    const Decimal years = q.truncated();
    Span s{years.toInt32(), ((q - years) * Decimal(12)).toInt32(), {}};
    s.text = format(NumericPicture::N02, s.years) + format(NumericPicture::N02, s.months);
    return s;
  });
  loc.CTLPRC.years = span.years;
  loc.CTLPRC.months = span.months;
  column.store(span.text);
}

}  // namespace

void scale(Loc& loc, Txn& txn, Suite& suite) {
  txn.CDGESCNIV.store(employeeVariable(suite, loc.CDGVEP));
  txn.GAI.store(employeeVariable(suite, loc.CDGGAI));

  TIM.clear();
  TIM.TABLA = text::terminated(loc.TBLNIV.text(), capacity::CODE2);
  TIM.NIVEL = readDouble(txn.CDGESCNIV.text());  // the level as the 12-character column holds it
  if (suite.ACCESS().TIM.FetchByKey(Key::TIMLLAVE) != 0) TIM.clear();

  txn.PRCESCNIV.store(wholeNumberText(0));
  if (TIM.MAXIMO > 0) {
    const double v = readDouble(txn.SLRMESACT.text());
    double p = v / TIM.MAXIMO;
    p = p * 100;
    if (!std::isfinite(p)) p = 0;
    thread_local Memo<std::uint64_t, std::string> percentages;
    txn.PRCESCNIV.store(percentages.get(
        bitsOf(p), [&] { return format(NumericPicture::N_6_2, Decimal::fromDouble(p)); }));
  }
}

void datesAndService(Loc& loc, Txn& txn) {
  txn.VLRMINESC.store(thousandsOf(TIM.MINIMO));
  txn.VLRMAXESC.store(thousandsOf(TIM.MAXIMO));
  txn.FCHNAC.store(format(DatePicture::D12, EMP.F_NACIMIENTO));
  txn.FCHING.store(format(DatePicture::D12, EMP.F_INGRESO));
  yearsAndMonths(loc.FCHCRT, EMP.F_NACIMIENTO, loc, txn.EDAEMP);
  yearsAndMonths(loc.FCHCRT, EMP.F_INGRESO, loc, txn.SRVEMP);
}

}  // namespace dorka::columns
