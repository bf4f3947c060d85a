// The pieces the carried steps fill, found by the names the step table gives them, and compared
// between a kept state and a thread's own.
#include <bit>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "generate/columns.h"
#include "suite/record_layout.h"

namespace dorka::columns {

namespace {

using Same = std::function<bool(const RunState&, const Loc&, const Txn&)>;

bool sameValue(const FixedText& a, const FixedText& b) {
  return a.text() == b.text();
}
// Takes the LOC fields that are not FixedText; for those the overload above is the better match.
template <class Value>
bool sameValue(const Value& a, const Value& b) {
  return a == b;
}

// Doubles by their bits: a NaN is the same as itself, -0 is not 0.
template <class Record>
bool sameRecord(const Record& a, const Record& b) {
  // Each layout entry is tested through the member pointers it sets and the null ones are skipped,
  // so one loop serves text, real and day columns.
  for (const suite::Member<Record>& member : suite::RecordLayout<Record>::members) {
    if (member.text != nullptr && a.*member.text != b.*member.text) return false;
    if (member.real != nullptr && std::bit_cast<std::uint64_t>(a.*member.real) !=
                                      std::bit_cast<std::uint64_t>(b.*member.real)) {
      return false;
    }
    if (member.day != nullptr && a.*member.day != b.*member.day) return false;
  }
  return true;
}

// Turns one name of the step table into a comparison. The macros expand to one test per field,
// counter or buffer, and the first exact match returns, so a name must be spelt as the macro
// argument with its prefix.
Same pieceNamed(std::string_view name) {
#define DORKA_SAME_LOC(field)                                  \
  if (name == "LOC:" #field) {                                 \
    return [](const RunState& s, const Loc& loc, const Txn&) { \
      return sameValue(s.loc.field, loc.field);                \
    };                                                         \
  }
#define DORKA_SAME_COUNTER(field)                              \
  if (name == "LOC:CTLPRC." #field) {                          \
    return [](const RunState& s, const Loc& loc, const Txn&) { \
      return s.loc.CTLPRC.field == loc.CTLPRC.field;           \
    };                                                         \
  }
// The kept copy is compared with the buffer of the thread that runs the lambda; nothing is
// captured, so one list serves every thread.
#define DORKA_SAME_BUFFER(table, key, bulk, columns)       \
  if (name == #table) {                                    \
    return [](const RunState& s, const Loc&, const Txn&) { \
      return sameRecord(s.buffers.table, suite::table);    \
    };                                                     \
  }
  DORKA_LOC_FIELDS(DORKA_SAME_LOC)
  DORKA_LOC_COUNTERS(DORKA_SAME_COUNTER)
  DORKA_SUITE_TABLES(DORKA_SAME_BUFFER, DORKA_SUITE_NOTHING, DORKA_SUITE_NOTHING)
#undef DORKA_SAME_LOC
#undef DORKA_SAME_COUNTER
#undef DORKA_SAME_BUFFER
  if (name.starts_with("TXN:")) {
    for (const TxnColumn& column : txnLayout()) {
      // Position 4 skips the prefix: TXN:SLRMESACT is looked up as SLRMESACT.
      if (name.substr(4) == column.name) {
        return [member = column.member](const RunState& s, const Loc&, const Txn& txn) {
          return (s.txn.*member).text() == (txn.*member).text();
        };
      }
    }
  }
  // An unknown name stops the comparison here instead of being silently left out of it.
  throw std::logic_error(fmt::format("the step table names a piece no state holds: {}", name));
}

// A name filled by two carried steps is listed twice, which only repeats its comparison.
std::vector<Same> carriedPieces() {
  std::vector<Same> pieces;
  for (const LineStep& step : lineSteps()) {
    if (!carried(step)) continue;
    for (std::string_view name : stepNames(step.fills)) pieces.push_back(pieceNamed(name));
  }
  return pieces;
}

}  // namespace

bool carriesAsThisThread(const RunState& state, const Loc& loc, const Txn& txn) {
  // Built on the first call and kept for later ones. If an unknown name throws while it is being
  // built, the next call builds it anew.
  static const std::vector<Same> pieces = carriedPieces();
  for (const Same& same : pieces) {
    if (!same(state, loc, txn)) return false;
  }
  return true;
}

}  // namespace dorka::columns
