#include "generate/columns.h"

namespace dorka::columns {

namespace {

// A step reads only what an earlier step of the same employee filled (or what the rules keep
// from the employee before: the code columns, LOC:CDGAREANT, TNM).
constexpr std::array<LineStep, kLineSteps> kSteps = {{
    {"union relation", "EMP.Rel_Sindical", "RSI", unionRelationFetch},
    {"sequence and name", "LOC:NROCNS, LOC:TTLEMP, EMP.APELLIDO, EMP.NOMBRE",
     "LOC:REGTTL, TXN:NMBEMP, TXN:NROCNS, LOC:NROCNS (one on)", nullptr},
    {"organisation", "RSI (union relation), LOC:CDGAREANT, TXN:CDGCCO/CDGOFC/CDGRSI/CDGCTR",
     "ARE, CCO, OFI, RSI, CTB, LOC:CDGAREANT, TXN:DSCARE..DSCCTR, TXN:FCHULTAUM, TXN:PEP",
     organisation},
    {"amounts", "TNM (the employee before's payroll type), VSY, LOC association codes",
     "TNM, HSL, ASE, LOC:CTLPRC.salaryHistoryResult, TXN:SLRMESACT..VLRASCVEH", amounts},
    {"scale", "TXN:SLRMESACT (the full monthly salary, from amounts), LOC:TBLNIV/CDGVEP/CDGGAI",
     "EMV, TIM, TXN:CDGESCNIV, TXN:GAI, TXN:PRCESCNIV", scale},
    {"thousands", "TXN:SLRMESACT..VLRASCVEH (from amounts, after scale has read the salary)",
     "TXN:SLRMESACT, VLRASCLEA, VLRSLRTTL, VLRASCCMP, VLRASCVEH (in thousands)", thousands},
    {"dates and service", "TIM (the band, from scale), LOC:FCHCRT",
     "TXN:VLRMINESC, VLRMAXESC, FCHNAC, FCHING, EDAEMP, SRVEMP, LOC:CTLPRC.years/months",
     datesAndService},
}};

}  // namespace

const std::array<LineStep, kLineSteps>& lineSteps() {
  return kSteps;
}

}  // namespace dorka::columns
