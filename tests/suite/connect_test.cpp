// Reaching a database: URLs, read-only sessions, and errors that name the database (never its
// password) and the reason.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "suite/database_url.h"
#include "suite/schema.h"
#include "suite/suite.h"
#include "tests/support/test_database.h"

namespace dorka::testing {
namespace {

namespace fs = std::filesystem;
using suite::DatabaseError;
using suite::OpenMode;

// The message of the DatabaseError that `attempt` throws; fails the test if none is thrown.
template <class Attempt>
std::string errorOf(Attempt attempt) {
  try {
    attempt();
  } catch (const DatabaseError& error) {
    return error.what();
  }
  ADD_FAILURE() << "no DatabaseError was thrown";
  return {};
}

class TemporaryFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("dorka-connect-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

using SqliteConnect = TemporaryFolder;

TEST_F(SqliteConnect, AMissingFileIsNamedAndNotCreated) {
  const fs::path missing = folder_ / "missing.db";
  const std::string message =
      errorOf([&] { suite::connect("sqlite:" + missing.string(), OpenMode::ReadOnly); });
  EXPECT_NE(message.find(missing.string()), std::string::npos) << message;
  EXPECT_NE(message.find("no existe"), std::string::npos) << message;
  EXPECT_FALSE(fs::exists(missing));
}

TEST_F(SqliteConnect, AFileThatIsNoDatabaseIsNamed) {
  const fs::path text = folder_ / "notes.txt";
  std::ofstream(text) << "This is a text file, long enough to fill a header of a database."
                      << std::string(200, 'x') << "\n";
  for (OpenMode mode : {OpenMode::ReadOnly, OpenMode::ReadWrite}) {
    const std::string message = errorOf([&] { suite::connect(text.string(), mode); });
    EXPECT_NE(message.find(text.string()), std::string::npos) << message;
    EXPECT_NE(message.find("not a database"), std::string::npos) << message;
  }
}

TEST_F(SqliteConnect, AFolderThatDoesNotExistIsNamed) {
  const fs::path nowhere = folder_ / "no" / "such" / "folder" / "x.db";
  const std::string message =
      errorOf([&] { suite::connect("sqlite:" + nowhere.string(), OpenMode::ReadWrite); });
  EXPECT_NE(message.find(nowhere.string()), std::string::npos) << message;
}

TEST_F(SqliteConnect, ALockedDatabaseIsReportedAfterTheBusyTimeout) {
  const std::string url = "sqlite:" + (folder_ / "locked.db").string();
  auto writer = suite::connect(url, OpenMode::ReadWrite);
  suite::createSchema(*writer);
  writer->run("BEGIN EXCLUSIVE");
  const auto start = std::chrono::steady_clock::now();
  const std::string message = errorOf([&] { suite::Suite::open(url, OpenMode::ReadOnly); });
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_NE(message.find("locked"), std::string::npos) << message;
  EXPECT_NE(message.find("locked.db"), std::string::npos) << message;
  EXPECT_GE(waited, std::chrono::milliseconds(1500));
  writer->run("COMMIT");
  EXPECT_NO_THROW(suite::Suite::open(url, OpenMode::ReadOnly));
}

TEST_F(SqliteConnect, ABarePathAndASqliteUrlOpenTheSameFile) {
  const fs::path file = folder_ / "same.db";
  {
    auto engine = suite::connect(file.string(), OpenMode::ReadWrite);
    suite::createSchema(*engine);
    suite::TableWriter(*engine, suite::tableDef("RSI")).insert({"01", "Uno"});
  }
  auto s = suite::Suite::open("sqlite:" + file.string(), OpenMode::ReadOnly);
  EXPECT_EQ(s->ACCESS().RSI.Records(), 1);
  EXPECT_EQ(s->engine().kind(), suite::EngineKind::SQLite);
}

class ConnectTest : public EngineTest {};

TEST_P(ConnectTest, AReadOnlySessionRefusesEveryWrite) {
  {
    auto engine = connectEngine(OpenMode::ReadWrite);
    suite::createSchema(*engine);
  }
  auto engine = connectEngine(OpenMode::ReadOnly);
  EXPECT_THROW(engine->run("INSERT INTO RSI (CODIGO, DESCRIPCION) VALUES ('01', 'x')"),
               DatabaseError);
  EXPECT_THROW(engine->run("CREATE TABLE EXTRA (X TEXT)"), DatabaseError);
  EXPECT_THROW(
      {
        suite::TableWriter rsi(*engine, suite::tableDef("RSI"));
        rsi.insert({"02", "y"});
        rsi.finish();
      },
      DatabaseError);
  auto statement = engine->prepare("DELETE FROM RSI");
  EXPECT_THROW(statement->execute(), DatabaseError);
  // Reading still works, and nothing was written.
  auto count = engine->prepare("SELECT COUNT(*) FROM RSI");
  count->execute();
  ASSERT_TRUE(count->next());
  EXPECT_EQ(count->text(0), "0");
}

TEST_P(ConnectTest, ADatabaseWithoutTheSuiteTablesIsNamedWithTheMissingTable) {
  auto engine = connectEngine();
  engine->run("CREATE TABLE ARE (CODIGO TEXT)");  // one table is not enough
  const std::string message = errorOf([&] { openSuite(); });
  EXPECT_NE(message.find("no es una base de datos de la nomina"), std::string::npos) << message;
  EXPECT_NE(message.find("falta la tabla ASCP"), std::string::npos) << message;
  EXPECT_NE(message.find(engine->describe()), std::string::npos) << message;
}

TEST_P(ConnectTest, TheSchemaMakesASuiteDatabase) {
  {
    auto engine = connectEngine();
    suite::createSchema(*engine);
    engine->run("DROP TABLE VSY");
    const std::string message = errorOf([&] { openSuite(); });
    EXPECT_NE(message.find("falta la tabla VSY"), std::string::npos) << message;
  }
  {
    auto engine = connectEngine();
    engine->run(kind() == suite::EngineKind::SQLite
                    ? "CREATE TABLE VSY (PCT_INTEGRAL REAL, TIPO_INTEGRAL TEXT)"
                    : "CREATE TABLE VSY (PCT_INTEGRAL DOUBLE PRECISION, TIPO_INTEGRAL TEXT)");
  }
  EXPECT_NO_THROW(openSuite());
}

// A table counts when the module's unquoted name reads it: SQLite matches names in any case,
// PostgreSQL folds the unquoted name to lower case. A view serves as well as a table.
TEST_P(ConnectTest, ATableCountsWhenTheUnquotedNameReadsIt) {
  struct Case {
    const char* create;
    const char* drop;
    bool sqlite, postgres;  // whether the suite opens
  };
  const Case cases[] = {
      {"CREATE TABLE vsy (PCT_INTEGRAL REAL, TIPO_INTEGRAL TEXT)", "DROP TABLE vsy", true, true},
      {"CREATE TABLE Vsy (PCT_INTEGRAL REAL, TIPO_INTEGRAL TEXT)", "DROP TABLE Vsy", true, true},
      {"CREATE TABLE \"VSY\" (PCT_INTEGRAL REAL, TIPO_INTEGRAL TEXT)", "DROP TABLE \"VSY\"", true,
       false},
      {"CREATE TABLE \"Vsy\" (PCT_INTEGRAL REAL, TIPO_INTEGRAL TEXT)", "DROP TABLE \"Vsy\"", true,
       false},
      {"CREATE VIEW VSY AS SELECT 1.0 AS PCT_INTEGRAL, 'INT' AS TIPO_INTEGRAL", "DROP VIEW VSY",
       true, true},
  };
  auto engine = connectEngine();
  suite::createSchema(*engine);
  engine->run("DROP TABLE VSY");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.create);
    engine->run(c.create);
    const bool opens = kind() == suite::EngineKind::SQLite ? c.sqlite : c.postgres;
    if (opens) {
      EXPECT_NO_THROW(openSuite());
    } else {
      const std::string message = errorOf([&] { openSuite(); });
      EXPECT_NE(message.find("falta la tabla VSY"), std::string::npos) << message;
    }
    engine->run(c.drop);
  }
}

INSTANTIATE_ENGINE_TESTS(ConnectTest);

TEST(PostgresConnect, APasswordNeverAppearsInAMessage) {
  const std::string secret = "s3cr3t-Pa55";
  const std::string urls[] = {
      "postgresql://dorka:" + secret + "@127.0.0.1:1/suite",
      "postgres://dorka:" + secret + "@127.0.0.1:1/suite?connect_timeout=2",
      "postgresql://127.0.0.1:1/suite?user=dorka&password=" + secret,
      // A URL libpq cannot read: its own message would quote the bad part.
      "postgresql://dorka:" + secret + "%zz@127.0.0.1:1/suite",
      "postgresql://dorka:" + secret + "@127.0.0.1:1/suite?bogus=1",
  };
  for (const std::string& url : urls) {
    const std::string message = errorOf([&] { suite::connect(url, OpenMode::ReadOnly); });
    EXPECT_EQ(message.find(secret), std::string::npos) << message;
    EXPECT_EQ(message.find("s3cr3t"), std::string::npos) << message;
    EXPECT_NE(message.find("No se puede conectar con la base de datos"), std::string::npos)
        << message;
    EXPECT_NE(message.find("***"), std::string::npos) << message;
  }
  const std::string refused = errorOf([&] {
    suite::connect("postgresql://dorka:" + secret + "@127.0.0.1:1/suite", OpenMode::ReadOnly);
  });
  EXPECT_NE(refused.find("127.0.0.1"), std::string::npos) << refused;
  EXPECT_NE(refused.find("refused"), std::string::npos) << refused;
}

TEST(PostgresConnect, AServerThatIsDownAndARefusedLoginAreNamed) {
  const std::string server = testServerUrl();
  const std::string down = errorOf([] {
    suite::connect("postgresql://postgres@/postgres?host=/nonexistent-socket-folder",
                   OpenMode::ReadOnly);
  });
  EXPECT_NE(down.find("/nonexistent-socket-folder"), std::string::npos) << down;

  // The test server trusts every login but knows no role "nobody_here".
  const std::string nobody = withDatabaseName(server, "postgres");
  std::string url = nobody;
  url.replace(url.find("postgres@"), 9, "nobody_here:pw1234@");
  const std::string refused = errorOf([&] { suite::connect(url, OpenMode::ReadOnly); });
  EXPECT_NE(refused.find("nobody_here"), std::string::npos) << refused;
  EXPECT_EQ(refused.find("pw1234"), std::string::npos) << refused;
}

TEST(PostgresConnect, AReadOnlySessionKeepsTheOptionsOfItsUrl) {
  TestDatabase db(suite::EngineKind::PostgreSQL);
  const std::string url = db.url() + "&options=-c%20search_path%3Dpublic%2Cpg_catalog";
  auto engine = suite::connect(url, OpenMode::ReadOnly);
  auto show = engine->prepare(
      "SELECT current_setting('search_path'), "
      "current_setting('default_transaction_read_only')");
  show->execute();
  ASSERT_TRUE(show->next());
  EXPECT_EQ(show->text(0), "public,pg_catalog");
  EXPECT_EQ(show->text(1), "on");
}

// The server compiles no statement of ours (it would, past about a million rows, at a cost of
// seconds), unless the URL asks for it; the read-only setting is never the URL's to undo.
TEST(PostgresConnect, SessionsRunWithoutCompilingStatementsUnlessTheUrlAsks) {
  TestDatabase db(suite::EngineKind::PostgreSQL);
  const auto settings = [](const std::string& url) {
    auto engine = suite::connect(url, OpenMode::ReadOnly);
    auto show = engine->prepare(
        "SELECT current_setting('jit'), current_setting('default_transaction_read_only')");
    show->execute();
    EXPECT_TRUE(show->next());
    return std::string(show->text(0)) + " " + std::string(show->text(1));
  };
  EXPECT_EQ(settings(db.url()), "off on");
  EXPECT_EQ(settings(db.url() + "&options=-c%20jit%3Don"), "on on");
  EXPECT_EQ(settings(db.url() + "&options=-c%20default_transaction_read_only%3Doff"), "off on");
}

TEST(RedactUrl, HidesEveryPassword) {
  struct Case {
    const char* url;
    const char* shown;
  } cases[] = {
      {"postgresql://u:secret@host:5432/db", "postgresql://u:***@host:5432/db"},
      {"postgres://u:secret@host/db?sslmode=require", "postgres://u:***@host/db?sslmode=require"},
      {"postgresql://u@host/db", "postgresql://u@host/db"},
      {"postgresql://host/db?user=u&password=secret&port=1",
       "postgresql://host/db?user=u&password=***&port=1"},
      {"POSTGRESQL://u:p%40ss@h/db", "POSTGRESQL://u:***@h/db"},
      {"postgresql://u:pa:ss@h1,h2/db", "postgresql://u:***@h1,h2/db"},
      {"sqlite:/tmp/x:y@z.db", "sqlite:/tmp/x:y@z.db"},
      {"/tmp/plain.db", "/tmp/plain.db"},
  };
  for (const Case& c : cases) EXPECT_EQ(suite::redactUrl(c.url), c.shown) << c.url;
}

TEST(RedactUrl, SecretsAreFoundAsWrittenAndDecoded) {
  const auto secrets = suite::urlSecrets("postgresql://u:p%40ss@h/db?password=two");
  EXPECT_EQ(secrets, (std::vector<std::string>{"p%40ss", "p@ss", "two"}));
  EXPECT_EQ(suite::withoutSecrets("failed for p@ss and p%40ss, two", secrets),
            "failed for *** and ***, ***");
}

}  // namespace
}  // namespace dorka::testing
