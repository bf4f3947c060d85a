/*
 * Gives each database test a database of its own and cleans up after it. SetUp clears the table
 * buffers and, for PostgreSQL, fails early if no server is named. The first call of database()
 * creates the TestDatabase, and later connections reuse its URL. TearDown destroys it before
 * clearing the buffers again. Process id and a shared counter together keep PostgreSQL names apart
 * between parallel test processes.
 */
#include "tests/support/test_database.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>

#include "suite/tables.h"

namespace dorka::testing {

namespace {

std::atomic<int> databasesMade{0};

std::filesystem::path newTemporaryFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "dorka-test-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so after success the same string holds the real folder
  // name.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot create a temporary folder from " + pattern);
  }
  return pattern;
}

}  // namespace

std::string testServerUrl() {
  const char* server = std::getenv("DORKA_TEST_PG");
  if (server == nullptr || *server == '\0') {
    throw std::runtime_error(
        "DORKA_TEST_PG is not set: the PostgreSQL tests need a server; run them through "
        "./run.sh test, which starts one");
  }
  return server;
}

std::string withDatabaseName(const std::string& serverUrl, const std::string& name) {
  const std::size_t scheme = serverUrl.find("://");
  if (scheme == std::string::npos) throw std::invalid_argument("not a URL: " + serverUrl);
  const std::size_t query = serverUrl.find('?', scheme + 3);
  // Without a query, find gives npos, the largest size_t, so min picks the end of the URL. A path
  // "/postgres?x=1" with name "t" becomes "/t?x=1".
  const std::size_t authorityEnd = std::min(query, serverUrl.size());
  const std::size_t slash = serverUrl.find('/', scheme + 3);
  if (slash != std::string::npos && slash < authorityEnd) {
    return serverUrl.substr(0, slash + 1) + name + serverUrl.substr(authorityEnd);
  }
  return serverUrl.substr(0, authorityEnd) + "/" + name + serverUrl.substr(authorityEnd);
}

TestDatabase::TestDatabase(suite::EngineKind kind) : kind_(kind) {
  const int serial = databasesMade++;
  if (kind == suite::EngineKind::SQLite) {
    folder_ = newTemporaryFolder();
    url_ = "sqlite:" + (folder_ / "suite.db").string();
    return;
  }
  server_ = testServerUrl();
  name_ = "dorka_test_" + std::to_string(::getpid()) + "_" + std::to_string(serial);
  auto admin = suite::connect(server_, suite::OpenMode::ReadWrite);
  // Process ids come round again, so a left-over database of the same name would make CREATE fail.
  admin->run("DROP DATABASE IF EXISTS " + name_);
  // PostgreSQL accepts an encoding other than the template's only when copying template0.
  admin->run("CREATE DATABASE " + name_ + " TEMPLATE template0 ENCODING 'UTF8'");
  url_ = withDatabaseName(server_, name_);
}

TestDatabase::~TestDatabase() {
  try {
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
    if (!name_.empty()) {
      auto admin = suite::connect(server_, suite::OpenMode::ReadWrite);
      // PostgreSQL refuses to drop a database with open sessions; FORCE ends them first. The admin
      // session is on server_, as a session cannot drop its own database.
      admin->run("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    }
  } catch (const std::exception&) {
    // A left-over goes with the throw-away server or temporary folder.
  }
}

std::unique_ptr<suite::Engine> TestDatabase::connect(suite::OpenMode mode) const {
  return suite::connect(url_, mode);
}

void clearAllBuffers() {
  using namespace suite;
  ARE.clear(), ASCP.clear(), ASE.clear(), ASO.clear(), CCO.clear(), CTB.clear(), EMP.clear();
  EMV.clear(), HSL.clear(), OFI.clear(), RSI.clear(), TIM.clear(), TNM.clear(), VEP.clear();
  VSY.clear();
}

void EngineTest::SetUp() {
  clearAllBuffers();
  if (kind() == suite::EngineKind::PostgreSQL) {
    try {
      testServerUrl();
    } catch (const std::runtime_error& error) {
      // A fatal failure in SetUp makes GoogleTest skip the test body, while TearDown still runs.
      FAIL() << error.what();
    }
  }
}

void EngineTest::TearDown() {
  database_.reset();
  clearAllBuffers();
}

TestDatabase& EngineTest::database() {
  if (!database_) database_ = std::make_unique<TestDatabase>(kind());
  return *database_;
}

std::string engineTestName(const ::testing::TestParamInfo<suite::EngineKind>& info) {
  return info.param == suite::EngineKind::SQLite ? "SQLite" : "PostgreSQL";
}

}  // namespace dorka::testing
