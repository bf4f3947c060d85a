// The scale position (level, HAY value, band, percentage of the band maximum) and the dates,
// age and service columns.
#include <gtest/gtest.h>

#include "tests/generate/engine_cases.h"

namespace dorka::testing {
namespace {

// One row of the scale test: the employee's data goes in through the first fields, and the column
// texts expected in the written line come last. The expected texts omit trailing blanks, because
// the test pads them to the column width before comparing, but leading blanks count: " 80.00" has
// one so that it lines up with "110.00".
struct ScaleCase {
  const char* what;
  double monthlySalary;  // history salary under the MENS factors (30 / 1 / 30)
  const char* level;     // value of the NIVEL variable (nullptr: no row)
  const char* hay;       // value of the HAY variable (nullptr: no row)
  bool withBand;
  // With withBand false these go only into the decoy row of table 02, so they don't affect the
  // expected columns.
  double bandLevel, minimum, maximum;
  const char* CDGESCNIV;
  const char* GAI;
  const char* PRCESCNIV;
  const char* VLRMINESC;
  const char* VLRMAXESC;
  const char* SLRMESACT;
};

// The percentage divides the full amounts and the thousands are cut afterwards. In the first row
// 750000 / 937500 gives 80.00, while 937500 is shown as 937, not rounded to 938. A missing band,
// or a maximum of 0, gives a bare "0" instead of "0.00".
const ScaleCase kScaleCases[] = {
    {"level 7 in its band", 750000, "7", "420", true, 7, 625000, 937500, "7", "420", " 80.00",
     "625", "937", "750"},
    {"the percentage comes from the full salary, before the thousands", 456720, "3", nullptr, true,
     3, 100000, 1000000, "3", "", " 45.67", "100", "1000", "456"},
    {"above the maximum: 110.00 with no blank in front", 825000, "5", nullptr, true, 5, 500000,
     750000, "5", "", "110.00", "500", "750", "825"},
    {"band maximum 0 keeps the 0", 825000, "5", nullptr, true, 5, 0, 0, "5", "", "0", "0", "0",
     "825"},
    {"no band row: 0 everywhere", 825000, "8", nullptr, false, 0, 0, 0, "8", "", "0", "0", "0",
     "825"},
    {"band minimum 999999 truncates to 999", 500000, "2", nullptr, true, 2, 999999, 1999999, "2",
     "", " 25.00", "999", "1999", "500"},
    {"a level of 15 characters: the first 12 are the level", 500000, "000000000004xyz", nullptr,
     true, 4, 100000, 1000000, "000000000004", "", " 50.00", "100", "1000", "500"},
    {"a HAY value of 12 characters keeps its first 10", 500000, nullptr, "123456789012", false, 0,
     0, 0, "", "1234567890", "0", "0", "0", "500"},
    {"no level variable: level 0 of the table", 500000, nullptr, nullptr, true, 0, 200000, 1000000,
     "", "", " 50.00", "200", "1000", "500"},
    {"a salary of 0 with a valid band", 0, "6", nullptr, true, 6, 100000, 1000000, "6", "",
     "  0.00", "100", "1000", "0"},
};

class ScaleTest : public EngineCase {};

TEST_P(ScaleTest, BandColumnsFollowTheLevelVariableAndTheFullSalary) {
  for (const ScaleCase& c : kScaleCases) {
    SCOPED_TRACE(c.what);
    Company company = Company::basic();
    company.employee({.EMPLEADO = "E1"});
    // A salary of 0 leaves the employee without any history row, so that case covers missing
    // history, not a stored zero.
    if (c.monthlySalary != 0) company.salary("E1", "2025-01-01", c.monthlySalary);
    if (c.level) company.variable("E1", "NIVEL", c.level);
    if (c.hay) company.variable("E1", "HAY", c.hay);
    if (c.withBand) company.band("01", c.bandLevel, c.minimum, c.maximum);
    // The HAY case has no level and no band in table 01, so this row at level 0 is the only one
    // that could match. Cut to thousands, 1 and 2 would still show as 0; only the percentage,
    // 500000 over 2, would reveal a wrong match.
    company.band("02", c.bandLevel, 1, 2);  // another table's band never answers
    Harness h = harness(company);
    ASSERT_EQ(h.run().status, RunStatus::Generated);
    const auto lines = h.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(column(lines[0], "CDGESCNIV"), padded(c.CDGESCNIV, 12));
    EXPECT_EQ(column(lines[0], "GAI"), padded(c.GAI, 10));
    EXPECT_EQ(column(lines[0], "PRCESCNIV"), padded(c.PRCESCNIV, 12));
    EXPECT_EQ(column(lines[0], "VLRMINESC"), padded(c.VLRMINESC, 10));
    EXPECT_EQ(column(lines[0], "VLRMAXESC"), padded(c.VLRMAXESC, 10));
    EXPECT_EQ(column(lines[0], "SLRMESACT"), padded(c.SLRMESACT, 10));
  }
}

struct DatesCase {
  const char* what;
  const char* birth;
  const char* hire;
  const char* cutoff;
  const char* FCHNAC;
  const char* FCHING;
  const char* EDAEMP;
  const char* SRVEMP;
};

// Both end days count, and the span is divided by 365.25: the whole part gives the years and the
// fraction times 12 the months, cut off. From 2025-01-01 to 2025-12-31 is 365 days, just under one
// year, hence 0011. In the first row the hire date lies after the cut-off, so the count is
// negative (-363): the years truncate to 00 and the months show as ##.
const DatesCase kDatesCases[] = {
    {"366 days counted: one year", "2025-01-01", "2026-12-31", "2026-01-01", "20250101", "20261231",
     "0100", "00##"},
    {"hired on the cut-off day: day count 1", "1980-07-20", "2026-12-31", "2026-12-31", "19800720",
     "20261231", "4605", "0000"},
    {"four times 365.25 days: 04 and 00, a day before the birthday", "2020-03-02", "2024-03-01",
     "2024-03-01", "20200302", "20240301", "0400", "0000"},
    {"365 days: less than a year", "2025-01-01", "2025-12-31", "2025-12-31", "20250101", "20251231",
     "0011", "0000"},
    {"487 days, four thirds of 365.25: the rounded quotient truncates to 3 months", "2024-01-01",
     "2025-05-01", "2025-05-01", "20240101", "20250501", "0103", "0000"},
    {"974 days, eight thirds of 365.25: the rounded quotient gives 8 months", "2024-01-01",
     "2026-08-31", "2026-08-31", "20240101", "20260831", "0208", "0000"},
    {"no dates: blank dates, and years N02 cannot show", nullptr, nullptr, "2026-12-31", "", "",
     "##", "##"},
};

TEST_P(ScaleTest, DatesAgeAndServiceAtTheCutoff) {
  for (const DatesCase& c : kDatesCases) {
    SCOPED_TRACE(c.what);
    Company company = Company::basic();
    Employee e{.EMPLEADO = "E1"};
    // A null pointer must become an empty optional, since building a std::string from it is
    // undefined behaviour.
    e.F_NACIMIENTO = c.birth ? std::optional<std::string>(c.birth) : std::nullopt;
    e.F_INGRESO = c.hire ? std::optional<std::string>(c.hire) : std::nullopt;
    company.employee(e);
    Harness h = harness(company);
    // The cut-off has to be in place before run(), which works out both spans from it.
    h.loc.FCHCRT = dayNumberFromIso(c.cutoff);
    ASSERT_EQ(h.run().status, RunStatus::Generated);
    const auto lines = h.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(column(lines[0], "FCHNAC"), padded(c.FCHNAC, 10));
    EXPECT_EQ(column(lines[0], "FCHING"), padded(c.FCHING, 10));
    // A two-character expectation marks the row without dates. The months, characters 2 and 3, are
    // left unchecked there.
    if (std::string_view(c.EDAEMP).size() == 2) {  // only the years are certain
      EXPECT_EQ(column(lines[0], "EDAEMP").substr(0, 2), c.EDAEMP);
      EXPECT_EQ(column(lines[0], "SRVEMP").substr(0, 2), c.SRVEMP);
      EXPECT_EQ(column(lines[0], "EDAEMP").substr(4), std::string(6, ' '));
    } else {
      EXPECT_EQ(column(lines[0], "EDAEMP"), padded(c.EDAEMP, 10));
      EXPECT_EQ(column(lines[0], "SRVEMP"), padded(c.SRVEMP, 10));
    }
  }
}

// Age and service share the counters in CTLPRC, and the service is worked out last, so it
// overwrites the age. Hired 2024-12-31, with a cut-off of 2026-12-31, the employee has 731 days: 2
// years and 0 months, where the age would have left 46 and 5.
TEST_P(ScaleTest, AfterARunTheCountersHoldTheLastServiceNotTheAge) {
  Company company = Company::basic();
  Employee e{.EMPLEADO = "E1"};
  e.F_NACIMIENTO = "1980-07-20";
  e.F_INGRESO = "2024-12-31";
  company.employee(e);
  Harness h = harness(company);
  ASSERT_EQ(h.run().status, RunStatus::Generated);
  EXPECT_EQ(column(h.lines()[0], "EDAEMP"), padded("4605", 10));
  EXPECT_EQ(h.loc.CTLPRC.years, 2);
  EXPECT_EQ(h.loc.CTLPRC.months, 0);
}

INSTANTIATE_ENGINE_CASES(ScaleTest);

}  // namespace
}  // namespace dorka::testing
