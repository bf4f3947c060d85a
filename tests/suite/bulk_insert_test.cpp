// Rows written with TableWriter: every character arrives, NULL stays NULL, rows are there
// before the next statement, a rejected row is reported, a rollback keeps nothing.
#include <gtest/gtest.h>

#include <string>

#include "suite/schema.h"
#include "suite/suite.h"
#include "tests/support/test_database.h"

namespace dorka::testing {
namespace {

using suite::DatabaseError;
using suite::Key;
using suite::tableDef;
using suite::TableWriter;

class BulkInsertTest : public EngineTest {
 protected:
  std::int64_t count(suite::Engine& engine, const std::string& sql) {
    auto statement = engine.prepare(sql);
    statement->execute();
    EXPECT_TRUE(statement->next());
    return std::stoll(std::string(statement->text(0)));
  }
};

TEST_P(BulkInsertTest, EveryCharacterArrives) {
  const std::string texts[] = {
      "tab\there",
      "line\nbreak",
      "carriage\rreturn",
      "back\\slash",
      "\\N",
      "\\.",
      "Núñez Peña, José María",
      "",
      " blanks  ",
      "quote ' and \"",
      "\\t literally",
  };
  {
    auto engine = connectEngine();
    suite::createSchema(*engine);
    TableWriter emv(*engine, tableDef("EMV"));
    int n = 0;
    for (const std::string& text : texts) emv.insert({"E1", "V" + std::to_string(n++), text});
    emv.insert({"E1", "NULL", {}});
  }
  auto s = openSuite();
  int n = 0;
  for (const std::string& text : texts) {
    suite::EMV.EMPLEADO = "E1", suite::EMV.VARIABLE = "V" + std::to_string(n++);
    ASSERT_EQ(s->ACCESS().EMV.FetchByKey(Key::EMVLLAVE), 0);
    EXPECT_EQ(suite::EMV.VALOR, text);
  }
  auto isNull = s->engine().prepare("SELECT VALOR FROM EMV WHERE VARIABLE = 'NULL'");
  isNull->execute();
  ASSERT_TRUE(isNull->next());
  EXPECT_TRUE(isNull->isNull(0));
  // The empty text is a text, not NULL.
  EXPECT_EQ(count(s->engine(), "SELECT COUNT(*) FROM EMV WHERE VALOR = ''"), 1);
}

TEST_P(BulkInsertTest, RowsAreThereBeforeTheNextStatementAndTheCommit) {
  auto engine = connectEngine();
  suite::createSchema(*engine);
  engine->beginWrite();
  TableWriter emp(*engine, tableDef("EMP"));
  TableWriter rsi(*engine, tableDef("RSI"));
  // Enough rows for several batches on PostgreSQL, two tables interleaved.
  constexpr int kRows = 30000;
  for (int i = 0; i < kRows; ++i) {
    emp.insert({"E" + std::to_string(i),
                std::string(30, 'x'),
                "Nombre",
                "01",
                "",
                "A",
                "C",
                "O",
                "1",
                "IND",
                "MENS",
                "ORD",
                "1980-01-01",
                {},
                {}});
    if (i % 100 == 0) rsi.insert({"R" + std::to_string(i), "Sindicato"});
  }
  EXPECT_EQ(count(*engine, "SELECT COUNT(*) FROM EMP"), kRows);
  EXPECT_EQ(count(*engine, "SELECT COUNT(*) FROM RSI"), kRows / 100);
  emp.insert({"LAST", "", "", "", "", "", "", "", "", "", "", "", {}, {}, {}});
  engine->commit();
  auto other = connectEngine(suite::OpenMode::ReadOnly);
  EXPECT_EQ(count(*other, "SELECT COUNT(*) FROM EMP"), kRows + 1);
}

TEST_P(BulkInsertTest, ARejectedRowIsReportedAndItsTransactionKeepsNothing) {
  auto engine = connectEngine();
  suite::createSchema(*engine);
  engine->beginWrite();
  TableWriter rsi(*engine, tableDef("RSI"));
  rsi.insert({"01", "Uno"});
  try {
    // SQLite refuses the row at once, PostgreSQL when its batch is sent.
    rsi.insert({"01  ", "The same code: trailing blanks never count"});
    rsi.finish();
    engine->commit();
    FAIL() << "a duplicate key was accepted";
  } catch (const DatabaseError& error) {
    EXPECT_NE(std::string(error.what()).find("RSI"), std::string::npos) << error.what();
  }
  engine->rollback();
  EXPECT_EQ(count(*engine, "SELECT COUNT(*) FROM RSI"), 0);
}

TEST_P(BulkInsertTest, ARollbackKeepsNothingAndSendsNothing) {
  auto engine = connectEngine();
  suite::createSchema(*engine);
  engine->beginWrite();
  {
    TableWriter rsi(*engine, tableDef("RSI"));
    rsi.insert({"01", "Uno"});
    engine->rollback();
  }
  EXPECT_EQ(count(*engine, "SELECT COUNT(*) FROM RSI"), 0);
}

TEST_P(BulkInsertTest, ARowOfTheWrongWidthIsRefused) {
  auto engine = connectEngine();
  suite::createSchema(*engine);
  TableWriter rsi(*engine, tableDef("RSI"));
  EXPECT_THROW(rsi.insert({"01"}), std::invalid_argument);
  EXPECT_THROW(rsi.insert({"01", "Uno", "extra"}), std::invalid_argument);
}

TEST_P(BulkInsertTest, ACodeLongerThanItsColumn) {
  auto engine = connectEngine();
  suite::createSchema(*engine);
  TableWriter tnm(*engine, tableDef("TNM"));
  tnm.insert({"MENSUAL", "Too long for CHAR(4)", 30.0, 1.0, 30.0});
  if (kind() == suite::EngineKind::PostgreSQL) {
    try {
      tnm.finish();
      FAIL() << "PostgreSQL took a code longer than CHAR(4)";
    } catch (const DatabaseError& error) {
      // The message names the table and the value.
      EXPECT_NE(std::string(error.what()).find("MENSUAL"), std::string::npos) << error.what();
    }
  } else {
    tnm.finish();  // a TEXT column takes it
    EXPECT_EQ(count(*engine, "SELECT COUNT(*) FROM TNM"), 1);
  }
}

INSTANTIATE_ENGINE_TESTS(BulkInsertTest);

}  // namespace
}  // namespace dorka::testing
