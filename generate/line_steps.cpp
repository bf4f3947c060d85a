#include <algorithm>
#include <string_view>
#include <vector>

#include "generate/columns.h"

namespace dorka::columns {

namespace {

// A step fills the record of the thread it runs on: debug builds check that the record is.
template <void (*step)(Loc&, Txn&, suite::Suite&)>
void onOwnRecord(Loc& loc, Txn& txn, suite::Suite& suite) {
  txn.owner.check();
  step(loc, txn, suite);
}

// Each step reads only what the parameters hold, the employee's EMP row, and what an earlier
// step filled, for this employee or (where the rules keep it) for the one before: the code
// columns and LOC:CDGAREANT with the buffers of their tables (a code equal to the last one's
// is not fetched again), TNM, and the sequence number.
constexpr std::array<LineStep, kLineSteps> kSteps = {{
    {.name = "union relation",
     .reads = "EMP",
     .fills = "RSI",
     .fill = onOwnRecord<unionRelationFetch>},
    {.name = "sequence and name",
     .reads = "LOC:NROCNS LOC:TTLEMP EMP",
     .fills = "LOC:REGTTL TXN:NMBEMP TXN:NROCNS LOC:NROCNS",
     .fill = onOwnRecord<sequenceAndName>,
     .shown = true},
    // RSI: the union relation's description, fetched above when the code is the last one's.
    {.name = "organisation codes",
     .reads = "EMP RSI ARE CCO OFI CTB LOC:CDGAREANT TXN:CDGCCO TXN:CDGOFC TXN:CDGRSI TXN:CDGCTR",
     .fills = "ARE CCO OFI RSI CTB LOC:CDGAREANT TXN:CDGCCO TXN:CDGOFC TXN:CDGRSI TXN:CDGCTR",
     .fill = onOwnRecord<organisationCodes>},
    {.name = "organisation",
     .reads = "EMP ARE CCO OFI RSI CTB LOC:DSCLUGTRB",
     .fills = "TXN:DSCARE TXN:DSCCCO TXN:DSCOFC TXN:CDLEMP TXN:DSCLUGTRB TXN:DSCRSI TXN:DSCCTR "
              "TXN:FCHULTAUM TXN:PEP",
     .fill = onOwnRecord<organisation>},
    // TNM: the payroll type, fetched again only when the employee's differs from the last one's.
    {.name = "payroll type", .reads = "EMP TNM", .fills = "TNM", .fill = onOwnRecord<payrollType>},
    {.name = "amounts",
     .reads = "EMP TNM VSY LOC:ASCLEA LOC:CPTLEA LOC:ASCCMPNMN LOC:CPTCMPNMN LOC:ASCCMPOBR "
              "LOC:CPTCMPOBR LOC:ASCVEH LOC:CPTVEH LOC:ASCMOT LOC:CPTMOT",
     .fills = "HSL ASE LOC:CTLPRC.salaryHistoryResult TXN:SLRMESACT TXN:IDFSLRITG TXN:VLRASCLEA "
              "TXN:VLRSLRTTL TXN:VLRASCCMP TXN:VLRASCVEH",
     .fill = onOwnRecord<amounts>},
    // TXN:SLRMESACT: the band percentage takes the full monthly salary, before the thousands.
    {.name = "scale",
     .reads = "EMP LOC:CDGVEP LOC:CDGGAI LOC:TBLNIV TXN:SLRMESACT",
     .fills = "EMV TIM TXN:CDGESCNIV TXN:GAI TXN:PRCESCNIV",
     .fill = onOwnRecord<scale>},
    {.name = "thousands",
     .reads = "TXN:SLRMESACT TXN:VLRASCLEA TXN:VLRSLRTTL TXN:VLRASCCMP TXN:VLRASCVEH",
     .fills = "TXN:SLRMESACT TXN:VLRASCLEA TXN:VLRSLRTTL TXN:VLRASCCMP TXN:VLRASCVEH",
     .fill = onOwnRecord<thousands>},
    // TIM: the band that scale fetched.
    {.name = "dates and service",
     .reads = "EMP TIM LOC:FCHCRT",
     .fills = "LOC:CTLPRC.years LOC:CTLPRC.months TXN:VLRMINESC TXN:VLRMAXESC TXN:FCHNAC "
              "TXN:FCHING TXN:EDAEMP TXN:SRVEMP",
     .fill = onOwnRecord<datesAndService>},
}};

}  // namespace

std::vector<std::string_view> stepNames(std::string_view list) {
  std::vector<std::string_view> names;
  while (!list.empty()) {
    const std::size_t start = list.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    list.remove_prefix(start);
    const std::size_t end = std::min(list.find(' '), list.size());
    names.push_back(list.substr(0, end));
    list.remove_prefix(end);
  }
  return names;
}

namespace {

bool names(std::string_view list, std::string_view name) {
  const std::vector<std::string_view> all = stepNames(list);
  return std::find(all.begin(), all.end(), name) != all.end();
}

// The carried steps from the reads and fills: first the last maker of each name a step reads
// before this employee's steps have filled it (what the employee before left), then, until
// nothing changes, every maker of a name a carried step reads.
std::array<bool, kLineSteps> carriedFromTheTable() {
  std::array<bool, kLineSteps> carried{};
  const auto lastMaker = [](std::string_view name) {
    std::size_t maker = kLineSteps;
    for (std::size_t i = 0; i < kLineSteps; ++i) {
      if (names(kSteps[i].fills, name)) maker = i;
    }
    return maker;
  };
  for (std::size_t i = 0; i < kLineSteps; ++i) {
    for (std::string_view name : stepNames(kSteps[i].reads)) {
      bool filledBefore = false;
      for (std::size_t j = 0; j < i; ++j)
        filledBefore = filledBefore || names(kSteps[j].fills, name);
      if (const std::size_t maker = lastMaker(name); !filledBefore && maker < kLineSteps) {
        carried[maker] = true;
      }
    }
  }
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t i = 0; i < kLineSteps; ++i) {
      if (!carried[i]) continue;
      for (std::string_view name : stepNames(kSteps[i].reads)) {
        for (std::size_t j = 0; j < kLineSteps; ++j) {
          if (!carried[j] && names(kSteps[j].fills, name)) carried[j] = changed = true;
        }
      }
    }
  }
  return carried;
}

}  // namespace

const std::array<LineStep, kLineSteps>& lineSteps() {
  return kSteps;
}

bool carried(const LineStep& step) {
  static const std::array<bool, kLineSteps> carried = carriedFromTheTable();
  return carried[static_cast<std::size_t>(&step - kSteps.data())];
}

void carriedSteps(Loc& loc, Txn& txn, suite::Suite& suite) {
  for (const LineStep& step : kSteps) {
    if (carried(step)) step.fill(loc, txn, suite);
  }
}

}  // namespace dorka::columns
