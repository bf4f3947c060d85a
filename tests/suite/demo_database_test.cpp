// The demo company: the same seed gives the same rows on either engine, the summary counts
// what was written, and the demo parameters fit the data.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>
#include <string>

#include "suite/code_text.h"
#include "suite/demo_database.h"
#include "suite/helpers.h"
#include "suite/schema.h"
#include "suite/suite.h"
#include "tests/support/test_database.h"

namespace dorka::testing {
namespace {

using suite::Engine;

// Every row of every table, in key order, as text: codes without padding, reals as the
// shortest text that reads back the same value.
std::string contents(Engine& engine) {
  std::string out;
  for (const suite::TableDef& def : suite::allTables()) {
    // The column list is spelled out in the order of def.columns, so result column c below is
    // def.columns[c] on either engine.
    std::string columns, order;
    for (const auto& column : def.columns) {
      columns += (columns.empty() ? "" : ", ") + std::string(column.name);
    }
    // primaryKey holds indexes into def.columns, not names. Sorting by the key makes the text
    // independent of the order in which an engine happens to return rows; a table without a key
    // gets no ORDER BY.
    for (int key : def.primaryKey) {
      order += (order.empty() ? "" : ", ") + std::string(def.columns[key].name);
    }
    auto select = engine.prepare(fmt::format("SELECT {} FROM {}{}", columns, def.name,
                                             order.empty() ? "" : " ORDER BY " + order));
    select->execute();
    // The table name goes out before its rows, so an empty table still leaves a line and rows
    // cannot pass for those of a neighbouring table.
    out += def.name;
    out += '\n';
    while (select->next()) {
      for (int c = 0; c < select->columnCount(); ++c) {
        const auto kind = def.columns[c].kind;
        // A null is written as a word and an empty text as nothing before the bar, so the two stay
        // different in the comparison.
        if (select->isNull(c)) {
          out += "NULL";
        } else if (kind == suite::ColumnKind::Real) {
          out += fmt::format("{}", select->real(c));
        } else if (kind == suite::ColumnKind::Code) {
          // Padding depends on how a column is stored: "AB" and "AB  " both become "AB|" here,
          // while other texts keep their blanks.
          out += suite::withoutTrailingBlanks(select->text(c));
        } else {
          out += select->text(c);
        }
        out += '|';
      }
      out += '\n';
    }
  }
  return out;
}

// Runs a query whose first row starts with a whole number, such as a COUNT(*), and reads it
// through its text; std::stoll throws if that text is not a number.
std::int64_t count(Engine& engine, const std::string& sql) {
  auto statement = engine.prepare(sql);
  statement->execute();
  EXPECT_TRUE(statement->next()) << sql;
  return std::stoll(std::string(statement->text(0)));
}

TEST(DemoDatabase, TheSameSeedGivesTheSameCompanyAndAnotherSeedAnother) {
  std::string first, again, other;
  // Only the first element names the pair type; the braces after it are converted to that type.
  // Seed 7 is built twice and seed 8 once.
  for (auto [seed, target] : {std::pair{7ull, &first}, {7ull, &again}, {8ull, &other}}) {
    // A new database for each pass, so nothing one build wrote can reach the next.
    TestDatabase db(suite::EngineKind::SQLite);
    auto engine = db.connect();
    suite::buildDemoDatabase(*engine, {.employees = 500, .seed = seed});
    *target = contents(*engine);
  }
  // At least 100 bytes per employee, 50,000 in all: without this floor two empty texts would count
  // as the same company.
  EXPECT_GT(first.size(), 500u * 100u);
  // Comparing inside EXPECT_TRUE keeps a failure to the short message instead of printing both
  // texts.
  EXPECT_TRUE(first == again) << "the same seed gave different rows";
  EXPECT_FALSE(first == other) << "another seed gave the same rows";
}

TEST(DemoDatabase, BothEnginesHoldTheSameRows) {
  std::string rows[2];
  int i = 0;
  for (auto kind : {suite::EngineKind::SQLite, suite::EngineKind::PostgreSQL}) {
    TestDatabase db(kind);
    {
      // The building connection closes at the end of this block, so the rows compared are the ones
      // a second, read-only connection finds in the database.
      auto engine = db.connect();
      suite::buildDemoDatabase(*engine, {.employees = 300, .seed = 11});
    }
    auto reader = db.connect(suite::OpenMode::ReadOnly);
    rows[i++] = contents(*reader);
  }
  EXPECT_GT(rows[0].size(), 300u * 100u);
  EXPECT_TRUE(rows[0] == rows[1]) << "SQLite and PostgreSQL differ";
}

class DemoCompany : public EngineTest {};

TEST_P(DemoCompany, TheSummaryCountsWhatWasWritten) {
  auto engine = connectEngine();
  const suite::DemoSummary summary =
      suite::buildDemoDatabase(*engine, {.employees = 1000, .seed = 3});
  EXPECT_EQ(summary.employees, 1000);
  EXPECT_EQ(summary.employees, count(*engine, "SELECT COUNT(*) FROM EMP"));
  // An active employee is one whose ESTADO is empty; any other value counts as retired in the
  // difference checked below.
  EXPECT_EQ(summary.activeEmployees, count(*engine, "SELECT COUNT(*) FROM EMP WHERE ESTADO = ''"));
  EXPECT_EQ(summary.salaryHistoryRows, count(*engine, "SELECT COUNT(*) FROM HSL"));
  EXPECT_EQ(summary.associationRows, count(*engine, "SELECT COUNT(*) FROM ASE"));
  EXPECT_EQ(summary.variableRows, count(*engine, "SELECT COUNT(*) FROM EMV"));
  EXPECT_EQ(summary.bandRows, count(*engine, "SELECT COUNT(*) FROM TIM"));
  EXPECT_EQ(summary.bandRows, 30);
  // About 5 % retired.
  EXPECT_GT(summary.employees - summary.activeEmployees, 20);
  // 5 % of 1000 is 50, so the accepted 21 to 89 leaves room on both sides if the generator draws
  // differently.
  EXPECT_LT(summary.employees - summary.activeEmployees, 90);
  // The whole company opens as a suite.
  engine.reset();
  // The suite opens its own connection, after the one that built the data has been released.
  auto s = openSuite();
  EXPECT_EQ(s->ACCESS().EMP.Records(), 1000);
}

TEST_P(DemoCompany, TheDemoParametersFitTheData) {
  auto engine = connectEngine();
  suite::buildDemoDatabase(*engine, {.employees = 2000, .seed = 5});
  auto n = [&](const std::string& sql) { return count(*engine, sql); };
  namespace demo = suite::demo;

  // The range covers every employee; "09" is used but missing from RSI.
  EXPECT_EQ(n(fmt::format("SELECT COUNT(*) FROM EMP WHERE Rel_Sindical < '{}' OR "
                          "Rel_Sindical > '{}'",
                          demo::RangeFrom, demo::RangeTo)),
            0);
  EXPECT_EQ(n("SELECT COUNT(*) FROM RSI"), 6);
  EXPECT_GT(n("SELECT COUNT(*) FROM EMP WHERE Rel_Sindical = '09'"), 0);
  EXPECT_EQ(n("SELECT COUNT(*) FROM RSI WHERE CODIGO = '09'"), 0);

  // The level table, the two variables and the five association pairs exist.
  EXPECT_EQ(n(fmt::format("SELECT COUNT(*) FROM TIM WHERE TABLA = '{}'", demo::LevelTable)), 15);
  for (const char* variable : {demo::LevelVariable, demo::HayVariable}) {
    EXPECT_EQ(n(fmt::format("SELECT COUNT(*) FROM VEP WHERE CODIGO = '{}'", variable)), 1);
  }
  // Every employee has a level; a few (about 2 %) have no job evaluation.
  EXPECT_EQ(n(fmt::format("SELECT COUNT(*) FROM EMV WHERE VARIABLE = '{}'", demo::LevelVariable)),
            2000);
  // 2 % of 2000 is 40, so about 1960 rows are expected, inside the bounds of 1901 to 1989.
  const auto evaluated =
      n(fmt::format("SELECT COUNT(*) FROM EMV WHERE VARIABLE = '{}'", demo::HayVariable));
  EXPECT_GT(evaluated, 1900);
  EXPECT_LT(evaluated, 1990);
  // pair[0] is the association code and pair[1] the concept. The pair must be defined once in
  // ASCP, its association once in ASO, and more than ten ASE rows must use it.
  for (const auto* pair :
       {demo::Leasing, demo::FieldPayroll, demo::FieldWorks, demo::Vehicle, demo::Motorcycle}) {
    EXPECT_EQ(n(fmt::format("SELECT COUNT(*) FROM ASCP WHERE ASOCIACION = '{}' AND CONCEPTO = "
                            "'{}'",
                            pair[0], pair[1])),
              1)
        << pair[0] << "/" << pair[1];
    EXPECT_EQ(n(fmt::format("SELECT COUNT(*) FROM ASO WHERE CODIGO = '{}'", pair[0])), 1);
    EXPECT_GT(n(fmt::format("SELECT COUNT(*) FROM ASE WHERE ASOCIACION = '{}' AND CONCEPTO = "
                            "'{}'",
                            pair[0], pair[1])),
              10)
        << pair[0] << "/" << pair[1];
  }
  EXPECT_EQ(n("SELECT COUNT(*) FROM VSY WHERE PCT_INTEGRAL = 30 AND TIPO_INTEGRAL = 'INT'"), 1);
  EXPECT_GT(n("SELECT COUNT(*) FROM EMP WHERE TIPO_SALARIO = 'INT'"), 0);

  // A few codes their tables lack: an area, a cost centre, a payroll type.
  for (const char* missing :
       {"SELECT COUNT(*) FROM EMP WHERE AREA NOT IN (SELECT CODIGO FROM ARE)",
        "SELECT COUNT(*) FROM EMP WHERE CCOSTO NOT IN (SELECT CODIGO FROM CCO)",
        "SELECT COUNT(*) FROM EMP WHERE TIPO_NOMINA NOT IN (SELECT CODIGO FROM TNM)"}) {
    // Some employees but fewer than a tenth of the 2000. The lower bound also catches a NULL
    // CODIGO in the subquery, which would make NOT IN true for no row.
    EXPECT_GT(n(missing), 0) << missing;
    EXPECT_LT(n(missing), 200) << missing;
  }
  // An area code longer than 4 characters, job codes longer than 12, jobs without a group.
  EXPECT_GT(n("SELECT COUNT(*) FROM ARE WHERE LENGTH(CODIGO) > 4"), 0);
  // RTRIM leaves padding out of the length, so a short code stored with blanks does not pass for a
  // long one.
  EXPECT_GE(n("SELECT COUNT(*) FROM OFI WHERE LENGTH(RTRIM(CODIGO)) > 12"), 2);
  EXPECT_EQ(n("SELECT COUNT(*) FROM OFI WHERE GRUPO <> ''"), 0);
  // Unlike area, cost centre and payroll type, a job code always has its row, so the long codes
  // counted next belong to jobs that exist.
  EXPECT_EQ(n("SELECT COUNT(*) FROM EMP WHERE OFICIO NOT IN (SELECT CODIGO FROM OFI)"), 0);
  EXPECT_GT(n("SELECT COUNT(*) FROM EMP WHERE LENGTH(RTRIM(OFICIO)) > 12"), 0);
  EXPECT_EQ(n("SELECT COUNT(*) FROM CTB WHERE LENGTH(CODIGO) > 4"), 0);
  // The three payroll types and their factors.
  EXPECT_EQ(n("SELECT COUNT(*) FROM TNM WHERE (FACTOR_MULT = 30 AND FACTOR_DIV1 = 1 AND "
              "FACTOR_DIV2 = 30) OR (FACTOR_MULT = 2 AND FACTOR_DIV1 = 1 AND FACTOR_DIV2 = 1) OR "
              "(FACTOR_MULT = 30 AND FACTOR_DIV1 = 1 AND FACTOR_DIV2 = 1)"),
            3);

  // Names of the country: accents and ñ.
  EXPECT_GT(n("SELECT COUNT(*) FROM EMP WHERE APELLIDO LIKE '%ñ%'"), 0);
  EXPECT_GT(n("SELECT COUNT(*) FROM EMP WHERE NOMBRE LIKE '%é%'"), 0);

  // Dates within their ranges; a few employees without any salary history.
  EXPECT_EQ(n("SELECT COUNT(*) FROM EMP WHERE F_NACIMIENTO < '1960-01-01' OR F_NACIMIENTO > "
              "'2004-12-31' OR F_INGRESO < '1990-01-01' OR F_INGRESO > '2026-12-31'"),
            0);
  // A comparison with NULL is not true in SQL, so the range query above passes over missing dates;
  // this one counts them.
  EXPECT_EQ(n("SELECT COUNT(*) FROM EMP WHERE F_NACIMIENTO IS NULL OR F_INGRESO IS NULL"), 0);
  const std::int64_t withoutHistory =
      n("SELECT COUNT(*) FROM EMP WHERE EMPLEADO NOT IN (SELECT EMPLEADO FROM HSL)");
  EXPECT_GT(withoutHistory, 0);
  EXPECT_LT(withoutHistory, 100);
  // The inner query gives one row per employee with five or more history rows, so zero means
  // nobody has more than four. The alias x is there because some PostgreSQL releases refuse a
  // subquery in FROM without one.
  EXPECT_EQ(n("SELECT COUNT(*) FROM (SELECT EMPLEADO FROM HSL GROUP BY EMPLEADO HAVING "
              "COUNT(*) > 4) x"),
            0);
  // The last raise is the latest history date of those with a raise.
  EXPECT_EQ(n("SELECT COUNT(*) FROM EMP WHERE F_ULT_AUMENTO IS NOT NULL AND F_ULT_AUMENTO <> "
              "(SELECT MAX(FECHA) FROM HSL WHERE HSL.EMPLEADO = EMP.EMPLEADO)"),
            0);
  // More than half of the 2000 have a raise, so the zero above does not come from having no dates
  // to compare.
  EXPECT_GT(n("SELECT COUNT(*) FROM EMP WHERE F_ULT_AUMENTO IS NOT NULL"), 1000);
  // The history starts at the hire date.
  EXPECT_EQ(n("SELECT COUNT(*) FROM EMP WHERE EMPLEADO IN (SELECT EMPLEADO FROM HSL) AND "
              "F_INGRESO <> (SELECT MIN(FECHA) FROM HSL WHERE HSL.EMPLEADO = EMP.EMPLEADO)"),
            0);
}

// The level variable matches the salary roughly: most monthly salaries lie in the band of
// the employee's level.
TEST_P(DemoCompany, LevelsMatchSalaries) {
  {
    // Scoped so that this connection is closed before the suite opens its own.
    auto engine = connectEngine();
    suite::buildDemoDatabase(*engine, {.employees = 1000, .seed = 9});
  }
  auto s = openSuite();
  // Level to its lowest and highest monthly salary.
  std::map<int, std::pair<double, double>> bands;
  auto& tim = s->ACCESS().TIM;
  ASSERT_EQ(tim.SetQuery("SELECT * FROM TIM WHERE TABLA = ?", {std::string("01")}), 0);
  while (tim.NextRow() == 0) {
    // NextRow overwrites the suite::TIM buffer, so the limits are copied out here. The cast drops
    // a fraction: levels 7 and 7.5 would share one entry and the count below would fall short.
    bands[static_cast<int>(suite::TIM.NIVEL)] = {suite::TIM.MINIMO, suite::TIM.MAXIMO};
  }
  ASSERT_EQ(bands.size(), 15u);
  EXPECT_GT(bands[1].first, 1000000);  // in the millions...
  EXPECT_LT(bands[15].second, 50000000);

  auto& emp = s->ACCESS().EMP;
  // The loop keeps this query open while it looks up other tables; those fill the TNM, HSL and EMV
  // buffers and leave the current employee in suite::EMP.
  ASSERT_EQ(emp.SetQuery("SELECT * FROM EMP ORDER BY EMPLEADO"), 0);
  int checked = 0, inBand = 0;
  while (emp.NextRow() == 0) {
    suite::TNM.CODIGO = suite::EMP.TIPO_NOMINA;
    // The key is read from the buffer set just above. Some employees have a payroll type that TNM
    // lacks, and without its factors no monthly salary can be worked out.
    if (s->ACCESS().TNM.FetchByKey(suite::Key::TNMLLAVE) != 0) continue;
    // Takes the employee from suite::EMP and puts the latest salary in suite::HSL; it is not 0 for
    // the few without history, who are skipped.
    if (suite::O_CNSHSL(*s) != 0) continue;
    suite::EMV.EMPLEADO = suite::EMP.EMPLEADO, suite::EMV.VARIABLE = "NIVEL";
    // A miss ends the test instead of skipping the employee, because everyone must have a level.
    ASSERT_EQ(s->ACCESS().EMV.FetchByKey(suite::Key::EMVLLAVE), 0);
    const int level = std::stoi(suite::EMV.VALOR);
    ASSERT_TRUE(level >= 1 && level <= 15) << suite::EMV.VALOR;
    // Brings a salary to a month: with factors 30, 1, 30 it stays 3,000,000; with 2, 1, 1 a salary
    // of 1,500,000 gives 3,000,000; with 30, 1, 1 so does 100,000.
    const double monthly = suite::HSL.SALARIO / (suite::TNM.FACTOR_DIV1 * suite::TNM.FACTOR_DIV2) *
                           suite::TNM.FACTOR_MULT;
    ++checked;
    // The band is widened by 3 % at each end: limits of 1,000,000 and 1,500,000 accept 970,000 to
    // 1,545,000.
    if (monthly >= bands[level].first * 0.97 && monthly <= bands[level].second * 1.03) ++inBand;
  }
  // Fewer than 100 of the 1000 may be skipped above, so the share below rests on nearly the whole
  // company.
  EXPECT_GT(checked, 900);
  // Integer arithmetic from left to right: 950 checked gives 7600 / 10 = 760, so at least 761 must
  // be in band. Dividing 8 by 10 first would give 0.
  EXPECT_GT(inBand, checked * 8 / 10) << inBand << " of " << checked;
  EXPECT_LT(inBand, checked) << "no salary ever outside its band";
}

INSTANTIATE_ENGINE_TESTS(DemoCompany);

}  // namespace
}  // namespace dorka::testing
