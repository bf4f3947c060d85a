#pragma once
// The procedure's variables (LOC:...): the parameters bound to the window and the run state.
// One set per call of the procedure; the command line fills one set per run.
#include <cstdint>
#include <string>

#include "generate/txn.h"

namespace dorka {

struct Loc {
  // Parameters bound to the window and to the options of dorka generate (docs/names.md).
  FixedText RELSININI{2};    // first union relation selected (--from)
  FixedText RELSINFNL{2};    // last union relation selected (--to)
  std::uint16_t NROCNS = 1;  // sequence number of the next line (--first); 65535 wraps to 0
  std::int32_t FCHCRT = 0;   // cut-off date of age and service, day number; 0: no date yet
  FixedText TBLNIV{2};       // salary-band table of TIM (--level-table)
  FixedText CDGVEP{20};      // employee variable holding the salary level (--level-var)
  FixedText CDGGAI{20};      // employee variable holding the HAY value (--hay-var)
  FixedText DSCLUGTRB{40};   // workplace text, copied into every line (--workplace)
  std::uint8_t BRRACT = 0;   // 1: delete the file and create it empty first (--replace)
  std::uint8_t GENENC = 0;   // 1: write the header line first (--headers)
  FixedText ASCLEA{4};       // association of the leasing allowance (--leasing)
  FixedText CPTLEA{4};       // its concept
  FixedText ASCCMPNMN{4};    // association of the field bonus on the payroll (--field-payroll)
  FixedText CPTCMPNMN{4};    // its concept
  FixedText ASCCMPOBR{4};    // association of the field bonus on the works (--field-works)
  FixedText CPTCMPOBR{4};    // its concept
  FixedText ASCVEH{4};       // association of the vehicle upkeep (--vehicle)
  FixedText CPTVEH{4};       // its concept
  FixedText ASCMOT{4};       // association of the motorcycle upkeep (--motorcycle)
  FixedText CPTMOT{4};       // its concept
  std::uint16_t REGTTL = 0;  // progress in percent, low 16 bits (sequence and name)

  // Run state.
  FixedText CDGAREANT{4};    // area code of the last area fetched: its cache (organisation)
  std::uint16_t TTLEMP = 0;  // rows of EMP, low 16 bits: the progress denominator
  std::string SQLVSY;        // query of the system variables (terminated text, kQueryCapacity)
  std::string SQLEMP;        // query of the employees (terminated text, kQueryCapacity)
  struct Counters {
    std::int32_t systemVariablesFound = 0;  // 1 when VSY has a row
    std::int32_t rowsWritten = 0;           // lines given to the file, less those it lost
    std::int32_t salaryHistoryResult = 0;   // O_CNSHSL's result, 0: found (amounts)
    std::int32_t years = 0;                 // of the last span: age, then service
    std::int32_t months = 0;                // of the last span: age, then service
  } CTLPRC;

  static constexpr std::size_t kQueryCapacity = 10040;
};

// Every variable of Loc by its name, and the members of LOC:CTLPRC: FIELD(name) each.
// clang-format off
#define DORKA_LOC_FIELDS(FIELD)                                                              \
  FIELD(RELSININI) FIELD(RELSINFNL) FIELD(NROCNS) FIELD(FCHCRT) FIELD(TBLNIV) FIELD(CDGVEP)   \
  FIELD(CDGGAI) FIELD(DSCLUGTRB) FIELD(BRRACT) FIELD(GENENC) FIELD(ASCLEA) FIELD(CPTLEA)      \
  FIELD(ASCCMPNMN) FIELD(CPTCMPNMN) FIELD(ASCCMPOBR) FIELD(CPTCMPOBR) FIELD(ASCVEH)           \
  FIELD(CPTVEH) FIELD(ASCMOT) FIELD(CPTMOT) FIELD(REGTTL) FIELD(CDGAREANT) FIELD(TTLEMP)      \
  FIELD(SQLVSY) FIELD(SQLEMP)
#define DORKA_LOC_COUNTERS(FIELD)                                                            \
  FIELD(systemVariablesFound) FIELD(rowsWritten) FIELD(salaryHistoryResult) FIELD(years)      \
  FIELD(months)
// clang-format on

}  // namespace dorka
