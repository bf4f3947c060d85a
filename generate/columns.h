#pragma once
// The column groups of one employee's line, in the order the run calls them. Each reads the
// employee in the thread's EMP buffer and writes the record through the value rules; the only
// state they carry between employees is what the rules name (the record's code columns,
// LOC:CDGAREANT, the TNM buffer).
#include <bit>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "generate/loc.h"
#include "generate/txn.h"
#include "suite/suite.h"

namespace dorka::columns {

// The results of a pure value rule kept for the values met again (most amounts, dates and
// codes recur from one employee to the next). Bounded: past `Limit` entries it starts afresh,
// so memory never grows with the number of employees.
template <class Key, class Value, std::size_t Limit = 4096>
class Memo {
 public:
  template <class Compute>
  const Value& get(const Key& key, Compute compute) {
    if (auto found = values_.find(key); found != values_.end()) return found->second;
    if (values_.size() >= Limit) values_.clear();
    return values_.emplace(key, compute()).first->second;
  }

 private:
  std::unordered_map<Key, Value> values_;
};

// A double as a memo key: its bits, so -0 and 0 (and every NaN) stay apart.
inline std::uint64_t bitsOf(double value) {
  return std::bit_cast<std::uint64_t>(value);
}

// Organisation: the union-relation fetch runs first for every employee, the rest after the
// name and sequence number.
void unionRelationFetch(suite::Suite& suite);
void organisation(Loc& loc, Txn& txn, suite::Suite& suite);

// Amounts: payroll type, salary, integral uplift and allowances, held as column text between
// the steps; the thousands step runs after the band percentage.
void amounts(Loc& loc, Txn& txn, suite::Suite& suite);
void thousands(Txn& txn);

// Scale position (level, HAY value, band, percentage of the band maximum), then the band
// limits, dates, age and service.
void scale(Loc& loc, Txn& txn, suite::Suite& suite);
void datesAndService(Loc& loc, Txn& txn);

}  // namespace dorka::columns
