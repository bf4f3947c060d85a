/*
 * Fills the salary and allowance columns of one employee's line, then cuts them to whole
 * thousands. payrollType leaves its factors in the TNM buffer, where amounts reads them through
 * monthlySalary, so it has to run first. thousands rewrites the same five columns in place and so
 * comes after whatever needs the full amounts.
 */
#include <cmath>

#include "generate/columns.h"
#include "generate/number_text.h"
#include "generate/text.h"
#include "suite/helpers.h"

namespace dorka::columns {

using namespace dorka::suite;

namespace {

// Amounts live in their 10-character columns between the steps: every step reads back the
// stored (possibly shortened) text, never the full-precision value.
void storeAmount(FixedText& column, double value) {
  column.store(numberText(value));
}
double amountAsDouble(const FixedText& column) {
  return readDouble(column.text());
}
Decimal amountAsDecimal(const FixedText& column) {
  return readNumber(column.text());
}

// Each call overwrites the ASE buffer. A failed fetch clears it again, so the result is then a
// cleared record's VALOR.
double associationAmount(Suite& suite, const FixedText& association, const FixedText& conceptCode) {
  ASE.clear();
  ASE.EMPLEADO = text::terminatedView(EMP.EMPLEADO, ASERecord::EMPLEADO_CAPACITY);
  ASE.ASOCIACION = text::terminatedView(association.text(), ASERecord::ASOCIACION_CAPACITY);
  ASE.CONCEPTO = text::terminatedView(conceptCode.text(), ASERecord::CONCEPTO_CAPACITY);
  if (suite.ACCESS().ASE.FetchByKey(Key::ASELLAVE) != 0) ASE.clear();
  return ASE.VALOR;
}

// SALARIO 2400000 with dividing factors 30 and 8 and a multiplier of 240 gives 10000, then
// 2400000.
double monthlySalary() {
  const double p = TNM.FACTOR_DIV1 * TNM.FACTOR_DIV2;
  if (p == 0) return 0;  // payroll type not found, or a dividing factor of 0
  const double q = HSL.SALARIO / p;
  return q * TNM.FACTOR_MULT;
}

}  // namespace

// A failed fetch clears the buffer, so monthlySalary cannot pick up the factors of the previous
// employee's type.
void payrollType(Loc&, Txn&, Suite& suite) {
  if (text::equal(TNM.CODIGO, EMP.TIPO_NOMINA)) return;  // the buffer's own code is the cache
  TNM.clear();
  TNM.CODIGO = text::terminatedView(EMP.TIPO_NOMINA, TNMRecord::CODIGO_CAPACITY);
  if (suite.ACCESS().TNM.FetchByKey(Key::TNMLLAVE) != 0) TNM.clear();
}

void amounts(Loc& loc, Txn& txn, Suite& suite) {
  txn.IDFSLRITG.store("");

  HSL.clear();
  const std::uint8_t history = O_CNSHSL(suite);
  loc.CTLPRC.salaryHistoryResult = history;
  if (history != 0) HSL.clear();

  storeAmount(txn.SLRMESACT, monthlySalary());

  if (text::equal(EMP.TIPO_SALARIO, VSY.TIPO_INTEGRAL)) {
    const double v = amountAsDouble(txn.SLRMESACT);
    // A PCT_INTEGRAL of 30 makes f 1.3: a stored 1000000 becomes 1300000.
    double f = VSY.PCT_INTEGRAL / 100;
    f = f + 1;
    storeAmount(txn.SLRMESACT, f * v);
    txn.IDFSLRITG.store("I");
  }

  storeAmount(txn.VLRASCLEA, associationAmount(suite, loc.ASCLEA, loc.CPTLEA));

  // Runs after the uplift, so the total includes it.
  txn.VLRSLRTTL.store(numberText(amountAsDecimal(txn.VLRASCLEA) + amountAsDecimal(txn.SLRMESACT)));

  storeAmount(txn.VLRASCCMP, associationAmount(suite, loc.ASCCMPNMN, loc.CPTCMPNMN));
  storeAmount(txn.VLRASCCMP, amountAsDouble(txn.VLRASCCMP) +
                                 associationAmount(suite, loc.ASCCMPOBR, loc.CPTCMPOBR));

  double vehicle = associationAmount(suite, loc.ASCVEH, loc.CPTVEH);
  // Only the vehicle amount is rescaled, 140 becoming 10 and then 300; the motorcycle amount is
  // added as it stands.
  vehicle = vehicle / 14;
  vehicle = vehicle * 30;
  storeAmount(txn.VLRASCVEH, vehicle);
  storeAmount(txn.VLRASCVEH,
              amountAsDouble(txn.VLRASCVEH) + associationAmount(suite, loc.ASCMOT, loc.CPTMOT));
}

void thousands(Loc&, Txn& txn, Suite&) {
  static const Decimal kThousand(1000);
  for (FixedText* column :
       {&txn.SLRMESACT, &txn.VLRASCLEA, &txn.VLRSLRTTL, &txn.VLRASCCMP, &txn.VLRASCVEH}) {
    // The fraction is dropped, each column on its own: 1600 and 1600 become 1 and 1, while their
    // total 3200 becomes 3.
    column->store(
        wholeNumberText(*Decimal::wholePartOfQuotient(amountAsDecimal(*column), kThousand)));
  }
}

}  // namespace dorka::columns
