// A table's query: errors and their texts, bound values, columns found by name, rows streamed
// with key fetches between them, row counts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <string>

#include <fmt/format.h>

#include "suite/code_text.h"
#include "suite/helpers.h"
#include "suite/schema.h"
#include "suite/sqlite_stream_connections.h"
#include "suite/suite.h"
#include "tests/support/test_database.h"

namespace dorka::testing {
namespace {

using suite::Key;
using suite::tableDef;
using suite::TableWriter;

std::vector<suite::Value> employee(const std::string& code, const std::string& union_,
                                   const std::string& status = "") {
  return {code, "Apellido " + code, "Nombre", union_, status, "A1",         "C1",
          "O1", "C" + code,         "IND",    "MENS", "ORD",  "1980-01-01", "2010-01-01",
          {}};
}

class QueryTest : public EngineTest {
 protected:
  void createWith(const std::vector<std::vector<suite::Value>>& employees) {
    auto engine = connectEngine();
    suite::createSchema(*engine);
    engine->beginWrite();
    TableWriter emp(*engine, tableDef("EMP"));
    for (const auto& row : employees) emp.insert(row);
    TableWriter rsi(*engine, tableDef("RSI"));
    for (const char* code : {"01", "02", "03"})
      rsi.insert({code, std::string("Sindicato ") + code});
    engine->commit();
  }
};

TEST_P(QueryTest, ARejectedQuerySaysWhichTableAndWhatTheEngineSaid) {
  createWith({employee("E1", "01")});
  auto s = openSuite();
  auto& emp = s->ACCESS().EMP;
  EXPECT_EQ(emp.SetQuery("SELECT * FORM EMP"), 90);
  EXPECT_EQ(emp.ErrorCode(), 90);
  EXPECT_EQ(emp.Error(), "Error en la consulta de la tabla EMP");
  EXPECT_NE(emp.FileError().find("FORM"), std::string::npos) << emp.FileError();
  EXPECT_EQ(emp.NextRow(), 33);

  EXPECT_EQ(emp.SetQuery("SELECT * FROM NO_SUCH_TABLE"), 90);
  std::string engineText = emp.FileError();
  for (char& c : engineText) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(engineText.find("no_such_table"), std::string::npos) << emp.FileError();

  // The next good query clears the error state and reads as usual.
  ASSERT_EQ(emp.SetQuery("SELECT * FROM EMP"), 0);
  EXPECT_EQ(emp.ErrorCode(), 0);
  EXPECT_EQ(emp.Error(), "");
  EXPECT_EQ(emp.FileError(), "");
  ASSERT_EQ(emp.NextRow(), 0);
  EXPECT_EQ(suite::EMP.EMPLEADO, "E1");
}

TEST_P(QueryTest, AValueWithAQuoteSelectsAsTheCodeItHolds) {
  createWith(
      {employee("E1", "A'"), employee("E2", "A"), employee("E3", "B"), employee("E4", "A'", "R")});
  auto s = openSuite();
  auto& emp = s->ACCESS().EMP;
  auto selected = [&] {
    std::vector<std::string> codes;
    while (emp.NextRow() == 0) codes.push_back(suite::EMP.EMPLEADO);
    return codes;
  };
  using Codes = std::vector<std::string>;

  // Bound as parameters.
  ASSERT_EQ(emp.SetQuery("SELECT * FROM EMP WHERE Rel_Sindical = ? AND ESTADO = ? ORDER BY "
                         "EMPLEADO",
                         {std::string("A'"), std::string(" ")}),
            0)
      << emp.FileError();
  EXPECT_EQ(selected(), Codes{"E1"});

  // Or quoted into the text.
  ASSERT_EQ(emp.SetQuery("SELECT * FROM EMP  WHERE  EMP.Rel_Sindical  >= " + suite::FNSQLFMT("A'") +
                         " AND  EMP.Rel_Sindical <= " + suite::FNSQLFMT("A'") +
                         " AND  EMP.ESTADO = " + suite::FNSQLFMT(" ") +
                         " ORDER BY EMP.EMPLEADO,EMP.APELLIDO"),
            0)
      << emp.FileError();
  EXPECT_EQ(selected(), Codes{"E1"});

  // A value written to break out of its literal stays a value.
  ASSERT_EQ(emp.SetQuery("SELECT * FROM EMP WHERE Rel_Sindical = " +
                         suite::FNSQLFMT("' OR '1'='1") + " ORDER BY EMPLEADO"),
            0);
  EXPECT_EQ(selected(), Codes{});
  ASSERT_EQ(emp.SetQuery("SELECT * FROM EMP WHERE Rel_Sindical = ?", {std::string("x' OR 'a'='a")}),
            0);
  EXPECT_EQ(selected(), Codes{});
}

TEST_P(QueryTest, ResultColumnsFindTheirBufferMembersByName) {
  createWith({employee("E1", "01")});
  auto s = openSuite();
  auto& emp = s->ACCESS().EMP;
  suite::EMP.CEDULA = "left over";
  suite::EMP.F_INGRESO = 5;
  ASSERT_EQ(emp.SetQuery("SELECT apellido AS Apellido, 42 AS NOT_A_COLUMN, EMP.empleado "
                         "FROM emp"),
            0);
  ASSERT_EQ(emp.NextRow(), 0);
  EXPECT_EQ(suite::EMP.EMPLEADO, "E1");
  EXPECT_EQ(suite::EMP.APELLIDO, "Apellido E1");
  // Columns the query lacks are blank or 0: the buffer is cleared for each row.
  EXPECT_EQ(suite::EMP.CEDULA, "");
  EXPECT_EQ(suite::EMP.F_INGRESO, 0);
  EXPECT_EQ(emp.NextRow(), 33);
}

TEST_P(QueryTest, RowsStreamPastOneBatchWhileKeyFetchesRunBetweenThem) {
  // More rows than one cursor batch, so the cursor is fetched from several times.
  constexpr int kEmployees = 2345;
  std::vector<std::vector<suite::Value>> rows;
  for (int i = 0; i < kEmployees; ++i) {
    char code[16];
    std::snprintf(code, sizeof code, "E%05d", i);
    rows.push_back(employee(code, i % 4 == 3 ? "09" : "0" + std::to_string(i % 4 + 1)));
  }
  createWith(rows);

  for (bool snapshot : {false, true}) {
    SCOPED_TRACE(snapshot ? "inside a read snapshot" : "without a snapshot");
    auto s = openSuite();
    if (snapshot) s->engine().beginReadSnapshot();
    auto& emp = s->ACCESS().EMP;
    auto& rsi = s->ACCESS().RSI;
    ASSERT_EQ(emp.SetQuery("SELECT * FROM EMP ORDER BY EMPLEADO"), 0) << emp.FileError();
    int seen = 0, found = 0;
    while (emp.NextRow() == 0) {
      char code[16];
      std::snprintf(code, sizeof code, "E%05d", seen);
      ASSERT_EQ(suite::EMP.EMPLEADO, code);
      ++seen;
      suite::RSI.clear();
      suite::RSI.CODIGO = suite::EMP.Rel_Sindical;
      if (rsi.FetchByKey(Key::RSILLAVE) == 0) {
        ++found;
        EXPECT_EQ(suite::RSI.DESCRIPCION, "Sindicato " + suite::EMP.Rel_Sindical);
      }
      if (seen == 1500) {
        EXPECT_EQ(emp.Records(), kEmployees);
      }
    }
    EXPECT_EQ(seen, kEmployees);
    EXPECT_EQ(found, kEmployees - kEmployees / 4);
    EXPECT_EQ(rsi.fetches(), kEmployees);
    EXPECT_EQ(emp.NextRow(), 33);
    if (snapshot) s->engine().endReadSnapshot();
  }
}

TEST_P(QueryTest, TwoQueriesReadSideBySide) {
  createWith({employee("E1", "01"), employee("E2", "02")});
  auto s = openSuite();
  ASSERT_EQ(s->ACCESS().RSI.SetQuery("SELECT * FROM RSI ORDER BY CODIGO"), 0);
  ASSERT_EQ(s->ACCESS().EMP.SetQuery("SELECT * FROM EMP ORDER BY EMPLEADO"), 0);
  ASSERT_EQ(s->ACCESS().RSI.NextRow(), 0);
  ASSERT_EQ(s->ACCESS().EMP.NextRow(), 0);
  ASSERT_EQ(s->ACCESS().RSI.NextRow(), 0);
  ASSERT_EQ(s->ACCESS().EMP.NextRow(), 0);
  EXPECT_EQ(suite::RSI.CODIGO, "02");
  EXPECT_EQ(suite::EMP.EMPLEADO, "E2");
  EXPECT_EQ(s->ACCESS().EMP.NextRow(), 33);
  ASSERT_EQ(s->ACCESS().RSI.NextRow(), 0);
  EXPECT_EQ(suite::RSI.CODIGO, "03");
}

TEST_P(QueryTest, RecordsCountsTheWholeTable) {
  createWith({employee("E1", "01"), employee("E2", "02", "R"), employee("E3", "09")});
  auto s = openSuite();
  EXPECT_EQ(s->ACCESS().EMP.Records(), 3);
  EXPECT_EQ(s->ACCESS().RSI.Records(), 3);
  EXPECT_EQ(s->ACCESS().VSY.Records(), 0);
  // A query in progress changes nothing.
  ASSERT_EQ(s->ACCESS().EMP.SetQuery("SELECT * FROM EMP WHERE ESTADO = ?", {std::string("R")}), 0);
  EXPECT_EQ(s->ACCESS().EMP.Records(), 3);
}

TEST_P(QueryTest, NoQueryAndAnEmptyResultBothEndAtOnce) {
  createWith({});
  auto s = openSuite();
  EXPECT_EQ(s->ACCESS().VSY.NextRow(), 33);
  ASSERT_EQ(s->ACCESS().VSY.SetQuery("SELECT * FROM VSY"), 0);
  EXPECT_EQ(s->ACCESS().VSY.NextRow(), 33);
  EXPECT_EQ(s->ACCESS().VSY.NextRow(), 33);
}

// What a run does, twice over one session: a snapshot, the first row of a query left half
// read, a second query read to its end with key fetches, the snapshot's end.
TEST_P(QueryTest, RunsFollowOneAnotherInOneSession) {
  createWith({employee("E1", "01"), employee("E2", "02"), employee("E3", "03")});
  {
    auto engine = connectEngine();
    TableWriter vsy(*engine, tableDef("VSY"));
    vsy.insert({30.0, "INT"});
    vsy.insert({40.0, "SECOND"});
  }
  auto s = openSuite();
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    s->engine().beginReadSnapshot();
    ASSERT_EQ(s->ACCESS().VSY.SetQuery("SELECT * FROM VSY"), 0);
    ASSERT_EQ(s->ACCESS().VSY.NextRow(), 0);  // the rest of VSY is never read
    ASSERT_EQ(s->ACCESS().EMP.SetQuery("SELECT * FROM EMP ORDER BY EMPLEADO"), 0);
    int rows = 0;
    while (s->ACCESS().EMP.NextRow() == 0) {
      ++rows;
      suite::RSI.CODIGO = suite::EMP.Rel_Sindical;
      EXPECT_EQ(s->ACCESS().RSI.FetchByKey(Key::RSILLAVE), 0);
    }
    EXPECT_EQ(rows, 3);
    EXPECT_NO_THROW(s->engine().endReadSnapshot());
  }
  EXPECT_EQ(s->ACCESS().EMP.Records(), 3);
}

// Streams inside a run's snapshot are read ahead (on a connection and a thread of their own):
// given up half read, read again, or left to their end, they give the rows of their statement;
// a failure in the middle is thrown after the rows before it, never taken for the end.
TEST_P(QueryTest, StreamsReadAheadGiveTheirRowsAndTheirFailures) {
  std::vector<std::vector<suite::Value>> employees;
  for (int i = 0; i < 3000; ++i)
    employees.push_back(employee("E" + std::to_string(10000 + i), "01"));
  createWith(employees);
  auto s = openSuite();
  suite::Engine& engine = s->engine();
  engine.beginReadSnapshot();
  auto stream = engine.prepare("SELECT EMPLEADO FROM EMP ORDER BY EMPLEADO", true);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    stream->execute();
    for (int i = 0; i < 700 * round; ++i) {
      ASSERT_TRUE(stream->next());
      ASSERT_EQ(suite::withoutTrailingBlanks(stream->text(0)), "E" + std::to_string(10000 + i));
    }
    if (round == 1) {
      stream->release();  // half read, given up
      EXPECT_FALSE(stream->next());
    }
  }
  int rows = 1400;
  while (stream->next()) ++rows;
  EXPECT_EQ(rows, 3000);
  EXPECT_FALSE(stream->next());

  // Rows from E12500 on fail: integer overflow on SQLite, bigint out of range on PostgreSQL.
  auto failing = engine.prepare(
      "SELECT EMPLEADO, CASE WHEN EMPLEADO >= 'E12500' THEN "
      "abs(-9223372036854775807 - 1 + 0 * length(EMPLEADO)) ELSE 1 END FROM EMP ORDER BY EMPLEADO",
      true);
  int before = 0;
  const std::uint64_t leased = suite::sqlite::streamsOnConnectionsOfTheirOwn();
  try {
    failing->execute();
    // On SQLite the stream fails on a connection of its own, not the run's.
    if (kind() == suite::EngineKind::SQLite) {
      EXPECT_EQ(suite::sqlite::streamsOnConnectionsOfTheirOwn() - leased, 1u);
    }
    while (failing->next()) {
      ASSERT_EQ(suite::withoutTrailingBlanks(failing->text(0)),
                "E" + std::to_string(10000 + before));
      ++before;
    }
    ADD_FAILURE() << "the failure read as the end of the rows, after " << before;
  } catch (const suite::DatabaseError& error) {
    EXPECT_NE(std::string(error.what()).find("rechazo la instruccion"), std::string::npos)
        << error.what();
  }
  // SQLite fails at the row itself; PostgreSQL at the batch that holds it.
  if (kind() == suite::EngineKind::SQLite) {
    EXPECT_EQ(before, 2500);
  } else {
    EXPECT_LE(before, 2500);
  }
  auto third = engine.prepare("SELECT EMPLEADO FROM EMP", true);
  third->execute();
  EXPECT_TRUE(third->next());  // left half read when the statement goes
  third.reset();
  // On PostgreSQL the failure ended the stream's own transaction; the snapshot ends all the same.
  EXPECT_NO_THROW(engine.endReadSnapshot());
}

// A row with a value too large to be copied ahead (a surname of 100,000 characters) is read
// where the engine holds it, and the rows after it follow in order.
TEST_P(QueryTest, AStreamGivesARowTooLargeToCopyAndTheRowsAfterIt) {
  std::vector<std::vector<suite::Value>> employees;
  for (int i = 0; i < 1200; ++i)
    employees.push_back(employee("E" + std::to_string(10000 + i), "01"));
  employees[700][1] = std::string(100000, 'x') + "y";
  createWith(employees);
  auto s = openSuite();
  s->engine().beginReadSnapshot();
  auto stream = s->engine().prepare("SELECT EMPLEADO, APELLIDO FROM EMP ORDER BY EMPLEADO", true);
  stream->execute();
  int rows = 0;
  while (stream->next()) {
    ASSERT_EQ(suite::withoutTrailingBlanks(stream->text(0)), "E" + std::to_string(10000 + rows));
    const std::string surname(stream->text(1));
    if (rows == 700) {
      EXPECT_EQ(surname.size(), 100001u);
      EXPECT_EQ(surname.back(), 'y');
    } else {
      EXPECT_EQ(surname, "Apellido E" + std::to_string(10000 + rows));
    }
    ++rows;
  }
  EXPECT_EQ(rows, 1200);
  s->engine().endReadSnapshot();
}

INSTANTIATE_ENGINE_TESTS(QueryTest);

// A server that goes away is an error, never the end of the rows.
TEST(PostgresSession, ALostConnectionThrowsEvenInTheMiddleOfTheRows) {
  TestDatabase db(suite::EngineKind::PostgreSQL);
  {
    auto engine = db.connect();
    suite::createSchema(*engine);
    TableWriter emp(*engine, tableDef("EMP"));
    for (int i = 0; i < 2500; ++i) emp.insert(employee("E" + std::to_string(10000 + i), "01"));
  }
  clearAllBuffers();
  auto s = suite::Suite::open(db.url(), suite::OpenMode::ReadOnly);
  auto& emp = s->ACCESS().EMP;
  ASSERT_EQ(emp.SetQuery("SELECT * FROM EMP ORDER BY EMPLEADO"), 0);
  ASSERT_EQ(emp.NextRow(), 0);

  auto pid = s->engine().prepare("SELECT pg_backend_pid()");
  pid->execute();
  ASSERT_TRUE(pid->next());
  const std::string backend(pid->text(0));
  auto admin = suite::connect(testServerUrl(), suite::OpenMode::ReadWrite);
  admin->run("SELECT pg_terminate_backend(" + backend + ")");

  try {
    while (emp.NextRow() == 0) {
    }
    FAIL() << "the rows ended as if nothing had happened";
  } catch (const suite::DatabaseError& error) {
    EXPECT_NE(std::string(error.what()).find("Se perdio la conexion"), std::string::npos)
        << error.what();
  }
  suite::RSI.CODIGO = "01";
  EXPECT_THROW(s->ACCESS().RSI.FetchByKey(Key::RSILLAVE), suite::DatabaseError);
  clearAllBuffers();
}

// A run's streams may each be read on a session of their own: all of them, and the key
// fetches, read the snapshot the run began with, whatever another session commits meanwhile;
// a stream left open when the snapshot ends can no longer be read.
TEST(PostgresSession, EveryStreamOfASnapshotReadsTheDataItBeganWith) {
  TestDatabase db(suite::EngineKind::PostgreSQL);
  constexpr int kEmployees = 2500;  // more than one batch
  {
    auto engine = db.connect();
    suite::createSchema(*engine);
    TableWriter emp(*engine, tableDef("EMP"));
    for (int i = 0; i < kEmployees; ++i)
      emp.insert(employee("E" + std::to_string(10000 + i), "01"));
  }
  auto s = suite::Suite::open(db.url(), suite::OpenMode::ReadOnly);
  auto writer = db.connect();
  auto countRows = [](suite::Engine& engine, bool streaming) {
    auto statement = engine.prepare("SELECT EMPLEADO FROM EMP", streaming);
    statement->execute();
    int rows = 0;
    while (statement->next()) ++rows;
    return rows;
  };
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    s->engine().beginReadSnapshot();
    auto first = s->engine().prepare("SELECT EMPLEADO FROM EMP ORDER BY EMPLEADO", true);
    first->execute();
    ASSERT_TRUE(first->next());
    const int before = countRows(*writer, false);
    // Another session removes half the employees and commits while the snapshot reads.
    writer->run("DELETE FROM EMP WHERE EMPLEADO >= 'E11000'");
    EXPECT_LT(countRows(*writer, false), before);
    EXPECT_EQ(countRows(s->engine(), true), before) << "a stream opened later";
    EXPECT_EQ(countRows(s->engine(), false), before) << "a statement on the run's session";
    int rows = 1;
    while (first->next()) ++rows;
    EXPECT_EQ(rows, before) << "the stream opened first";
    auto left = s->engine().prepare("SELECT EMPLEADO FROM EMP", true);
    left->execute();
    ASSERT_TRUE(left->next());
    s->engine().endReadSnapshot();
    EXPECT_THROW(
        {
          while (left->next()) {
          }
        },
        suite::DatabaseError);
    writer->run("DELETE FROM EMP");
    TableWriter emp(*writer, tableDef("EMP"));
    for (int i = 0; i < kEmployees; ++i)
      emp.insert(employee("E" + std::to_string(10000 + i), "01"));
    emp.finish();
  }
  s->engine().beginReadSnapshot();
  EXPECT_EQ(countRows(s->engine(), true), kEmployees);
  s->engine().endReadSnapshot();
}

// A server that takes no further session (a role's connection limit, max_connections): the
// streams are read on the run's own session, with the same rows.
TEST(PostgresSession, StreamsReadOnTheRunsSessionWhenTheServerTakesNoOther) {
  const std::string role = fmt::format("dorka_one_session_{}", ::getpid());
  auto admin = suite::connect(testServerUrl(), suite::OpenMode::ReadWrite);
  admin->run(fmt::format("CREATE ROLE {} LOGIN CONNECTION LIMIT 1", role));
  {
    TestDatabase db(suite::EngineKind::PostgreSQL);
    {
      auto engine = db.connect();
      suite::createSchema(*engine);
      TableWriter emp(*engine, tableDef("EMP"));
      for (int i = 0; i < 2500; ++i) emp.insert(employee("E" + std::to_string(10000 + i), "01"));
      emp.finish();
      engine->run(fmt::format("GRANT SELECT ON ALL TABLES IN SCHEMA public TO {}", role));
    }
    std::string url = db.url();  // postgresql://USER@/NAME?...
    const std::size_t user = url.find("://") + 3;
    url.replace(user, url.find('@') - user, role);
    auto engine = suite::connect(url, suite::OpenMode::ReadOnly);
    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE(run);
      engine->beginReadSnapshot();
      auto first = engine->prepare("SELECT EMPLEADO FROM EMP ORDER BY EMPLEADO", true);
      auto second = engine->prepare("SELECT EMPLEADO FROM EMP ORDER BY EMPLEADO DESC", true);
      first->execute();
      second->execute();
      int rows = 0;
      for (bool more = true; more;) {
        more = false;
        if (first->next()) more = true, ++rows;
        if (second->next()) more = true, ++rows;
      }
      EXPECT_EQ(rows, 5000);
      engine->endReadSnapshot();
    }
  }
  admin->run(fmt::format("DROP ROLE {}", role));
}

}  // namespace
}  // namespace dorka::testing
