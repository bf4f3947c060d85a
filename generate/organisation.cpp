/*
 * Looks up the records that the current employee's codes point to and copies their descriptions,
 * with some of the employee's own fields, into the columns of txn. organisationCodes fills the
 * shared ARE, CCO, OFI, RSI and CTB buffers and organisation only reads them, so the look-ups have
 * to come first. A look-up that fails leaves its buffer cleared, which gives blank columns instead
 * of another employee's data.
 */
#include <string>

#include "generate/columns.h"
#include "generate/number_text.h"
#include "generate/picture.h"
#include "generate/text.h"
#include "suite/day_number.h"

namespace dorka::columns {

using namespace dorka::suite;

// Fetches on each call, neither consulting nor updating the txn.CDGRSI cache that
// organisationCodes uses for the same buffer.
void unionRelationFetch(Loc&, Txn&, Suite& suite) {
  RSI.clear();
  RSI.CODIGO = text::terminatedView(EMP.Rel_Sindical, RSIRecord::CODIGO_CAPACITY);
  if (suite.ACCESS().RSI.FetchByKey(Key::RSILLAVE) != 0) RSI.clear();
}

namespace {

// A description look-up skipped while the employee's code equals the cache. The key value is
// the employee's code, or for the area the cache itself (4 characters, trailing blanks and
// all: the fetch ignores them).
enum class KeyFrom { Code, Cache };

// A hit leaves the buffer as the last fetch left it. The cache is set even when the fetch fails,
// so an unknown code is not searched again while it repeats.
template <class Record>
void cachedLookup(std::string_view code, FixedText& cache, Record& buffer, std::string& keyColumn,
                  int keyCapacity, KeyFrom keyFrom, AccessBase& access, Key key) {
  if (text::equal(code, cache.text())) return;
  buffer.clear();
  // Stored before the key is built, because KeyFrom::Cache reads the key back from here.
  cache.store(code);
  keyColumn = text::terminatedView(
      keyFrom == KeyFrom::Cache ? std::string_view(cache.text()) : code, keyCapacity);
  if (access.FetchByKey(key) != 0) buffer.clear();
}

// Year, then the month in two digits: a day in March 2021 gives "202103".
std::string lastRaise(std::int32_t dayNumber) {
  if (dayNumber <= 0) return {};  // no date of last raise: blank
  const CivilDate date = civilFromDayNumber(dayNumber);
  return wholeNumberText(date.year) + format(NumericPicture::N02, date.month);
}

}  // namespace

void organisationCodes(Loc& loc, Txn& txn, Suite& suite) {
  auto& access = suite.ACCESS();
  cachedLookup(EMP.AREA, loc.CDGAREANT, ARE, ARE.CODIGO, ARERecord::CODIGO_CAPACITY, KeyFrom::Cache,
               access.ARE, Key::ARELLAVE);
  cachedLookup(EMP.CCOSTO, txn.CDGCCO, CCO, CCO.CODIGO, CCORecord::CODIGO_CAPACITY, KeyFrom::Code,
               access.CCO, Key::CCOLLAVE);
  cachedLookup(EMP.OFICIO, txn.CDGOFC, OFI, OFI.CODIGO, OFIRecord::CODIGO_CAPACITY, KeyFrom::Code,
               access.OFI, Key::OFILLAVE);
  cachedLookup(EMP.Rel_Sindical, txn.CDGRSI, RSI, RSI.CODIGO, RSIRecord::CODIGO_CAPACITY,
               KeyFrom::Code, access.RSI, Key::RSILLAVE);
  cachedLookup(EMP.TIPO_CONTRATO, txn.CDGCTR, CTB, CTB.CODIGO, CTBRecord::CODIGO_CAPACITY,
               KeyFrom::Code, access.CTB, Key::CTBLLAVE);
}

void organisation(Loc& loc, Txn& txn, Suite&) {
  txn.DSCARE.store(ARE.DESCRIPCION);
  txn.DSCCCO.store(CCO.DESCRIPCION);
  txn.PEP.store(CCO.PEP);
  txn.DSCOFC.store(OFI.DESCRIPCION);
  // Right-aligned in 12 places without commas: "12345678" gets four blanks in front, and a number
  // of 13 digits becomes twelve '#'.
  txn.CDLEMP.store(format(NumericPicture::N_12, readNumber(EMP.CEDULA)));
  txn.DSCLUGTRB.store(loc.DSCLUGTRB.text());
  txn.DSCRSI.store(RSI.DESCRIPCION);
  txn.DSCCTR.store(CTB.DESCRIPCION);
  txn.FCHULTAUM.store(lastRaise(EMP.F_ULT_AUMENTO));
}

}  // namespace dorka::columns
