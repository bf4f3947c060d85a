// The suite's helpers: the query literal FNSQLFMT and the salary-history lookup O_CNSHSL.
#include <gtest/gtest.h>

#include <string>

#include "suite/bulk_lookups.h"
#include "suite/day_number.h"
#include "suite/helpers.h"
#include "suite/schema.h"
#include "tests/support/test_database.h"

namespace dorka::testing {
namespace {

using namespace std::string_literals;
using suite::tableDef;
using suite::TableWriter;

TEST(FNSQLFMT, MakesOneCompleteLiteral) {
  struct Case {
    std::string value, literal;
  } cases[] = {
      {"", "''"},
      {" ", "' '"},
      {"01", "'01'"},
      {"1 ", "'1 '"},             // trailing blanks kept
      {"O'Brien", "'O''Brien'"},  // a quote is doubled
      {"'", "''''"},
      {"''", "''''''"},
      {"' OR '1'='1", "''' OR ''1''=''1'"},  // stays one literal
      {"a\\'b", "'a\\''b'"},                 // a backslash is an ordinary character
      {"Peña Núñez", "'Peña Núñez'"},
      {"a\0b"s, "'ab'"},  // NUL, which no literal can hold, is dropped
      {"--", "'--'"},
  };
  for (const Case& c : cases) EXPECT_EQ(suite::FNSQLFMT(c.value), c.literal) << c.literal;
}

// Each literal, read back by the engine, is the value it was made from (without NULs).
class FnsqlfmtOnEngines : public EngineTest {};

TEST_P(FnsqlfmtOnEngines, TheEngineReadsTheValueBack) {
  auto engine = connectEngine();
  for (const std::string value :
       {"", " ", "O'Brien", "'", "' OR '1'='1", "a\\'b", "Peña", "x'); DROP TABLE t; --"}) {
    auto select = engine->prepare("SELECT " + suite::FNSQLFMT(value));
    select->execute();
    ASSERT_TRUE(select->next()) << value;
    EXPECT_EQ(select->text(0), value);
  }
}

INSTANTIATE_ENGINE_TESTS(FnsqlfmtOnEngines);

class SalaryHistoryTest : public EngineTest {
 protected:
  std::unique_ptr<suite::Suite> suiteWithHistory() {
    {
      auto engine = connectEngine();
      suite::createSchema(*engine);
      TableWriter hsl(*engine, tableDef("HSL"));
      // Out of date order on purpose; the latest is not the largest nor the last inserted.
      hsl.insert({"E1", "2021-03-01", 2000000.0});
      hsl.insert({"E1", "2024-01-15", 2600000.0});
      hsl.insert({"E1", "2019-07-01", 1800000.0});
      hsl.insert({"E1", "2023-12-31", 9999999.0});
      hsl.insert({"E2", "2020-01-01", 1500000.0});
      hsl.insert({"E10", "2025-05-05", 7.0});  // shares a prefix with E1
    }
    return openSuite();
  }
};

TEST_P(SalaryHistoryTest, TheLatestRowApplies) {
  auto s = suiteWithHistory();
  suite::EMP.EMPLEADO = "E1";
  ASSERT_EQ(suite::O_CNSHSL(*s), 0);
  EXPECT_EQ(suite::HSL.EMPLEADO, "E1");
  EXPECT_EQ(suite::HSL.FECHA, dayNumberFromCivil(2024, 1, 15));
  EXPECT_EQ(suite::HSL.SALARIO, 2600000.0);

  suite::EMP.EMPLEADO = "E2  ";  // trailing blanks do not count
  ASSERT_EQ(suite::O_CNSHSL(*s), 0);
  EXPECT_EQ(suite::HSL.SALARIO, 1500000.0);
  EXPECT_EQ(suite::HSL.EMPLEADO, "E2");
}

TEST_P(SalaryHistoryTest, NoRowGivesOneAndTouchesNoBuffer) {
  auto s = suiteWithHistory();
  suite::EMP.EMPLEADO = "E3";
  suite::EMP.TIPO_NOMINA = "MENS";
  suite::TNM.CODIGO = "MENS", suite::TNM.FACTOR_DIV2 = 30;
  suite::VSY.TIPO_INTEGRAL = "INT", suite::VSY.PCT_INTEGRAL = 30;
  suite::HSL.SALARIO = 123;
  EXPECT_EQ(suite::O_CNSHSL(*s), 1);
  EXPECT_EQ(suite::HSL.SALARIO, 123);  // the caller clears it
  EXPECT_EQ(suite::HSL.EMPLEADO, "");
  EXPECT_EQ(suite::EMP.EMPLEADO, "E3");
  EXPECT_EQ(suite::EMP.TIPO_NOMINA, "MENS");
  EXPECT_EQ(suite::TNM.FACTOR_DIV2, 30);
  EXPECT_EQ(suite::VSY.PCT_INTEGRAL, 30);

  suite::EMP.EMPLEADO = "E1\0"s;  // no stored code can equal it
  EXPECT_EQ(suite::O_CNSHSL(*s), 1);
  suite::EMP.EMPLEADO = "";
  EXPECT_EQ(suite::O_CNSHSL(*s), 1);
}

TEST_P(SalaryHistoryTest, AFoundRowTouchesOnlyTheHistoryBuffer) {
  auto s = suiteWithHistory();
  suite::EMP.clear();
  suite::EMP.EMPLEADO = "E1";
  suite::EMP.APELLIDO = "Peña";
  const suite::EMPRecord employee = suite::EMP;
  suite::TNM.CODIGO = "QUIN", suite::TNM.FACTOR_MULT = 2;
  ASSERT_EQ(suite::O_CNSHSL(*s), 0);
  EXPECT_EQ(suite::EMP.APELLIDO, employee.APELLIDO);
  EXPECT_EQ(suite::EMP.EMPLEADO, employee.EMPLEADO);
  EXPECT_EQ(suite::TNM.CODIGO, "QUIN");
  EXPECT_EQ(suite::TNM.FACTOR_MULT, 2);
}

INSTANTIATE_ENGINE_TESTS(SalaryHistoryTest);

// Only SQLite admits a history row without a date (the key makes it NOT NULL on PostgreSQL).
TEST(SalaryHistorySqlite, ARowWithoutADateIsOlderThanAnyDatedRow) {
  TestDatabase db(suite::EngineKind::SQLite);
  {
    auto engine = db.connect();
    suite::createSchema(*engine);
    TableWriter hsl(*engine, tableDef("HSL"));
    hsl.insert({"E1", {}, 5000000.0});
    hsl.insert({"E1", "2001-01-01", 1000000.0});
    hsl.insert({"E2", {}, 750000.0});
  }
  clearAllBuffers();
  auto s = suite::Suite::open(db.url(), suite::OpenMode::ReadOnly);
  suite::EMP.EMPLEADO = "E1";
  ASSERT_EQ(suite::O_CNSHSL(*s), 0);
  EXPECT_EQ(suite::HSL.SALARIO, 1000000.0);
  EXPECT_EQ(suite::HSL.FECHA, dayNumberFromCivil(2001, 1, 1));
  // With nothing but the undated row, that row applies.
  suite::EMP.EMPLEADO = "E2";
  ASSERT_EQ(suite::O_CNSHSL(*s), 0);
  EXPECT_EQ(suite::HSL.SALARIO, 750000.0);
  EXPECT_EQ(suite::HSL.FECHA, 0);
  clearAllBuffers();
}

// SQLite keeps dates as text, so a history row can hold one the program reads as no date, or a
// year of five digits. The latest row is the one whose date reads as the latest day, whether
// the rows are read key by key or in bulk beside the employees.
TEST(SalaryHistorySqlite, TheLatestRowIsTheLatestDayAsTheProgramReadsDates) {
  TestDatabase db(suite::EngineKind::SQLite);
  {
    auto engine = db.connect();
    suite::createSchema(*engine);
    TableWriter hsl(*engine, tableDef("HSL"));
    hsl.insert({"E1", "2024-05-01", 100.0});
    hsl.insert({"E1", "garbage", 999.0});      // sorts after every date as text
    hsl.insert({"E2", "10000-01-01", 777.0});  // sorts before 2024 as text
    hsl.insert({"E2", "2024-05-01", 100.0});
    hsl.insert({"E3", "2024-02-30", 5.0});  // no such day: no date
    hsl.insert({"E3", {}, 6.0});
    hsl.insert({"E3", "1999-12-31", 7.0});
  }
  struct Case {
    const char* employee;
    double salary;
    std::int32_t day;
  };
  const Case cases[] = {{"E1", 100.0, dayNumberFromCivil(2024, 5, 1)},
                        {"E2", 777.0, dayNumberFromCivil(10000, 1, 1)},
                        {"E3", 7.0, dayNumberFromCivil(1999, 12, 31)}};
  clearAllBuffers();
  auto s = suite::Suite::open(db.url(), suite::OpenMode::ReadOnly);
  for (const Case& c : cases) {  // key by key
    suite::EMP.EMPLEADO = c.employee;
    ASSERT_EQ(suite::O_CNSHSL(*s), 0) << c.employee;
    EXPECT_EQ(suite::HSL.SALARIO, c.salary) << c.employee;
    EXPECT_EQ(suite::HSL.FECHA, c.day) << c.employee;
  }
  s->engine().beginReadSnapshot();
  suite::LatestSalaries inBulk(s->engine());
  for (const Case& c : cases) {
    suite::HSLRecord row;
    ASSERT_EQ(inBulk.find(c.employee, row), suite::Served::Found) << c.employee;
    EXPECT_EQ(row.SALARIO, c.salary) << c.employee;
    EXPECT_EQ(row.FECHA, c.day) << c.employee;
  }
  s->engine().endReadSnapshot();
  clearAllBuffers();
}

}  // namespace
}  // namespace dorka::testing
