// dorka generate against a PostgreSQL cluster of the test's own, where logins need a password
// and the server logs every statement it receives: a role that may only SELECT generates the
// whole file, no statement the program sends could modify a table, and no password (in a URL,
// in DORKA_DATABASE, right or wrong) appears in any message or in the server's log.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "suite/tables.h"
#include "tests/app/fault_fixture.h"
#include "tests/support/private_cluster.h"

namespace dorka::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAdminPassword = "Adm1n-S3cret";
// A password with characters a URL must escape: '@' and '%'.
constexpr const char* kReaderPassword = "Kx9!pa@ss%Q";
constexpr const char* kReaderPasswordInUrl = "Kx9!pa%40ss%25Q";
constexpr int kEmployees = 40;

// The suite's tables owned by a role of their own; `reader` may connect and SELECT, nothing else
// (no temporary tables either).
void buildNomina(const PrivateCluster& cluster) {
  auto admin = suite::connect(cluster.adminUrl(), suite::OpenMode::ReadWrite);
  admin->run("SET log_statement = 'none'");  // the log is the program's: no password of ours
  admin->run("CREATE DATABASE nomina TEMPLATE template0 ENCODING 'UTF8'");
  admin->run("CREATE ROLE suite_owner NOLOGIN");
  admin->run(fmt::format("CREATE ROLE reader LOGIN PASSWORD '{}'", kReaderPassword));
  auto nomina = suite::connect(cluster.adminUrl("nomina"), suite::OpenMode::ReadWrite);
  nomina->run(
      "REVOKE ALL ON DATABASE nomina FROM PUBLIC; REVOKE ALL ON SCHEMA public FROM PUBLIC;"
      "GRANT CREATE, USAGE ON SCHEMA public TO suite_owner; SET ROLE suite_owner");
  Company company = companyOf(kEmployees);
  company.variable("E000001", "NIVEL", "7").band("01", 7, 625000, 937500);
  company.load(*nomina);
  nomina->run(
      "RESET ROLE; GRANT CONNECT ON DATABASE nomina TO reader; GRANT USAGE ON SCHEMA public TO "
      "reader; GRANT SELECT ON ALL TABLES IN SCHEMA public TO reader");
}

// A digest of every row of every table, as the superuser reads them.
std::string contentDigest(const PrivateCluster& cluster) {
  auto nomina = suite::connect(cluster.adminUrl("nomina"), suite::OpenMode::ReadOnly);
  std::string digest;
  for (const suite::TableDef& def : suite::allTables()) {
    auto statement = nomina->prepare(fmt::format(
        "SELECT count(*), md5(coalesce(string_agg(t::text, '|' ORDER BY t::text), '')) FROM {} t",
        def.name));
    statement->execute();
    if (!statement->next()) return "no answer";
    digest += fmt::format("{} {} {}\n", def.name, statement->text(0), statement->text(1));
  }
  return digest;
}

// The statements of a server log's lines ("statement: ..." and "execute <name>: ..."), split at
// their semicolons.
std::vector<std::string> statementsOf(const std::vector<std::string>& lines) {
  std::vector<std::string> statements;
  for (const std::string& line : lines) {
    std::size_t at = line.find("LOG:  statement: ");
    if (at != std::string::npos) {
      at += 17;
    } else if ((at = line.find("LOG:  execute ")) != std::string::npos) {
      at = line.find(": ", at + 14);
      if (at == std::string::npos) continue;
      at += 2;
    } else {
      continue;
    }
    const std::string text = line.substr(at);
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find(';', start);
      if (end == std::string::npos) end = text.size();
      std::string one = text.substr(start, end - start);
      one.erase(0, one.find_first_not_of(" \t\n"));
      if (!one.empty()) statements.push_back(one);
      start = end + 1;
    }
  }
  return statements;
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Statements that only read, or manage the session, its transaction and its cursors.
bool onlyReads(const std::string& statement) {
  const std::string s = upper(statement);
  auto starts = [&](const char* word) { return s.rfind(word, 0) == 0; };
  for (const char* lock : {"FOR UPDATE", "FOR SHARE", "FOR NO KEY", "FOR KEY SHARE", " INTO "}) {
    if (s.find(lock) != std::string::npos) return false;
  }
  if (starts("SELECT ")) return true;
  if (starts("DECLARE ")) return s.find(" CURSOR FOR SELECT ") != std::string::npos;
  for (const char* word :
       {"FETCH ", "CLOSE ", "BEGIN", "COMMIT", "ROLLBACK", "SET ", "SHOW ", "DEALLOCATE "}) {
    if (starts(word)) return true;
  }
  return false;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// No form of a password in a text.
void expectNoPassword(const std::string& text, const char* where) {
  for (const char* secret : {kReaderPassword, kReaderPasswordInUrl, kAdminPassword, "Wr0ng-Pa55"}) {
    EXPECT_FALSE(contains(text, secret)) << where << ": " << text;
  }
}

class PostgresSecurity : public ::testing::Test {
 protected:
  void SetUp() override {
    cluster_ = std::make_unique<PrivateCluster>(kAdminPassword);
    buildNomina(*cluster_);
  }
  std::string readerUrl(const char* password = kReaderPasswordInUrl) const {
    return cluster_->url("reader", password, "nomina");
  }
  std::unique_ptr<PrivateCluster> cluster_;
  Scratch dir_;
};

TEST_F(PostgresSecurity, ARoleThatMayOnlySelectGeneratesTheWholeFileAndModifiesNothing) {
  const std::string before = contentDigest(*cluster_);
  const fs::path asReader = dir_ / "reader.txt", asOwner = dir_ / "owner.txt";
  const Finished r = runDorka(runArguments(readerUrl(), asReader,
                                           {"--replace", "--headers", "--level-table", "01",
                                            "--level-var", "NIVEL", "--leasing", "LEAS:0001"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(linesReported(r.out), kEmployees);
  expectNoPassword(r.out + r.err, "the run's messages");

  // Every statement that the run's session sent only reads.
  const auto statements = statementsOf(cluster_->logLines("reader", "nomina"));
  ASSERT_FALSE(statements.empty()) << "no statement of the run was logged";
  bool employeeQuery = false;
  for (const std::string& statement : statements) {
    EXPECT_TRUE(onlyReads(statement)) << statement;
    employeeQuery = employeeQuery || contains(statement, "FROM EMP  WHERE");
  }
  EXPECT_TRUE(employeeQuery) << "the employee query is not among the logged statements";
  EXPECT_EQ(contentDigest(*cluster_), before);
  expectNoPassword(cluster_->log(), "the server's log");

  // The file is the one the tables' owner would get.
  const Finished owner = runDorka(runArguments(cluster_->adminUrl("nomina"), asOwner,
                                               {"--replace", "--headers", "--level-table", "01",
                                                "--level-var", "NIVEL", "--leasing", "LEAS:0001"}));
  ASSERT_EQ(owner.status, 0) << owner.err;
  EXPECT_EQ(readBytes(asReader), readBytes(asOwner));

  // And the role could not have written had the program tried: a session that lifts the
  // read-only default is still refused.
  auto reader = suite::connect(readerUrl(), suite::OpenMode::ReadWrite);
  for (const char* write :
       {"INSERT INTO RSI (CODIGO, DESCRIPCION) VALUES ('ZZ', 'x')", "UPDATE EMP SET NOMBRE = 'x'",
        "DELETE FROM HSL", "CREATE TABLE T (A INT)", "CREATE TEMP TABLE T (A INT)",
        "DROP TABLE VSY", "TRUNCATE ASE"}) {
    EXPECT_THROW(reader->run(write), suite::DatabaseError) << write;
  }
  EXPECT_EQ(contentDigest(*cluster_), before);
}

// Another role that may create schemas in the database makes one named like the reader, with
// tables and a view of the suite's names in it: PostgreSQL's default search path would look
// there before public. The reader's run reads the suite's own tables all the same.
TEST_F(PostgresSecurity, ASchemaNamedLikeTheUserIsNeverRead) {
  const fs::path before = dir_ / "before.txt", after = dir_ / "after.txt";
  const Finished clean = runDorka(runArguments(readerUrl(), before, {"--replace"}));
  ASSERT_EQ(clean.status, 0) << clean.err;
  {
    auto admin = suite::connect(cluster_->adminUrl("nomina"), suite::OpenMode::ReadWrite);
    admin->run("SET log_statement = 'none'");
    admin->run(
        "CREATE ROLE intruder LOGIN PASSWORD 'Intrud3r'; GRANT CONNECT, CREATE ON DATABASE "
        "nomina TO intruder; GRANT USAGE ON SCHEMA public TO intruder; GRANT SELECT ON ALL "
        "TABLES IN SCHEMA public TO intruder");
    auto intruder =
        suite::connect(cluster_->url("intruder", "Intrud3r", "nomina"), suite::OpenMode::ReadWrite);
    intruder->run(
        "CREATE SCHEMA reader; GRANT USAGE ON SCHEMA reader TO PUBLIC;"
        "CREATE VIEW reader.emp AS SELECT * FROM public.emp WHERE empleado = 'E000000';"
        "CREATE TABLE reader.vsy AS SELECT * FROM public.vsy WHERE false;"
        "GRANT SELECT ON ALL TABLES IN SCHEMA reader TO PUBLIC");
    // The trap is set: a session on the server's default path reads the intruder's objects.
    auto plain = suite::connect(readerUrl(), suite::OpenMode::ReadOnly);
    plain->run("RESET search_path");
    auto employees = plain->prepare("SELECT count(*) FROM emp");
    employees->execute();
    ASSERT_TRUE(employees->next());
    ASSERT_EQ(employees->text(0), "1");
  }
  const Finished r = runDorka(runArguments(readerUrl(), after, {"--replace"}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(linesReported(r.out), kEmployees) << r.out;
  EXPECT_TRUE(readBytes(after) == readBytes(before)) << "the file differs from the clean run's";
}

TEST_F(PostgresSecurity, NoPasswordInAnyMessage) {
  const fs::path output = dir_ / "out.txt";
  const std::string down = "postgresql://reader:" + std::string(kReaderPasswordInUrl) +
                           "@/nomina?host=" + (dir_ / "no-server").string() + "&port=5999";
  const std::string wrong = cluster_->url("reader", "Wr0ng-Pa55", "nomina");
  const std::string asParameter =
      cluster_->url("reader", "", "nomina") + "&password=" + kReaderPasswordInUrl;
  const std::string conninfo = fmt::format("host={} user=reader password='{}' dbname=nomina",
                                           dir_.path().string(), kReaderPassword);
  struct Case {
    const char* what;
    std::string database;     // --database
    std::string environment;  // DORKA_DATABASE
    std::vector<std::string> more;
    int status;
    const char* reason;  // in standard error
  };
  const std::vector<Case> cases = {
      {"a wrong password in the URL", wrong, "", {}, 4, "password authentication failed"},
      {"a wrong password in DORKA_DATABASE", "", wrong, {}, 4, "password authentication failed"},
      {"a server that is down", down, "", {}, 4, "No such file or directory"},
      {"the right password, a database without the suite's tables",
       cluster_->url("reader", kReaderPasswordInUrl, "postgres"),
       "",
       {},
       4,
       "no es una base de datos de la nomina"},
      {"the right password in the URL, codes the tables lack",
       readerUrl(),
       "",
       {"--level-var", "NO-SUCH", "--leasing", "NONE:0001"},
       0,
       "aviso: --level-var"},
      {"the right password in DORKA_DATABASE", "", readerUrl(), {}, 0, ""},
      {"the password as a parameter of the URL", asParameter, "", {}, 0, ""},
      {"a connection string where a URL belongs", "", conninfo, {}, 4, "password=***"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = runArguments(c.database, output, {"--replace"});
    if (c.database.empty()) args.erase(args.begin() + 1, args.begin() + 3);
    args.insert(args.end(), c.more.begin(), c.more.end());
    ChildOptions options;
    if (!c.environment.empty()) {
      options.environment.emplace_back("DORKA_DATABASE", c.environment);
    } else {
      options.unsetEnvironment.push_back("DORKA_DATABASE");
    }
    const Finished r = runDorka(args, options);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(contains(r.err, c.reason)) << r.err;
    expectNoPassword(r.out + r.err, "the run's messages");
  }
  expectNoPassword(cluster_->log(), "the server's log");
}

// The file is prepared before the employees are read: a file that cannot be opened stops the
// run before the employee query reaches the server.
TEST_F(PostgresSecurity, AFileFaultStopsTheRunBeforeAnyEmployeeIsRead) {
  const fs::path held = dir_ / "held.txt";
  writeBytes(held, "earlier\r\n");
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "--replace" : "appending");
    FileLockHolder holder(held);
    const Finished r = runDorka(
        runArguments(readerUrl(), held,
                     replace ? std::vector<std::string>{"--replace"} : std::vector<std::string>{}));
    EXPECT_EQ(r.status, 3) << r.err;
  }
  const Finished missing = runDorka(runArguments(readerUrl(), dir_ / "no-folder" / "x.txt"));
  EXPECT_EQ(missing.status, 3) << missing.err;
  const auto statements = statementsOf(cluster_->logLines("reader", "nomina"));
  ASSERT_FALSE(statements.empty()) << "no statement of the runs was logged";
  for (const std::string& statement : statements) {
    EXPECT_EQ(statement.find("FROM EMP"), std::string::npos) << statement;
  }
  EXPECT_EQ(readBytes(held), "earlier\r\n");
}

}  // namespace
}  // namespace dorka::testing
