#include "generate/columns.h"
#include "generate/number_text.h"
#include "generate/picture.h"
#include "generate/text.h"

namespace dorka::columns {

using namespace dorka::suite;

namespace {

// The quotient of the sequence number and the total (by the Decimal rule) in percent, low 16 bits.
std::uint16_t progress(std::uint16_t sequence, std::uint16_t total) {
  if (total == 0) return 0;
  const auto percent = *Decimal::wholePartOfQuotient(Decimal(sequence), Decimal(total), 100);
  return low16(percent.convert_to<std::int64_t>());  // at most 65535 * 100
}

}  // namespace

void sequenceAndName(Loc& loc, Txn& txn, Suite&) {
  loc.REGTTL = progress(loc.NROCNS, loc.TTLEMP);
  std::string name(text::trimRight(EMP.APELLIDO));
  name += ' ';
  name += EMP.NOMBRE;
  txn.NMBEMP.store(name);
  txn.NROCNS.store(format(NumericPicture::N6, loc.NROCNS));
  ++loc.NROCNS;  // 16 bits: 65535 wraps to 0
}

}  // namespace dorka::columns
