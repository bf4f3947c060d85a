// Values that reach SQL, on both engines: range ends, the level table, the two variables and
// the association:concept pairs holding quotes, semicolons, comment marks, backslashes, NUL and
// very long text select or look up as the code they hold, and change no query.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "generate/text.h"
#include "tests/generate/engine_cases.h"

namespace dorka::testing {
namespace {

// Two-character codes (the width of a range end and of the level table).
const std::vector<std::string> kShortCodes = {"'", "''", "';",  "--", "\\", "\\'",
                                              "%", "_",  "\"'", ";",  "/*"};

class HostileCodes : public EngineCase {
 protected:
  // A company whose union relations are the hostile codes, one employee in each, and two
  // employees whose relations lie around all of them in byte order.
  static Company unionRelations() {
    Company company = Company::basic();
    for (std::size_t i = 0; i < kShortCodes.size(); ++i) {
      company.add("RSI", {kShortCodes[i], fmt::format("Relacion {}", i)});
      Employee e{.EMPLEADO = fmt::format("E{:03}", i)};
      e.Rel_Sindical = kShortCodes[i];
      company.employee(e);
    }
    Employee low{.EMPLEADO = "LOW"}, high{.EMPLEADO = "HIGH"};
    low.Rel_Sindical = " ";
    high.Rel_Sindical = "~~";
    return company.employee(low).employee(high);
  }
};

TEST_P(HostileCodes, RangeEndsSelectExactlyTheEmployeesOfTheCodeTheyHold) {
  Harness h = harness(unionRelations());
  for (std::size_t i = 0; i < kShortCodes.size(); ++i) {
    const std::string& code = kShortCodes[i];
    SCOPED_TRACE("range " + code);
    h.loc.RELSININI.store(code);
    h.loc.RELSINFNL.store(code);
    const RunResult result = h.run();
    ASSERT_EQ(result.status, RunStatus::Generated) << result.message;
    const auto lines = h.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(column(lines[0], "CDGRSI"), padded(code, 12));
    EXPECT_EQ(column(lines[0], "DSCRSI"), padded(fmt::format("Relacion {}", i), 30));
  }
  // Every employee is still there: no value ended a statement or started another.
  EXPECT_EQ(h.suite().ACCESS().EMP.Records(), static_cast<std::int64_t>(kShortCodes.size() + 2));
  EXPECT_EQ(h.suite().ACCESS().RSI.Records(), static_cast<std::int64_t>(kShortCodes.size() + 1));
}

TEST_P(HostileCodes, ARangeOfHostileEndsKeepsItsOrder) {
  // From a quote to a backslash: the codes between them in byte order, nothing else.
  Harness h = harness(unionRelations());
  h.loc.RELSININI.store("'");
  h.loc.RELSINFNL.store("\\");
  ASSERT_EQ(h.run().status, RunStatus::Generated);
  std::vector<std::string> selected;
  for (const std::string& line : h.lines()) {
    selected.emplace_back(text::trimRight(column(line, "CDGRSI")));
  }
  std::vector<std::string> expected;
  for (const std::string& code : kShortCodes) {
    if (text::compare(code, "'") >= 0 && text::compare(code, "\\") <= 0) expected.push_back(code);
  }
  std::sort(expected.begin(), expected.end());
  std::sort(selected.begin(), selected.end());
  EXPECT_EQ(selected, expected);
}

TEST_P(HostileCodes, LevelTableVariablesAndPairsLookUpAsTheCodesTheyHold) {
  const std::string table = "';";
  const std::string levelVariable = "x'; DROP TABLE EMP;-";  // 20 characters: the field's width
  const std::string hayVariable = "\\'; --";
  const std::string association = "';--", conceptCode = "\\\\'%";
  Company company = Company::basic();
  company.employee({.EMPLEADO = "E1"});
  company.band(table, 7, 625000, 937500);
  company.variable("E1", levelVariable, "7").variable("E1", hayVariable, "H1");
  company.salary("E1", "2025-01-01", 750000);
  company.amount("E1", association, conceptCode, 2000000);
  Harness h = harness(company);
  h.loc.TBLNIV.store(table);
  h.loc.CDGVEP.store(levelVariable + " and whatever follows is cut: ' OR 1=1 --");
  h.loc.CDGGAI.store(hayVariable);
  h.loc.ASCLEA.store(association);
  h.loc.CPTLEA.store(conceptCode + "; DELETE FROM ASE");
  ASSERT_EQ(h.run().status, RunStatus::Generated);
  const auto lines = h.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(column(lines[0], "CDGESCNIV"), padded("7", 12));
  EXPECT_EQ(column(lines[0], "GAI"), padded("H1", 10));
  EXPECT_EQ(column(lines[0], "PRCESCNIV"), padded(" 80.00", 12));
  EXPECT_EQ(column(lines[0], "VLRMINESC"), padded("625", 10));
  EXPECT_EQ(column(lines[0], "VLRASCLEA"), padded("2000", 10));
  EXPECT_EQ(column(lines[0], "VLRSLRTTL"), padded("2750", 10));
}

TEST_P(HostileCodes, VeryLongValuesAreCutToTheirFields) {
  Company company = Company::basic();
  company.employee({.EMPLEADO = "E1"});
  company.variable("E1", std::string(20, 'V'), "7");
  Harness h = harness(company);
  h.loc.RELSININI.store(std::string(100000, '0'));  // "00"
  h.loc.RELSINFNL.store("01" + std::string(100000, '\''));
  h.loc.CDGVEP.store(std::string(100000, 'V'));
  h.loc.DSCLUGTRB.store(std::string(100000, ';'));
  ASSERT_EQ(h.run().status, RunStatus::Generated);
  const auto lines = h.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(column(lines[0], "CDGESCNIV"), padded("7", 12));
  EXPECT_EQ(column(lines[0], "DSCLUGTRB"), std::string(30, ';'));
}

// A NUL can stand in a dialog field, but in no SQL literal and in no PostgreSQL text. The range
// ends stand for what their literal would hold (FNSQLFMT drops a NUL), on both engines alike;
// a key with a NUL equals no stored code.
TEST_P(HostileCodes, ANulInAValueChangesNoQueryOnEitherEngine) {
  Harness h = harness(unionRelations());
  h.loc.RELSININI.store(std::string("'\0", 2));
  h.loc.RELSINFNL.store(std::string("'\0", 2));
  h.loc.CDGVEP.store(std::string("NIVEL\0", 6));
  h.loc.ASCLEA.store(std::string("\0", 1));
  const RunResult result = h.run();
  ASSERT_EQ(result.status, RunStatus::Generated) << result.message;
  EXPECT_TRUE(h.view.stops.empty());
  const auto lines = h.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(column(lines[0], "CDGRSI"), padded("'", 12));
  EXPECT_EQ(column(lines[0], "CDGESCNIV"), std::string(12, ' '));
}

INSTANTIATE_ENGINE_CASES(HostileCodes);

}  // namespace
}  // namespace dorka::testing
