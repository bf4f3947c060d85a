#pragma once
// Test support for anything that touches a suite database.
//
//   class MyTest : public dorka::testing::EngineTest {};
//   TEST_P(MyTest, Something) {
//     auto engine = connectEngine();               // fresh, empty database of this engine
//     dorka::suite::createSchema(*engine);         // the fifteen tables
//     dorka::suite::TableWriter(*engine, dorka::suite::tableDef("RSI")).insert({"01", "Uno"});
//     auto suite = openSuite(dorka::suite::OpenMode::ReadOnly);
//     ...
//   }
//   INSTANTIATE_ENGINE_TESTS(MyTest);   // MyTest runs as Engines/MyTest.Something/SQLite and
//                                       // Engines/MyTest.Something/PostgreSQL
//
// SQLite databases are files in a temporary folder; PostgreSQL databases are created on the
// server named by DORKA_TEST_PG (./run.sh test starts one) under a name of their own, so tests
// run in parallel, and are dropped afterwards. Without DORKA_TEST_PG a PostgreSQL test fails,
// saying so: it never skips.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "suite/engine.h"
#include "suite/suite.h"

namespace dorka::testing {

// One empty database for one test, removed when the object goes.
class TestDatabase {
 public:
  explicit TestDatabase(suite::EngineKind kind);
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  suite::EngineKind kind() const { return kind_; }
  // "sqlite:/tmp/.../suite.db" or "postgresql://.../dorka_test_...".
  const std::string& url() const { return url_; }
  std::unique_ptr<suite::Engine> connect(suite::OpenMode mode = suite::OpenMode::ReadWrite) const;

 private:
  suite::EngineKind kind_;
  std::string url_;
  std::filesystem::path folder_;  // SQLite
  std::string server_, name_;     // PostgreSQL
};

// The URL of the tests' PostgreSQL server; throws std::runtime_error when DORKA_TEST_PG is
// not set, with a message that says to run the tests through ./run.sh test.
std::string testServerUrl();
// The server URL with the database part replaced by `name`.
std::string withDatabaseName(const std::string& serverUrl, const std::string& name);

// Every table buffer of this thread as a new thread has it.
void clearAllBuffers();

// A test run once per engine. Each test starts with cleared buffers and gets its own fresh
// database on first use.
class EngineTest : public ::testing::TestWithParam<suite::EngineKind> {
 protected:
  void SetUp() override;
  void TearDown() override;

  suite::EngineKind kind() const { return GetParam(); }
  TestDatabase& database();
  std::unique_ptr<suite::Engine> connectEngine(suite::OpenMode mode = suite::OpenMode::ReadWrite) {
    return database().connect(mode);
  }
  std::unique_ptr<suite::Suite> openSuite(suite::OpenMode mode = suite::OpenMode::ReadOnly) {
    return suite::Suite::open(database().url(), mode);
  }

 private:
  std::unique_ptr<TestDatabase> database_;
};

std::string engineTestName(const ::testing::TestParamInfo<suite::EngineKind>& info);

#define INSTANTIATE_ENGINE_TESTS(Fixture)                                             \
  INSTANTIATE_TEST_SUITE_P(Engines, Fixture,                                          \
                           ::testing::Values(::dorka::suite::EngineKind::SQLite,      \
                                             ::dorka::suite::EngineKind::PostgreSQL), \
                           ::dorka::testing::engineTestName)

}  // namespace dorka::testing
