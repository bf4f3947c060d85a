/*
 * Keeps the output record as fixed-width text columns and describes its line once, in a table from
 * which the layout is built. Clearing the record, joining its line and writing the header labels
 * walk that layout, so they agree on which columns exist and in what order. Each column also
 * remembers whether its text is printable ASCII, which lets encodeRecord copy its bytes without
 * converting them.
 */
#include "generate/txn.h"

#include <cstring>
#include <functional>

#include "generate/text.h"

namespace dorka {

FixedText::FixedText(std::size_t width) : width_(width), text_(width, ' ') {}

void FixedText::store(std::string_view value) {
  // In place: the column keeps its storage from one employee to the next.
  // Printable ASCII, nearly every value, is one byte a character: what the width keeps of it
  // is tested once, for the line's encoding too.
  const std::string_view kept = value.substr(0, width_);
  printableAscii_ = text::isPrintableAscii(kept);
  // The slow path gets the whole value, because `kept` is cut by bytes and may hold too few
  // characters: at width 3, "ñandu" gives a `kept` of "ña", while prefix takes "ñan", 4 bytes and
  // 3 characters.
  const text::CharacterSpan taken =
      printableAscii_ ? text::CharacterSpan{kept.size(), kept.size()} : text::prefix(value, width_);
  // std::less_equal orders pointers into unrelated storage too, where the built-in <= gives no
  // specified result.
  const std::less_equal<const char*> notAfter;
  if (notAfter(text_.data(), value.data()) && notAfter(value.data(), text_.data() + text_.size())) {
    // The column's own text (or part of it): copied first, since the storage is rewritten.
    const std::string own(value.substr(0, taken.bytes));
    text_.assign(own).append(width_ - taken.characters, ' ');
    return;
  }
  // The byte size varies with the text while the character count stays at the width: "Peña" at
  // width 10 is 5 bytes and 4 characters, so 6 blanks follow and the column holds 11 bytes.
  const std::size_t bytes = taken.bytes + (width_ - taken.characters);
  // The resize may move the storage, and memcpy needs separate ranges; both are fine only because
  // a value inside the column has returned above.
  if (text_.size() != bytes) text_.resize(bytes);
  std::memcpy(text_.data(), value.data(), taken.bytes);
  std::memset(text_.data() + taken.bytes, ' ', width_ - taken.characters);
}

void FixedText::clear() {
  text_.assign(width_, ' ');
  // Blanks are printable ASCII, so a false left by the previous value must not stay.
  printableAscii_ = true;
}

namespace {

struct ColumnEntry {
  const char* name;
  FixedText Txn::*member;
  bool separator;
  // Null leaves the column blank in the header line.
  const char* label;
};

// clang-format off
#define DORKA_DATA(column, label) ColumnEntry{#column, &Txn::column, false, label}
#define DORKA_SEPARATOR(column) ColumnEntry{#column, &Txn::column, true, nullptr}
// clang-format on

// The record's columns in line order; their widths are those of the members of Txn.
constexpr std::array<ColumnEntry, kTxnColumns> kColumns = {
    DORKA_DATA(NROCNS, "Secuencia "),
    DORKA_SEPARATOR(X01),
    DORKA_DATA(DSCARE, "Area      "),
    DORKA_SEPARATOR(X02),
    DORKA_DATA(CDGCCO, "C.Costo   "),
    DORKA_SEPARATOR(X03),
    DORKA_DATA(DSCCCO, "Desc. C.Costo"),
    DORKA_SEPARATOR(X04),
    DORKA_DATA(CDGOFC, "Oficio    "),
    DORKA_SEPARATOR(X05),
    DORKA_DATA(DSCOFC, "Desc. Oficio"),
    DORKA_SEPARATOR(X06),
    DORKA_DATA(NMBEMP, "Apellidos y Nombre"),
    DORKA_SEPARATOR(X07),
    DORKA_DATA(CDLEMP, "Cedula    "),
    DORKA_SEPARATOR(X08),
    DORKA_DATA(DSCLUGTRB, "Lugar Trabajo"),
    DORKA_SEPARATOR(X09),
    DORKA_DATA(CDGRSI, "R.Sin     "),
    DORKA_SEPARATOR(X10),
    DORKA_DATA(DSCRSI, "Desc. Rel.Sindical"),
    DORKA_SEPARATOR(X11),
    DORKA_DATA(CDGCTR, "CTR       "),
    DORKA_SEPARATOR(X12),
    DORKA_DATA(DSCCTR, "Desc. Cont.Trabajo"),
    DORKA_SEPARATOR(X13),
    DORKA_DATA(VLREVA, "Evaluacion"),
    DORKA_SEPARATOR(X14),
    DORKA_DATA(FCHULTAUM, "F.Aumento "),
    DORKA_SEPARATOR(X15),
    DORKA_DATA(SLRMESACT, "Salario Mes"),
    DORKA_SEPARATOR(X16),
    DORKA_DATA(VLRASCLEA, "Leasing   "),
    DORKA_SEPARATOR(X17),
    DORKA_DATA(VLRSLRTTL, "Total     "),
    DORKA_SEPARATOR(X18),
    DORKA_DATA(IDFSLRITG, "Integral  "),
    DORKA_SEPARATOR(X19),
    DORKA_DATA(VLRASCCMP, "Prima Campo"),
    DORKA_SEPARATOR(X20),
    DORKA_DATA(VLRASCVEH, "Vehiculo  "),
    DORKA_SEPARATOR(X21),
    DORKA_DATA(CDGESCNIV, "Escala    "),
    DORKA_SEPARATOR(X22),
    DORKA_DATA(PRCESCNIV, nullptr),
    DORKA_SEPARATOR(X23),
    DORKA_DATA(VLRMINESC, "Min.Escala"),
    DORKA_SEPARATOR(X24),
    DORKA_DATA(VLRMAXESC, "Max.Escala"),
    DORKA_SEPARATOR(X25),
    DORKA_DATA(GAI, "HAY"),
    DORKA_SEPARATOR(X25A),
    DORKA_DATA(FCHNAC, "F.Nacimiento"),
    DORKA_SEPARATOR(X26),
    DORKA_DATA(FCHING, "F.Ingreso"),
    DORKA_SEPARATOR(X27),
    DORKA_DATA(EDAEMP, "Edad      "),
    DORKA_SEPARATOR(X28),
    DORKA_DATA(SRVEMP, "Servicio  "),
    DORKA_DATA(PEP, "Pep       "),
};

#undef DORKA_DATA
#undef DORKA_SEPARATOR

// Each offset is the sum of the widths before it: NROCNS at 0 is 12 wide, so X01 is at 12 and
// DSCARE at 13. The table needs exactly kTxnColumns rows, since a missing one would leave a null
// member pointer to be followed here.
std::array<TxnColumn, kTxnColumns> buildLayout() {
  const Txn widths;  // the member initializers are the one place that gives each width
  std::array<TxnColumn, kTxnColumns> layout{};
  std::size_t offset = 0;
  for (std::size_t i = 0; i < kTxnColumns; ++i) {
    const ColumnEntry& entry = kColumns[i];
    const std::size_t width = (widths.*entry.member).width();
    layout[i] = TxnColumn{entry.name, entry.member, offset, width, entry.separator, entry.label};
    offset += width;
  }
  return layout;
}

}  // namespace

const std::array<TxnColumn, kTxnColumns>& txnLayout() {
  // Built once, at the first call, even when several threads make it together.
  static const std::array<TxnColumn, kTxnColumns> layout = buildLayout();
  return layout;
}

void Txn::clear() {
  owner.check();
  for (const TxnColumn& column : txnLayout()) (this->*column.member).clear();
}

std::string Txn::line() const {
  owner.check();
  std::string line;
  line.reserve(kTxnLength * 2);  // room for some multi-byte characters
  for (const TxnColumn& column : txnLayout()) line += (this->*column.member).text();
  return line;
}

void Txn::storeHeaderLabels() {
  clear();
  for (const TxnColumn& column : txnLayout()) {
    // A label longer than its column is cut like any value: "F.Nacimiento" in 10 characters
    // becomes "F.Nacimien".
    if (column.label != nullptr) (this->*column.member).store(column.label);
  }
}

Txn& threadTxn() {
  thread_local Txn record;
  return record;
}

}  // namespace dorka
