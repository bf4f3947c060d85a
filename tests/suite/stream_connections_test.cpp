// The streams of a SQLite read snapshot on connections of their own: taken only when every
// connection is sure to read what the run's connection reads (rollback journal, the same file,
// no writer waiting to commit), otherwise read on the run's connection; either way every
// stream and statement of the snapshot reads the data it began with. A signal stops a stream on
// its own connection at once; one left open when the snapshot ends reads no more.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "suite/code_text.h"
#include "suite/interruption.h"
#include "suite/schema.h"
#include "suite/sqlite_stream_connections.h"
#include "suite/suite.h"
#include "tests/support/test_database.h"

namespace dorka::testing {
namespace {

namespace fs = std::filesystem;
using suite::sqlite::streamsOnConnectionsOfTheirOwn;

constexpr int kEmployees = 2500;  // several batches of a stream

std::vector<suite::Value> employee(int i) {
  const std::string code = "E" + std::to_string(10000 + i);
  return {code,       "Apellido", "Nombre", "01",  "",           "A1",         "C1", "O1",
          "C" + code, "IND",      "MENS",   "ORD", "1980-01-01", "2010-01-01", {}};
}

// The file of a SQLite test database, loaded with the employees.
fs::path loadedFile(const TestDatabase& db, bool wal) {
  auto engine = db.connect();
  suite::createSchema(*engine);
  engine->beginWrite();
  suite::TableWriter emp(*engine, suite::tableDef("EMP"));
  for (int i = 0; i < kEmployees; ++i) emp.insert(employee(i));
  engine->commit();
  if (wal) engine->run("PRAGMA journal_mode = WAL");
  return db.url().substr(std::string("sqlite:").size());
}

int rowsOf(suite::Engine& engine, bool streaming) {
  auto statement = engine.prepare("SELECT EMPLEADO FROM EMP", streaming);
  statement->execute();
  int rows = 0;
  while (statement->next()) ++rows;
  return rows;
}

// Another program's connection that writes to the file.
class Writer {
 public:
  explicit Writer(const fs::path& file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      sqlite3_close_v2(db_);
      db_ = nullptr;
    }
  }
  ~Writer() { sqlite3_close_v2(db_); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  // Without waiting for the readers: SQLITE_OK when it committed.
  int run(const char* sql) {
    return db_ ? sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) : SQLITE_CANTOPEN;
  }

 private:
  sqlite3* db_ = nullptr;
};

constexpr const char* kDeleteHalf = "DELETE FROM EMP WHERE EMPLEADO >= 'E11250'";

enum class Meanwhile {
  WriterCommitsIfItCan,  // and closes
  WriterWaitsToCommit,   // holds PENDING, which keeps new readers out, while the snapshot reads
  FileReplacedByACopy,   // then a writer commits to the copy
  FileRemoved,
};

struct SnapshotCase {
  const char* what;
  bool wal;
  bool throughLink;  // the database named through a symbolic link
  Meanwhile meanwhile;
  bool laterStreamsOwnConnection;  // the streams opened after what happened meanwhile
  bool writerCommits;
};

TEST(SqliteStreamConnections, EveryStreamOfASnapshotReadsTheDataItBeganWith) {
  using enum Meanwhile;
  const SnapshotCase cases[] = {
      {"rollback journal", false, false, WriterCommitsIfItCan, true, false},
      {"reached through a symbolic link", false, true, WriterCommitsIfItCan, true, false},
      {"WAL: every stream on the run's connection", true, false, WriterCommitsIfItCan, false, true},
      {"a writer waits to commit", false, false, WriterWaitsToCommit, false, false},
      {"the file replaced by a copy", false, false, FileReplacedByACopy, false, true},
      {"the file removed", false, false, FileRemoved, false, false},
  };
  for (const SnapshotCase& c : cases) {
    SCOPED_TRACE(c.what);
    TestDatabase db(suite::EngineKind::SQLite);
    const fs::path file = loadedFile(db, c.wal);
    const fs::path link = file.parent_path() / "link" / "suite.db";
    fs::create_directories(link.parent_path());
    fs::create_symlink(file, link);
    auto engine = suite::connect("sqlite:" + (c.throughLink ? link : file).string(),
                                 suite::OpenMode::ReadOnly);

    engine->beginReadSnapshot();
    const std::uint64_t before = streamsOnConnectionsOfTheirOwn();
    auto first = engine->prepare("SELECT EMPLEADO FROM EMP ORDER BY EMPLEADO", true);
    first->execute();
    ASSERT_TRUE(first->next());
    EXPECT_EQ(streamsOnConnectionsOfTheirOwn() - before, c.wal ? 0u : 1u) << "the first stream";

    Writer waiting(file);
    int committed = SQLITE_ERROR;
    switch (c.meanwhile) {
      case WriterCommitsIfItCan:
        committed = Writer(file).run(kDeleteHalf);
        break;
      case WriterWaitsToCommit:
        ASSERT_EQ(waiting.run("BEGIN IMMEDIATE"), SQLITE_OK);
        ASSERT_EQ(waiting.run(kDeleteHalf), SQLITE_OK);
        committed = waiting.run("COMMIT");  // busy: the run reads; PENDING stays
        break;
      case FileReplacedByACopy:
        fs::rename(file, file.string() + ".old");
        fs::copy_file(file.string() + ".old", file);
        committed = Writer(file).run(kDeleteHalf);
        break;
      case FileRemoved:
        fs::remove(file);
        break;
    }
    EXPECT_EQ(committed == SQLITE_OK, c.writerCommits) << "writer: " << sqlite3_errstr(committed);

    const std::uint64_t later = streamsOnConnectionsOfTheirOwn();
    EXPECT_EQ(rowsOf(*engine, true), kEmployees) << "a stream opened later";
    EXPECT_EQ(streamsOnConnectionsOfTheirOwn() > later, c.laterStreamsOwnConnection);
    EXPECT_EQ(rowsOf(*engine, false), kEmployees) << "a statement on the run's connection";
    int rows = 1;
    while (first->next()) ++rows;
    EXPECT_EQ(rows, kEmployees) << "the stream opened first";
    engine->endReadSnapshot();
  }
}

// A snapshot's end closes the stream connections: a stream still open on one fails if read
// again, and reads anew in the next snapshot.
TEST(SqliteStreamConnections, AStreamLeftOpenFailsOnceItsSnapshotEnds) {
  TestDatabase db(suite::EngineKind::SQLite);
  loadedFile(db, false);
  auto engine = db.connect(suite::OpenMode::ReadOnly);
  auto stream = engine->prepare("SELECT EMPLEADO FROM EMP ORDER BY EMPLEADO", true);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    engine->beginReadSnapshot();
    const std::uint64_t before = streamsOnConnectionsOfTheirOwn();
    stream->execute();
    ASSERT_TRUE(stream->next());
    EXPECT_EQ(streamsOnConnectionsOfTheirOwn() - before, 1u);
    EXPECT_EQ(suite::withoutTrailingBlanks(stream->text(0)), "E10000");
    engine->endReadSnapshot();
    try {
      while (stream->next()) {
      }
      ADD_FAILURE() << "a stream of an ended snapshot read to its end";
    } catch (const suite::DatabaseError& error) {
      EXPECT_EQ(error.reason(), suite::kStreamOutlivedItsTransaction);
    }
  }
}

// A stream whose last rows are in hand needs its connection no more: with room for one, the
// streams after a short one still get it, while the short one's rows read to their end.
TEST(SqliteStreamConnections, AConnectionGoesBackOnceItsStreamHoldsItsLastRows) {
  TestDatabase db(suite::EngineKind::SQLite);
  loadedFile(db, false);
  auto engine = db.connect(suite::OpenMode::ReadOnly);
  suite::sqlite::setStreamConnectionLimit(1);
  engine->beginReadSnapshot();
  const std::uint64_t before = streamsOnConnectionsOfTheirOwn();
  auto shortStream = engine->prepare("SELECT EMPLEADO FROM EMP ORDER BY EMPLEADO LIMIT 3", true);
  shortStream->execute();
  ASSERT_TRUE(shortStream->next());
  EXPECT_EQ(rowsOf(*engine, true), kEmployees);
  EXPECT_EQ(rowsOf(*engine, true), kEmployees);
  EXPECT_EQ(streamsOnConnectionsOfTheirOwn() - before, 3u);
  int rows = 1;
  while (shortStream->next()) ++rows;
  EXPECT_EQ(rows, 3);
  engine->endReadSnapshot();
  suite::sqlite::setStreamConnectionLimit(suite::sqlite::kDefaultStreamConnections);
}

// SIGINT while a stream's own connection runs a statement that would take hours.
TEST(SqliteStreamConnections, ASignalStopsAStreamOnItsOwnConnection) {
  TestDatabase db(suite::EngineKind::SQLite);
  loadedFile(db, false);
  db.connect()->run(
      "CREATE VIEW SLOW AS SELECT EMPLEADO FROM EMP WHERE (WITH RECURSIVE c(x) AS (SELECT 1 "
      "UNION ALL SELECT x + 1 FROM c WHERE x < 4000000000) SELECT count(*) FROM c) > 0");
  auto engine = db.connect(suite::OpenMode::ReadOnly);
  engine->beginReadSnapshot();
  const std::uint64_t before = streamsOnConnectionsOfTheirOwn();
  auto slow = engine->prepare("SELECT EMPLEADO FROM SLOW", true);
  slow->execute();
  EXPECT_EQ(streamsOnConnectionsOfTheirOwn() - before, 1u);
  std::thread signaller([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    interruption::note(SIGINT);  // as the handler does
  });
  try {
    slow->next();
    ADD_FAILURE() << "the slow stream gave a row";
  } catch (const suite::DatabaseError& error) {
    EXPECT_NE(error.engineText().find("interrupt"), std::string::npos) << error.what();
  }
  signaller.join();
  interruption::received = 0;
  engine->endReadSnapshot();
}

}  // namespace
}  // namespace dorka::testing
