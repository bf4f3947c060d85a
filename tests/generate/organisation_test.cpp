// The organisation columns and their caches: a look-up is skipped while the employee's code
// equals the previous one, held in the record's code column (the area: in LOC:CDGAREANT).
#include <gtest/gtest.h>

#include "tests/generate/engine_cases.h"

namespace dorka::testing {
namespace {

// Runs small companies through the whole generator and checks the organisation columns of the
// lines it writes, then the number of rows fetched from each look-up table. The text checks prove
// that the right description reaches each line. The fetch counts prove when a look-up was skipped,
// which the text alone cannot show, because a needless fetch gives the same line. Each test builds
// its company first, then the harness over it, and reads lines and counters only after a run that
// ended as Generated.
class OrganisationTest : public EngineCase {};

TEST_P(OrganisationTest, DescriptionsCodesAndTheFixedColumns) {
  Company company = Company::basic();
  Employee e{.EMPLEADO = "E1"};
  e.CEDULA = "7654321";
  e.F_ULT_AUMENTO = "2024-12-01";
  company.employee(e);
  Harness h = harness(company);
  // The workplace text comes from the run's own fields, not from a table, so it must be stored
  // before the run. Its column keeps the first 30 of the 41 characters, ending at "ciu".
  h.loc.DSCLUGTRB.store("Planta de produccion en la ciudad de Cali");  // 41 characters
  ASSERT_EQ(h.run().status, RunStatus::Generated);
  const std::string line = h.lines().at(0);
  EXPECT_EQ(column(line, "DSCARE"), padded("Area Uno", 30));
  EXPECT_EQ(column(line, "CDGCCO"), padded("CC1", 12));
  EXPECT_EQ(column(line, "DSCCCO"), padded("Centro Uno", 30));
  EXPECT_EQ(column(line, "PEP"), padded("PEP-001", 20));
  EXPECT_EQ(column(line, "CDGOFC"), padded("OF1", 12));
  EXPECT_EQ(column(line, "DSCOFC"), padded("Oficio Uno", 30));
  // The number is right-aligned: 5 blanks and 7 digits fill the 12 characters.
  EXPECT_EQ(column(line, "CDLEMP"), "     7654321");
  EXPECT_EQ(column(line, "DSCLUGTRB"), "Planta de produccion en la ciu");
  EXPECT_EQ(column(line, "CDGRSI"), padded("01", 12));
  EXPECT_EQ(column(line, "DSCRSI"), padded("Sindicato Uno", 30));
  EXPECT_EQ(column(line, "CDGCTR"), padded("IND", 12));
  EXPECT_EQ(column(line, "DSCCTR"), padded("Indefinido", 30));
  // Only year and month are kept: 2024-12-01 gives 202412, then blanks.
  EXPECT_EQ(column(line, "FCHULTAUM"), padded("202412", 12));
  EXPECT_EQ(column(line, "NMBEMP"), padded("Perez Ana", 40));
  EXPECT_EQ(column(line, "VLREVA"), std::string(12, ' '));
}

TEST_P(OrganisationTest, MissingCodesShowTheCodeWithBlankDescriptionsAndStayCached) {
  Company company = Company::basic();
  Employee first{.EMPLEADO = "E1"};
  first.CCOSTO = "CC9";
  first.Rel_Sindical = "09";
  // Copied after the missing codes are set, so both employees share CC9 and 09 and the second can
  // be served by the cache.
  Employee second = first;
  second.EMPLEADO = "E2";
  company.employee(first).employee(second);
  Harness h = harness(company);
  h.parallelism = {};  // the fetches are counted in the run's own session
  ASSERT_EQ(h.run().status, RunStatus::Generated);
  for (const std::string& line : h.lines()) {
    EXPECT_EQ(column(line, "CDGCCO"), padded("CC9", 12));
    EXPECT_EQ(column(line, "DSCCCO"), std::string(30, ' '));
    EXPECT_EQ(column(line, "PEP"), std::string(20, ' '));
    EXPECT_EQ(column(line, "CDGRSI"), padded("09", 12));
    EXPECT_EQ(column(line, "DSCRSI"), std::string(30, ' '));
  }
  // A failed look-up is remembered like a successful one, and the blank description and PEP must
  // still stand for the second line.
  EXPECT_EQ(h.suite().ACCESS().CCO.fetches(), 1);  // the second employee's code was cached
}

// The expected fetches are filled by position, so the numbers in each case follow the order ARE,
// CCO, OFI, CTB, RSI.
struct FetchCountCase {
  const char* what;
  std::vector<Employee> employees;
  std::int64_t ARE, CCO, OFI, CTB, RSI;
};

// The union code is left at the default, the same for all employees, so the cached union look-up
// adds just one fetch per run: three employees give 3 + 1 = 4.
Employee with(const char* id, const char* area, const char* costCentre, const char* job,
              const char* contract) {
  Employee e{.EMPLEADO = id};
  e.AREA = area, e.CCOSTO = costCentre, e.OFICIO = job, e.TIPO_CONTRATO = contract;
  return e;
}

// A cache remembers one code, the previous employee's. CC1, CC2, CC1 therefore costs three
// fetches. A code longer than the field that keeps it never equals its kept form: OFICIO-LARGO-15
// is held as the 12 characters OFICIO-LARGO, so it is fetched for both employees.
TEST_P(OrganisationTest, CachesSaveFetchesOnlyBetweenNeighboursThatShareACode) {
  const FetchCountCase cases[] = {
      {"two neighbours of one organisation: one fetch each, the union relation always",
       {with("E1", "A1", "CC1", "OF1", "IND"), with("E2", "A1", "CC1", "OF1", "IND")},
       1,
       1,
       1,
       1,
       2 + 1},
      {"a job code of 15 characters is fetched for every employee",
       {with("E1", "A1", "CC1", "OFICIO-LARGO-15", "IND"),
        with("E2", "A1", "CC1", "OFICIO-LARGO-15", "IND")},
       1,
       1,
       2,
       1,
       3},
      {"an area code of 5 characters is fetched, by 4, for every employee",
       {with("E1", "AREA5", "CC1", "OF1", "IND"), with("E2", "AREA5", "CC1", "OF1", "IND")},
       2,
       1,
       1,
       1,
       3},
      {"a code that changes and comes back is fetched again",
       {with("E1", "A1", "CC1", "OF1", "IND"), with("E2", "A1", "CC2", "OF1", "IND"),
        with("E3", "A1", "CC1", "OF1", "IND")},
       1,
       3,
       1,
       1,
       4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Company company = Company::basic();
    // The key is the first 4 characters of AREA5, the form in which that code is looked up.
    company.add("ARE", {"AREA", "Area por cuatro"});
    company.add("CCO", {"CC2", "Centro Dos", "PEP-002"});
    company.add("OFI", {"", "OFICIO-LARGO-15", "Oficio largo"});
    for (const Employee& e : c.employees) company.employee(e);
    Harness h = harness(company);
    h.parallelism = {};  // the fetches are counted in the run's own session
    ASSERT_EQ(h.run().status, RunStatus::Generated);
    auto& access = h.suite().ACCESS();
    EXPECT_EQ(access.ARE.fetches(), c.ARE);
    EXPECT_EQ(access.CCO.fetches(), c.CCO);
    EXPECT_EQ(access.OFI.fetches(), c.OFI);
    EXPECT_EQ(access.CTB.fetches(), c.CTB);
    // Every employee's union relation is fetched first, and again when the cached look-up
    // sees a new code.
    EXPECT_EQ(access.RSI.fetches(), c.RSI);
    const auto lines = h.lines();
    if (std::string(c.employees[0].OFICIO).size() == 15) {
      EXPECT_EQ(column(lines[1], "CDGOFC"), "OFICIO-LARGO");
      EXPECT_EQ(column(lines[1], "DSCOFC"), padded("Oficio largo", 30));
    }
    if (std::string(c.employees[0].AREA) == "AREA5") {
      EXPECT_EQ(column(lines[1], "DSCARE"), padded("Area por cuatro", 30));
    }
  }
}

TEST_P(OrganisationTest, ASecondRunKeepsTheAreaCacheAndItsDescription) {
  Company company = Company::basic();
  company.employee({.EMPLEADO = "E1"});
  Harness h = harness(company);
  h.parallelism = {};  // the fetches are counted in the run's own session
  ASSERT_EQ(h.run().status, RunStatus::Generated);
  const auto fetchesAfterFirst = h.suite().ACCESS().ARE.fetches();
  ASSERT_EQ(h.run().status, RunStatus::Generated);
  // The code kept from the first run equals E1's area, so the second run adds no fetch and depends
  // on the description still held in the session.
  EXPECT_EQ(h.suite().ACCESS().ARE.fetches(), fetchesAfterFirst);
  EXPECT_EQ(column(h.lines().at(0), "DSCARE"), padded("Area Uno", 30));
}

// GoogleTest runs the TEST_P bodies only for the parameters given by an instantiation, so a new
// fixture needs its own.
INSTANTIATE_ENGINE_CASES(OrganisationTest);

}  // namespace
}  // namespace dorka::testing
