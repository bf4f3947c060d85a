// The money columns: salary from the history and the payroll type's factors, the integral
// uplift, the allowances, each held as column text between the steps, then the thousands.
#include <gtest/gtest.h>

#include "tests/generate/engine_cases.h"

namespace dorka::testing {
namespace {

// Feeds known amounts through a whole run and compares the text of six money columns in the one
// line that comes out. Each case fills a small company with one employee, whose salary, payroll
// factors and allowances come from the case, and the expected texts are in whole thousands. A
// second test uses the same harness to count how often the payroll type is fetched.
struct AmountCase {
  const char* what;
  double salary;  // history salary (0: no history row)
  double mult, div1, div2;
  const char* salaryType;
  const char* integralType;
  double integralPercent;
  double leasing, fieldPayroll, fieldWorks, vehicle, motorcycle;  // 0: no row
  const char* SLRMESACT;
  const char* IDFSLRITG;
  const char* VLRASCLEA;
  const char* VLRSLRTTL;
  const char* VLRASCCMP;
  const char* VLRASCVEH;
};

// Plain salary: 800000 × 30 / 1 / 30 = 800000, shown as 800; with the 25 percent uplift, 1000. For
// 499, a third of 1000000 cut to 333333.33 and raised by half gives 499999.995, just under 500.
// The total adds before cutting: 400500 + 300600 = 701100 gives 701, where 400 + 300 would give
// 700. Vehicle: 140000 / 14 × 30 + 50000 = 350000. Cutting goes towards zero, so 999 - 1500 = -501
// totals 0, not -1.
const AmountCase kAmountCases[] = {
    {"monthly 800 thousand", 800000, 30, 1, 30, "ORD", "INT", 25, 0, 0, 0, 0, 0, "800", "", "0",
     "800", "0", "0"},
    {"integral uplift of 25 percent", 800000, 30, 1, 30, "INT", "INT", 25, 0, 0, 0, 0, 0, "1000",
     "I", "0", "1000", "0", "0"},
    {"the stored text loses the product's last decimal: 499 not 500", 1000000, 1, 1, 3, "INT",
     "INT", 50, 0, 0, 0, 0, 0, "499", "I", "0", "499", "0", "0"},
    {"leasing plus salary", 600000, 30, 1, 30, "ORD", "INT", 25, 300000, 0, 0, 0, 0, "600", "",
     "300", "900", "0", "0"},
    {"the total of the exact amounts: 701", 400500, 30, 1, 30, "ORD", "INT", 25, 300600, 0, 0, 0, 0,
     "400", "", "300", "701", "0", "0"},
    {"field bonus payroll plus works", 0, 30, 1, 30, "ORD", "INT", 25, 0, 200000, 150000, 0, 0, "0",
     "", "0", "0", "350", "0"},
    {"vehicle divided by 14 times 30 plus the motorcycle unscaled", 0, 30, 1, 30, "ORD", "INT", 25,
     0, 0, 0, 140000, 50000, "0", "", "0", "0", "0", "350"},
    {"vehicle 100 thousand gives 214", 0, 30, 1, 30, "ORD", "INT", 25, 0, 0, 0, 100000, 0, "0", "",
     "0", "0", "0", "214"},
    {"999 becomes 0, -1500 becomes -1 (truncation)", 999, 30, 1, 30, "ORD", "INT", 25, -1500, 0, 0,
     0, 0, "0", "", "-1", "0", "0", "0"},
    {"blank salary type equals a blank integral type", 800000, 30, 1, 30, "", "", 25, 0, 0, 0, 0, 0,
     "1000", "I", "0", "1000", "0", "0"},
    {"no salary history, leasing 500 thousand", 0, 30, 1, 30, "ORD", "INT", 25, 500000, 0, 0, 0, 0,
     "0", "", "500", "500", "0", "0"},
    {"payroll factor 0: the salary is 0", 800000, 30, 0, 30, "ORD", "INT", 25, 0, 0, 0, 0, 0, "0",
     "", "0", "0", "0", "0"},
};

class AmountsTest : public EngineCase {};

TEST_P(AmountsTest, EveryAmountReachesItsColumnAsTheStepsStoreIt) {
  for (const AmountCase& c : kAmountCases) {
    SCOPED_TRACE(c.what);
    // Starts empty instead of from Company::basic(), which already holds a VSY row and a MENS row
    // that would clash with the case's own.
    Company company;
    company.add("VSY", {c.integralPercent, c.integralType});
    // MENS is the payroll type an Employee has by default, so these factors apply without setting
    // it below.
    company.add("TNM", {"MENS", "Mensual", c.mult, c.div1, c.div2});
    Employee e{.EMPLEADO = "E1"};
    e.TIPO_SALARIO = c.salaryType;
    company.employee(e);
    if (c.salary != 0) company.salary("E1", "2025-01-01", c.salary);
    // The two PCAM amounts end up summed in VLRASCCMP and the two SVEH amounts in VLRASCVEH, where
    // only concept 0030 is scaled by 30 / 14.
    const struct {
      double value;
      const char* association;
      const char* concept_;
    } amounts[] = {{c.leasing, "LEAS", "0001"},
                   {c.fieldPayroll, "PCAM", "0010"},
                   {c.fieldWorks, "PCAM", "0020"},
                   {c.vehicle, "SVEH", "0030"},
                   {c.motorcycle, "SVEH", "0040"}};
    for (const auto& a : amounts) {
      if (a.value != 0) company.amount("E1", a.association, a.concept_, a.value);
    }
    Harness h = harness(company);
    useDemoAssociations(h.loc);
    ASSERT_EQ(h.run().status, RunStatus::Generated);
    const auto lines = h.lines();
    // Stops the case here, since lines[0] is read next.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(column(lines[0], "SLRMESACT"), padded(c.SLRMESACT, 10));
    EXPECT_EQ(column(lines[0], "IDFSLRITG"), padded(c.IDFSLRITG, 10));
    EXPECT_EQ(column(lines[0], "VLRASCLEA"), padded(c.VLRASCLEA, 10));
    EXPECT_EQ(column(lines[0], "VLRSLRTTL"), padded(c.VLRSLRTTL, 10));
    EXPECT_EQ(column(lines[0], "VLRASCCMP"), padded(c.VLRASCCMP, 10));
    EXPECT_EQ(column(lines[0], "VLRASCVEH"), padded(c.VLRASCVEH, 10));
  }
}

// E1 to E3 keep the default MENS and E4, last in code order, has QUIN, so the type changes once
// along the run.
TEST_P(AmountsTest, ConsecutiveEmployeesOfOnePayrollTypeCostOneFetch) {
  Company company = Company::basic();
  company.add("TNM", {"QUIN", "Quincenal", 2.0, 1.0, 1.0});
  for (const char* id : {"E1", "E2", "E3"}) company.employee({.EMPLEADO = id});
  Employee other{.EMPLEADO = "E4"};
  other.TIPO_NOMINA = "QUIN";
  company.employee(other);
  Harness h = harness(company);
  h.parallelism = {};  // the fetches are counted in the run's own session
  ASSERT_EQ(h.run().status, RunStatus::Generated);
  // One fetch for MENS and one for QUIN; a fetch for each employee would give 4.
  EXPECT_EQ(h.suite().ACCESS().TNM.fetches(), 2);
}

INSTANTIATE_ENGINE_CASES(AmountsTest);

}  // namespace
}  // namespace dorka::testing
