#pragma once
// The procedure's variables (LOC:...): the parameters bound to the window and the run state.
// One set per call of the procedure; the command line fills one set per run.
#include <cstdint>
#include <string>

#include "generate/txn.h"

namespace dorka {

struct Loc {
  // Parameters bound to the window.
  FixedText RELSININI{2}, RELSINFNL{2};
  std::uint16_t NROCNS = 1;
  std::int32_t FCHCRT = 0;  // day number; 0: no date yet
  FixedText TBLNIV{2};
  FixedText CDGVEP{20}, CDGGAI{20};
  FixedText DSCLUGTRB{40};
  std::uint8_t BRRACT = 0, GENENC = 0;
  FixedText ASCLEA{4}, CPTLEA{4}, ASCCMPNMN{4}, CPTCMPNMN{4}, ASCCMPOBR{4}, CPTCMPOBR{4}, ASCVEH{4},
      CPTVEH{4}, ASCMOT{4}, CPTMOT{4};
  std::uint16_t REGTTL = 0;  // progress in percent

  // Run state.
  FixedText CDGAREANT{4};      // area code of the last area fetched
  std::uint16_t TTLEMP = 0;    // rows of EMP, low 16 bits
  std::string SQLVSY, SQLEMP;  // query texts (terminated text of capacity 10040)
  struct Counters {
    std::int32_t systemVariablesFound = 0;
    std::int32_t rowsWritten = 0;
    std::int32_t salaryHistoryResult = 0;
    std::int32_t years = 0;
    std::int32_t months = 0;
  } CTLPRC;

  static constexpr std::size_t kQueryCapacity = 10040;
};

}  // namespace dorka
