// Every code given on the command line reaches SQL (the run's query and look-ups, and the checks
// that warn of codes the tables lack) as the code it holds, on both engines: quotes, semicolons,
// comment marks, backslashes and very long values select, look up and warn as codes, and change
// no statement.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/fault_fixture.h"
#include "tests/generate/run_harness.h"

namespace dorka::testing {
namespace {

namespace fs = std::filesystem;

const std::string kRange = "';";
const std::string kLevelTable = "\\'";
const std::string kLevelVariable = "x'; DROP TABLE EMP;-";  // 20 characters, the field's width
const std::string kHayVariable = "%_\\ --";
const std::string kAssociation = "';--", kConcept = "\\'%:";
const std::string kWorkplace = "'; DELETE FROM EMP; --";

Company hostileCompany() {
  Company company = Company::basic();
  company.add("RSI", {kRange, "Relacion con comilla"});
  Employee chosen{.EMPLEADO = "E1"}, other{.EMPLEADO = "E2"};
  chosen.Rel_Sindical = kRange;
  company.employee(chosen).employee(other);
  company.add("VEP", {kLevelVariable, "Nivel"}).add("VEP", {kHayVariable, "HAY"});
  company.variable("E1", kLevelVariable, "7").variable("E1", kHayVariable, "H1");
  company.band(kLevelTable, 7, 625000, 937500);
  company.salary("E1", "2025-01-01", 750000);
  company.add("ASO", {kAssociation, "Asociacion"})
      .add("ASCP", {kAssociation, kConcept, "Concepto"});
  company.amount("E1", kAssociation, kConcept, 2000000);
  return company;
}

class HostileArguments : public ::testing::TestWithParam<suite::EngineKind> {};

TEST_P(HostileArguments, SelectLookUpAndWarnAsTheCodesTheyHold) {
  TestDatabase db(GetParam());
  hostileCompany().load(*db.connect());
  Scratch dir;
  const fs::path output = dir / "out.txt";
  const Finished r = runDorka({"generate",
                               "--database",
                               db.url(),
                               "--output",
                               output.string(),
                               "--cutoff",
                               "2026-12-31",
                               "--replace",
                               "--quiet",
                               "--from",
                               kRange,
                               "--to",
                               kRange + std::string(100000, '\''),
                               "--level-table",
                               kLevelTable,
                               "--level-var",
                               kLevelVariable + "; and the rest, cut: ' OR 1=1 --",
                               "--hay-var",
                               kHayVariable,
                               "--workplace",
                               kWorkplace,
                               "--leasing",
                               kAssociation + ":" + kConcept,
                               "--vehicle",
                               "x'y:z;w",
                               "--motorcycle",
                               "\\\\:--"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Warnings for the codes no table holds, and for those only.
  EXPECT_EQ(r.err,
            "aviso: --vehicle 'x'y' no existe en la tabla ASO\n"
            "aviso: --motorcycle '\\\\' no existe en la tabla ASO\n");
  const auto lines = linesOf(readBytes(output));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(column(lines[0], "CDGRSI"), padded(kRange, 12));
  EXPECT_EQ(column(lines[0], "DSCRSI"), padded("Relacion con comilla", 30));
  EXPECT_EQ(column(lines[0], "CDGESCNIV"), padded("7", 12));
  EXPECT_EQ(column(lines[0], "GAI"), padded("H1", 10));
  EXPECT_EQ(column(lines[0], "PRCESCNIV"), padded(" 80.00", 12));
  EXPECT_EQ(column(lines[0], "VLRASCLEA"), padded("2000", 10));
  EXPECT_EQ(column(lines[0], "DSCLUGTRB"), padded(kWorkplace, 30));

  // Nothing was dropped or deleted.
  auto engine = db.connect(suite::OpenMode::ReadOnly);
  auto count = engine->prepare("SELECT COUNT(*) FROM EMP");
  count->execute();
  ASSERT_TRUE(count->next());
  EXPECT_EQ(count->text(0), "2");
}

INSTANTIATE_TEST_SUITE_P(Engines, HostileArguments,
                         ::testing::Values(suite::EngineKind::SQLite,
                                           suite::EngineKind::PostgreSQL),
                         engineTestName);

}  // namespace
}  // namespace dorka::testing
