#pragma once
// The column groups of one employee's line. Each reads the employee in the thread's EMP buffer
// and writes the record through the value rules. They hand data on to one another through the
// suite's per-thread record buffers and the record's columns, so they run in the order of
// lineSteps(), which says what each reads and fills. The only state they carry between
// employees is what the rules name (the record's code columns, LOC:CDGAREANT, the code tables'
// buffers, LOC:NROCNS), made by the steps marked as carried.
#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "generate/loc.h"
#include "generate/run_state.h"
#include "generate/txn.h"
#include "suite/suite.h"

namespace dorka::columns {

// The union-relation fetch runs first for every employee.
void unionRelationFetch(Loc& loc, Txn& txn, suite::Suite& suite);
// The line's sequence number and the employee's name (LOC:REGTTL, the progress, too).
void sequenceAndName(Loc& loc, Txn& txn, suite::Suite& suite);
// Organisation: the cached code look-ups, then the descriptions and the other columns.
void organisationCodes(Loc& loc, Txn& txn, suite::Suite& suite);
void organisation(Loc& loc, Txn& txn, suite::Suite& suite);

// Amounts: the payroll type (cached in its buffer), then salary, integral uplift and
// allowances, held as column text between the steps; the thousands step runs after the band
// percentage.
void payrollType(Loc& loc, Txn& txn, suite::Suite& suite);
void amounts(Loc& loc, Txn& txn, suite::Suite& suite);
void thousands(Loc& loc, Txn& txn, suite::Suite& suite);

// Scale position (level, HAY value, band, percentage of the band maximum), then the band
// limits, dates, age and service.
void scale(Loc& loc, Txn& txn, suite::Suite& suite);
void datesAndService(Loc& loc, Txn& txn, suite::Suite& suite);

// One step of an employee's line, with what it reads and fills, each a list of names divided
// by blanks: the suite's per-thread record buffers ("TIM", "EMP" for the employee's row),
// parameters and run state ("LOC:FCHCRT", "LOC:CTLPRC.years") and the record's columns
// ("TXN:SLRMESACT"). docs/names.md explains the names.
struct LineStep {
  const char* name;
  const char* reads;
  const char* fills;
  void (*fill)(Loc& loc, Txn& txn, suite::Suite& suite);
  // After it the front end is shown the line's name and the progress.
  bool shown = false;
};

inline constexpr std::size_t kLineSteps = 9;

// The steps of an employee's line in the order they run.
const std::array<LineStep, kLineSteps>& lineSteps();

// Whether the step is carried: what it fills is read by the next employee's steps before they
// fill it themselves (a cache, the sequence number), or by another carried step. Derived from
// the reads and fills of lineSteps(): a chunk of lines built on another thread starts from the
// state the carried steps of the employee before it leave, held to the true state in what they
// fill (generate/line_builders.h).
bool carried(const LineStep& step);

// Only the carried steps, in their order: the state the next employee starts from.
void carriedSteps(Loc& loc, Txn& txn, suite::Suite& suite);

// Whether `state` holds what `loc`, `txn` and this thread's buffers hold in every piece a
// carried step fills: the next employee's steps then do the same from either.
bool carriesAsThisThread(const RunState& state, const Loc& loc, const Txn& txn);

// The names of a step's list of reads or fills.
std::vector<std::string_view> stepNames(std::string_view list);

}  // namespace dorka::columns
