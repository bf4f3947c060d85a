// A session opened for a run reads and never writes: SQLite is opened read-only (not merely told
// to refuse queries that write), PostgreSQL sessions are read-only, inside a run's snapshot too.
#include <gtest/gtest.h>

#include <string>

#include "suite/schema.h"
#include "suite/suite.h"
#include "tests/support/test_database.h"

namespace dorka::testing {
namespace {

using suite::OpenMode;

// Every kind of statement that would change the database.
constexpr const char* kWrites[] = {
    "INSERT INTO RSI (CODIGO, DESCRIPCION) VALUES ('ZZ', 'nueva')",
    "UPDATE RSI SET DESCRIPCION = 'cambiada'",
    "DELETE FROM RSI",
    "CREATE TABLE NUEVA (A TEXT)",
    "DROP TABLE VSY",
    "ALTER TABLE RSI ADD COLUMN EXTRA TEXT",
    "CREATE INDEX RSI_DESCRIPCION ON RSI (DESCRIPCION)",
};

class ReadOnlySession : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    auto engine = connectEngine();
    suite::createSchema(*engine);
    suite::TableWriter(*engine, suite::tableDef("RSI")).insert({"01", "Sindicato Uno"});
  }
  // What the table holds, read by a session of its own.
  std::string rsiRows() {
    auto engine = connectEngine(OpenMode::ReadOnly);
    auto statement = engine->prepare("SELECT CODIGO, DESCRIPCION FROM RSI ORDER BY CODIGO");
    statement->execute();
    std::string rows;
    while (statement->next()) {
      rows += std::string(statement->text(0)) + "|" + std::string(statement->text(1)) + "\n";
    }
    return rows;
  }
};

TEST_P(ReadOnlySession, RefusesEveryWriteInsideAndOutsideTheRunsSnapshot) {
  const std::string before = rsiRows();
  auto session = openSuite(OpenMode::ReadOnly);
  for (const char* write : kWrites) {
    SCOPED_TRACE(write);
    EXPECT_THROW(session->engine().run(write), suite::DatabaseError);
    session->engine().beginReadSnapshot();
    EXPECT_THROW(session->engine().run(write), suite::DatabaseError);
    try {
      session->engine().endReadSnapshot();
    } catch (const suite::DatabaseError&) {
      session->engine().rollback();  // PostgreSQL: the failed statement ended the transaction
    }
  }
  EXPECT_EQ(rsiRows(), before);
}

TEST_P(ReadOnlySession, ABulkLoaderOfARunsSessionWritesNothing) {
  const std::string before = rsiRows();
  auto session = openSuite(OpenMode::ReadOnly);
  EXPECT_THROW(
      {
        suite::TableWriter writer(session->engine(), suite::tableDef("RSI"));
        writer.insert({"ZZ", "nueva"});
        writer.finish();
      },
      suite::DatabaseError);
  EXPECT_EQ(rsiRows(), before);
}

INSTANTIATE_ENGINE_TESTS(ReadOnlySession);

// SQLite: the file itself is open read-only, so even a session that lifts its own refusal
// cannot write.
class SqliteReadOnlyFile : public ReadOnlySession {};
TEST_P(SqliteReadOnlyFile, LiftingQueryOnlyDoesNotMakeTheSessionWritable) {
  const std::string before = rsiRows();
  auto session = openSuite(OpenMode::ReadOnly);
  session->engine().run("PRAGMA query_only = OFF");
  try {
    session->engine().run(kWrites[0]);
    ADD_FAILURE() << "the insert went through";
  } catch (const suite::DatabaseError& error) {
    EXPECT_NE(std::string(error.what()).find("readonly database"), std::string::npos)
        << error.what();
  }
  EXPECT_EQ(rsiRows(), before);
}
INSTANTIATE_TEST_SUITE_P(SQLite, SqliteReadOnlyFile, ::testing::Values(suite::EngineKind::SQLite),
                         engineTestName);

}  // namespace
}  // namespace dorka::testing
