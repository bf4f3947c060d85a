#pragma once
// The column groups of one employee's line, in the order the run calls them. Each reads the
// employee in the thread's EMP buffer and writes the record through the value rules; the only
// state they carry between employees is what the rules name (the record's code columns,
// LOC:CDGAREANT, the TNM buffer).
#include "generate/loc.h"
#include "generate/txn.h"
#include "suite/suite.h"

namespace dorka::columns {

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
