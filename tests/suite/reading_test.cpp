// How column values reach the buffers: NULLs, dates good and bad, codes with padding.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "suite/day_number.h"
#include "suite/schema.h"
#include "suite/suite.h"
#include "tests/support/test_database.h"

namespace dorka::testing {
namespace {

using suite::Key;
using suite::tableDef;
using suite::TableWriter;

// Writes rows with a TableWriter that goes out of scope before a suite session opens, then checks
// what reading them leaves in the global buffers such as suite::EMP. Rows arrive in two ways:
// FetchByKey looks up the key members already set in the buffer, while SetQuery and NextRow step
// through a result, with 0 for a row and 33 at its end. Both fill the same buffers.
class ReadingTest : public EngineTest {};

TEST_P(ReadingTest, NullsReadAsBlankAndZeroAndOverwriteWhatTheBufferHeld) {
  {
    auto engine = connectEngine();
    suite::createSchema(*engine);
    TableWriter(*engine, tableDef("TIM")).insert({"01", 3.0, {}, {}, {}});
    TableWriter(*engine, tableDef("EMP"))
        .insert({"E1", {}, {}, "01", "", "A1", "C1", "O1", "1", "IND", "MENS", "ORD", {}, {}, {}});
    TableWriter(*engine, tableDef("EMV")).insert({"E1", "NIVEL", {}});
  }
  auto s = openSuite();

  suite::TIM.TABLA = "01";
  suite::TIM.NIVEL = 3;
  // These members are not part of the key. They start with stale values so that a NULL column
  // which was skipped, instead of stored as blank or 0, fails the checks below.
  suite::TIM.DESCRIPCION = "left over";
  suite::TIM.MINIMO = suite::TIM.MAXIMO = 123;
  ASSERT_EQ(s->ACCESS().TIM.FetchByKey(Key::TIMLLAVE), 0);
  EXPECT_EQ(suite::TIM.DESCRIPCION, "");
  EXPECT_EQ(suite::TIM.MINIMO, 0);
  EXPECT_EQ(suite::TIM.MAXIMO, 0);

  suite::EMV.EMPLEADO = "E1", suite::EMV.VARIABLE = "NIVEL", suite::EMV.VALOR = "left over";
  ASSERT_EQ(s->ACCESS().EMV.FetchByKey(Key::EMVLLAVE), 0);
  EXPECT_EQ(suite::EMV.VALOR, "");

  suite::EMP.APELLIDO = "left over";
  suite::EMP.F_INGRESO = 77;
  // The same rule on the query path, where no key is set: the NULL dates must replace the 77 in
  // F_INGRESO with 0.
  ASSERT_EQ(s->ACCESS().EMP.SetQuery("SELECT * FROM EMP"), 0);
  ASSERT_EQ(s->ACCESS().EMP.NextRow(), 0);
  EXPECT_EQ(suite::EMP.EMPLEADO, "E1");
  EXPECT_EQ(suite::EMP.APELLIDO, "");
  EXPECT_EQ(suite::EMP.NOMBRE, "");
  EXPECT_EQ(suite::EMP.F_NACIMIENTO, 0);
  EXPECT_EQ(suite::EMP.F_INGRESO, 0);
  EXPECT_EQ(suite::EMP.F_ULT_AUMENTO, 0);

  // A NULL where a code is expected (a query can give one) reads blank too.
  suite::VSY.TIPO_INTEGRAL = "left over";
  // With no FROM the query gives exactly one row, and the aliases tie its two NULLs to the buffer
  // members.
  ASSERT_EQ(s->ACCESS().VSY.SetQuery("SELECT NULL AS TIPO_INTEGRAL, NULL AS PCT_INTEGRAL"), 0);
  ASSERT_EQ(s->ACCESS().VSY.NextRow(), 0);
  EXPECT_EQ(suite::VSY.TIPO_INTEGRAL, "");
  EXPECT_EQ(suite::VSY.PCT_INTEGRAL, 0);
}

TEST_P(ReadingTest, CodesReadWithoutPaddingTextsAsStored) {
  {
    auto engine = connectEngine();
    suite::createSchema(*engine);
    TableWriter(*engine, tableDef("CCO")).insert({"C1  ", "  Centro con blancos  ", "PEP 1 "});
  }
  auto s = openSuite();
  // The key is set without the two trailing blanks the row was inserted with, and the fetch must
  // still find it.
  suite::CCO.CODIGO = "C1";
  ASSERT_EQ(s->ACCESS().CCO.FetchByKey(Key::CCOLLAVE), 0);
  EXPECT_EQ(suite::CCO.CODIGO, "C1");  // CHAR(20) pads, TEXT keeps "C1  ": both read "C1"
  // Only the code loses its padding. Trimming every column alike would break this text and PEP,
  // which keep their blanks.
  EXPECT_EQ(suite::CCO.DESCRIPCION, "  Centro con blancos  ");
  EXPECT_EQ(suite::CCO.PEP, "PEP 1 ");
}

TEST_P(ReadingTest, DatesBecomeDayNumbers) {
  {
    auto engine = connectEngine();
    suite::createSchema(*engine);
    TableWriter hsl(*engine, tableDef("HSL"));
    hsl.insert({"E1", "0001-01-01", 1.0});
    hsl.insert({"E2", "2024-02-29", 2.0});
    hsl.insert({"E3", "9999-12-31", 3.0});
  }
  auto s = openSuite();
  auto& hsl = s->ACCESS().HSL;
  ASSERT_EQ(hsl.SetQuery("SELECT * FROM HSL ORDER BY EMPLEADO"), 0);
  // The first expected day is a literal, which pins the origin: 0001-01-01 is day 1, so 0 stays
  // free to mean no date. ORDER BY EMPLEADO keeps the rows in step with this array.
  const std::int32_t expected[] = {1, dayNumberFromCivil(2024, 2, 29),
                                   dayNumberFromCivil(9999, 12, 31)};
  for (std::int32_t day : expected) {
    ASSERT_EQ(hsl.NextRow(), 0);
    EXPECT_EQ(suite::HSL.FECHA, day) << suite::HSL.EMPLEADO;
  }
  EXPECT_EQ(hsl.NextRow(), 33);
}

// Dates that are no date of ours: what each engine can hold.
TEST_P(ReadingTest, MalformedAndOutOfRangeDatesReadAsNoDate) {
  auto engine = connectEngine();
  suite::createSchema(*engine);
  std::vector<std::string> stored;
  // Some of these look nearly right: 2023-02-30 has the proper shape but names no real day,
  // 2023-1-5 lacks its zeros, and a good date followed by a time is refused as a whole.
  if (kind() == suite::EngineKind::SQLite) {
    // A TEXT column holds anything.
    stored = {"2023-02-30", "2023-13-01",          "2023-1-5",   "20230105", "abc", "",
              "0000-12-31", "2023-01-05 10:00:00", "-2023-01-05"};
  } else {
    // A DATE holds no malformed text, but dates before year 1 and the infinities.
    stored = {"0044-03-15 BC", "4713-01-01 BC", "infinity", "-infinity"};
  }
  {
    TableWriter emp(*engine, tableDef("EMP"));
    int n = 0;
    for (const std::string& date : stored) {
      emp.insert({"E" + std::to_string(n++), "A", "B", "01", "", "", "", "", "", "", "", "", date,
                  date, date});
    }
  }
  auto s = openSuite();
  auto& emp = s->ACCESS().EMP;
  ASSERT_EQ(emp.SetQuery("SELECT EMPLEADO, F_NACIMIENTO, F_INGRESO, F_ULT_AUMENTO FROM EMP"), 0);
  int rows = 0;
  while (emp.NextRow() == 0) {
    ++rows;
    EXPECT_EQ(suite::EMP.F_NACIMIENTO, 0) << suite::EMP.EMPLEADO;
    EXPECT_EQ(suite::EMP.F_INGRESO, 0) << suite::EMP.EMPLEADO;
    EXPECT_EQ(suite::EMP.F_ULT_AUMENTO, 0) << suite::EMP.EMPLEADO;
  }
  // A bad date must not drop its row, and a loop over no rows would check nothing: nine rows are
  // due on SQLite, four on PostgreSQL.
  EXPECT_EQ(rows, static_cast<int>(stored.size()));
}

TEST_P(ReadingTest, RealsReadBackBitForBit) {
  // 0.1 and 1.0 / 3.0 have no exact binary form, so passing them through a text with too few
  // digits would change them.
  const double values[] = {0.1,
                           1234567.89,
                           987654.321,
                           1e300,
                           -2.5e-300,
                           300000.5,
                           1.0 / 3.0,
                           -0.0,
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()};
  {
    auto engine = connectEngine();
    suite::createSchema(*engine);
    TableWriter ase(*engine, tableDef("ASE"));
    int n = 0;
    for (double v : values) ase.insert({"E1", "A", std::to_string(n++), v});
  }
  auto s = openSuite();
  int n = 0;
  for (double v : values) {
    suite::ASE.EMPLEADO = "E1", suite::ASE.ASOCIACION = "A";
    // Counts from 0 in the same order as the inserts, so CONCEPTO "2" fetches 987654.321.
    suite::ASE.CONCEPTO = std::to_string(n++);
    ASSERT_EQ(s->ACCESS().ASE.FetchByKey(Key::ASELLAVE), 0);
    // Compared exactly, with no tolerance, so a difference in the last digit fails.
    EXPECT_EQ(suite::ASE.VALOR, v);
  }
}

INSTANTIATE_ENGINE_TESTS(ReadingTest);

}  // namespace
}  // namespace dorka::testing
