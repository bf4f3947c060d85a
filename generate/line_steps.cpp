#include "generate/columns.h"

namespace dorka::columns {

namespace {

// Each step reads only what the parameters hold, the employee's EMP row, and what an earlier
// step filled, for this employee or (where the rules keep it) for the one before: the code
// columns and LOC:CDGAREANT of organisation, TNM of amounts.
constexpr std::array<LineStep, kLineSteps> kSteps = {{
    {"union relation", "EMP", "RSI", unionRelationFetch},
    {"sequence and name", "LOC:NROCNS LOC:TTLEMP EMP",
     "LOC:REGTTL TXN:NMBEMP TXN:NROCNS LOC:NROCNS", nullptr},
    // RSI: the union relation's description, fetched above when the code is the last one's.
    {"organisation",
     "EMP RSI LOC:CDGAREANT LOC:DSCLUGTRB TXN:CDGCCO TXN:CDGOFC TXN:CDGRSI TXN:CDGCTR",
     "ARE CCO OFI RSI CTB LOC:CDGAREANT TXN:DSCARE TXN:CDGCCO TXN:DSCCCO TXN:CDGOFC TXN:DSCOFC "
     "TXN:CDLEMP TXN:DSCLUGTRB TXN:CDGRSI TXN:DSCRSI TXN:CDGCTR TXN:DSCCTR TXN:FCHULTAUM TXN:PEP",
     organisation},
    // TNM: the payroll type, fetched again only when the employee's differs from the last one's.
    {"amounts",
     "EMP TNM VSY LOC:ASCLEA LOC:CPTLEA LOC:ASCCMPNMN LOC:CPTCMPNMN LOC:ASCCMPOBR LOC:CPTCMPOBR "
     "LOC:ASCVEH LOC:CPTVEH LOC:ASCMOT LOC:CPTMOT",
     "TNM HSL ASE LOC:CTLPRC.salaryHistoryResult TXN:SLRMESACT TXN:IDFSLRITG TXN:VLRASCLEA "
     "TXN:VLRSLRTTL TXN:VLRASCCMP TXN:VLRASCVEH",
     amounts},
    // TXN:SLRMESACT: the band percentage takes the full monthly salary, before the thousands.
    {"scale", "EMP LOC:CDGVEP LOC:CDGGAI LOC:TBLNIV TXN:SLRMESACT",
     "EMV TIM TXN:CDGESCNIV TXN:GAI TXN:PRCESCNIV", scale},
    {"thousands", "TXN:SLRMESACT TXN:VLRASCLEA TXN:VLRSLRTTL TXN:VLRASCCMP TXN:VLRASCVEH",
     "TXN:SLRMESACT TXN:VLRASCLEA TXN:VLRSLRTTL TXN:VLRASCCMP TXN:VLRASCVEH", thousands},
    // TIM: the band that scale fetched.
    {"dates and service", "EMP TIM LOC:FCHCRT",
     "LOC:CTLPRC.years LOC:CTLPRC.months TXN:VLRMINESC TXN:VLRMAXESC TXN:FCHNAC TXN:FCHING "
     "TXN:EDAEMP TXN:SRVEMP",
     datesAndService},
}};

}  // namespace

const std::array<LineStep, kLineSteps>& lineSteps() {
  return kSteps;
}

}  // namespace dorka::columns
