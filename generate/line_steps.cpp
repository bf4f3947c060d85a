#include "generate/columns.h"

namespace dorka::columns {

namespace {

// Each step reads only what the parameters hold, the employee's EMP row, and what an earlier
// step filled, for this employee or (where the rules keep it) for the one before: the code
// columns and LOC:CDGAREANT with the buffers of their tables (a code equal to the last one's
// is not fetched again), TNM, and the sequence number.
constexpr std::array<LineStep, kLineSteps> kSteps = {{
    {.name = "union relation",
     .reads = "EMP",
     .fills = "RSI",
     .fill = unionRelationFetch,
     .carried = true},
    {.name = "sequence and name",
     .reads = "LOC:NROCNS LOC:TTLEMP EMP",
     .fills = "LOC:REGTTL TXN:NMBEMP TXN:NROCNS LOC:NROCNS",
     .fill = sequenceAndName,
     .carried = true,
     .shown = true},
    // RSI: the union relation's description, fetched above when the code is the last one's.
    {.name = "organisation codes",
     .reads = "EMP RSI ARE CCO OFI CTB LOC:CDGAREANT TXN:CDGCCO TXN:CDGOFC TXN:CDGRSI TXN:CDGCTR",
     .fills = "ARE CCO OFI RSI CTB LOC:CDGAREANT TXN:CDGCCO TXN:CDGOFC TXN:CDGRSI TXN:CDGCTR",
     .fill = organisationCodes,
     .carried = true},
    {.name = "organisation",
     .reads = "EMP ARE CCO OFI RSI CTB LOC:DSCLUGTRB",
     .fills = "TXN:DSCARE TXN:DSCCCO TXN:DSCOFC TXN:CDLEMP TXN:DSCLUGTRB TXN:DSCRSI TXN:DSCCTR "
              "TXN:FCHULTAUM TXN:PEP",
     .fill = organisation},
    // TNM: the payroll type, fetched again only when the employee's differs from the last one's.
    {.name = "payroll type",
     .reads = "EMP TNM",
     .fills = "TNM",
     .fill = payrollType,
     .carried = true},
    {.name = "amounts",
     .reads = "EMP TNM VSY LOC:ASCLEA LOC:CPTLEA LOC:ASCCMPNMN LOC:CPTCMPNMN LOC:ASCCMPOBR "
              "LOC:CPTCMPOBR LOC:ASCVEH LOC:CPTVEH LOC:ASCMOT LOC:CPTMOT",
     .fills = "HSL ASE LOC:CTLPRC.salaryHistoryResult TXN:SLRMESACT TXN:IDFSLRITG TXN:VLRASCLEA "
              "TXN:VLRSLRTTL TXN:VLRASCCMP TXN:VLRASCVEH",
     .fill = amounts},
    // TXN:SLRMESACT: the band percentage takes the full monthly salary, before the thousands.
    {.name = "scale",
     .reads = "EMP LOC:CDGVEP LOC:CDGGAI LOC:TBLNIV TXN:SLRMESACT",
     .fills = "EMV TIM TXN:CDGESCNIV TXN:GAI TXN:PRCESCNIV",
     .fill = scale},
    {.name = "thousands",
     .reads = "TXN:SLRMESACT TXN:VLRASCLEA TXN:VLRSLRTTL TXN:VLRASCCMP TXN:VLRASCVEH",
     .fills = "TXN:SLRMESACT TXN:VLRASCLEA TXN:VLRSLRTTL TXN:VLRASCCMP TXN:VLRASCVEH",
     .fill = thousands},
    // TIM: the band that scale fetched.
    {.name = "dates and service",
     .reads = "EMP TIM LOC:FCHCRT",
     .fills = "LOC:CTLPRC.years LOC:CTLPRC.months TXN:VLRMINESC TXN:VLRMAXESC TXN:FCHNAC "
              "TXN:FCHING TXN:EDAEMP TXN:SRVEMP",
     .fill = datesAndService},
}};

}  // namespace

const std::array<LineStep, kLineSteps>& lineSteps() {
  return kSteps;
}

void carriedSteps(Loc& loc, Txn& txn, suite::Suite& suite) {
  for (const LineStep& step : kSteps) {
    if (step.carried) step.fill(loc, txn, suite);
  }
}

}  // namespace dorka::columns
