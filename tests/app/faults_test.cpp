// Faults caused for real against dorka generate run as a process: the file (missing folder, no
// write permission, another process's lock, a folder, a full device, a file-size limit), the
// database (missing, not a suite database, locked; a PostgreSQL server that is down, refuses the
// login, or dies in the middle of a run), SIGINT and SIGTERM during a long run, and two runs on
// one path at once. Each gives its exit status, a message naming the path or the database, and
// leaves an existing file as it was or holding only whole lines.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <cerrno>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "suite/reasons.h"
#include "tests/app/fault_fixture.h"

namespace dorka::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kLongRun = 8000;  // employees: seconds of work, so a run can be caught in it

// Lines that an earlier run left in the file.
std::string earlierLines(int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += std::string(519, static_cast<char>('a' + i)) + "\r\n";
  return bytes;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class Faults : public ::testing::Test {
 protected:
  void SetUp() override { writeSqlite(dir_ / "suite.db", companyOf(20)); }
  std::string database() const { return "sqlite:" + (dir_ / "suite.db").string(); }
  Scratch dir_{true};  // children running as nobody may enter it
};

TEST_F(Faults, AFileThatCannotBeOpenedStopsTheRunAndStaysAsItWas) {
  const std::string earlier = earlierLines(2);
  // Not writable: a read-only file in a folder the run may not write (as nobody, when the tests
  // run as root, whom permissions do not stop).
  fs::create_directory(dir_ / "read-only");
  writeBytes(dir_ / "read-only" / "out.txt", earlier);
  fs::permissions(dir_ / "read-only" / "out.txt",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(dir_ / "read-only", fs::perms::owner_read | fs::perms::owner_exec |
                                          fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
  writeBytes(dir_ / "held.txt", earlier);
  fs::create_directory(dir_ / "a-folder");
  struct Case {
    const char* what;
    fs::path output;
    std::string reason;
    bool unprivileged = false;
    bool held = false;
  };
  const Case cases[] = {
      {"the output folder does not exist", dir_ / "no-such-folder" / "out.txt",
       suite::systemReason(ENOENT)},
      {"the file is not writable", dir_ / "read-only" / "out.txt", suite::systemReason(EACCES),
       true},
      {"another process holds the file open", dir_ / "held.txt", suite::systemReason(EWOULDBLOCK),
       false, true},
      {"the path is a folder", dir_ / "a-folder", suite::systemReason(EISDIR)},
  };
  for (const Case& c : cases) {
    for (const bool replace : {false, true}) {
      SCOPED_TRACE(fmt::format("{}{}", c.what, replace ? ", --replace" : ""));
      const bool existed = fs::is_regular_file(c.output);
      std::optional<FileLockHolder> holder;
      if (c.held) holder.emplace(c.output);
      std::vector<std::string> more;
      if (replace) more.push_back("--replace");
      const Finished r =
          runDorka(runArguments(database(), c.output, more), {.unprivileged = c.unprivileged});
      holder.reset();
      EXPECT_EQ(r.status, 3) << r.err;
      EXPECT_TRUE(r.out.empty()) << r.out;
      EXPECT_TRUE(contains(r.err, c.output.string())) << r.err;
      EXPECT_TRUE(contains(r.err, c.reason)) << r.err;
      if (existed) {
        EXPECT_EQ(readBytes(c.output), earlier);
      } else {
        EXPECT_FALSE(fs::is_regular_file(c.output));
      }
    }
  }
}

TEST_F(Faults, AFullDeviceStopsTheRunAtOnce) {
  const Finished r = runDorka(runArguments(database(), "/dev/full"));
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_TRUE(r.out.empty()) << r.out;
  EXPECT_TRUE(contains(r.err, "/dev/full")) << r.err;
  EXPECT_TRUE(contains(r.err, suite::systemReason(ENOSPC))) << r.err;
}

TEST_F(Faults, ReplacingADeviceWritesToItAndNeverDeletesIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
  const fs::path full = dir_ / "full", null = dir_ / "null";
  ASSERT_EQ(::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
  ASSERT_EQ(::mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  const Finished toFull = runDorka(runArguments(database(), full, {"--replace"}));
  EXPECT_EQ(toFull.status, 3) << toFull.err;
  EXPECT_TRUE(contains(toFull.err, suite::systemReason(ENOSPC))) << toFull.err;
  const Finished toNull = runDorka(runArguments(database(), null, {"--replace"}));
  EXPECT_EQ(toNull.status, 0) << toNull.err;
  EXPECT_EQ(linesReported(toNull.out), 20) << toNull.out;
  for (const fs::path& device : {full, null}) {
    struct stat info {};
    ASSERT_EQ(::stat(device.c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode)) << device << " is no longer a device";
  }
}

TEST_F(Faults, AFileSizeLimitLeavesTheEarlierLinesAndOnlyWholeNewOnes) {
  const fs::path output = dir_ / "limited.txt";
  const std::string earlier = earlierLines(2);
  struct Case {
    const char* what;
    long long limit;
    std::size_t lines;  // in the file afterwards
  };
  const Case cases[] = {
      // The header line and two data lines fit; the third data line crosses the limit.
      {"in the middle of a data line", 2 * 521 + 3 * 521 + 200, 2 + 3},
      {"in the middle of the header line", 2 * 521 + 100, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeBytes(output, earlier);
    const Finished r =
        runDorka(runArguments(database(), output, {"--headers"}), {.fileSizeLimit = c.limit});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_TRUE(contains(r.err, output.string())) << r.err;
    EXPECT_TRUE(contains(r.err, suite::systemReason(EFBIG))) << r.err;
    const std::string bytes = readBytes(output);
    expectWholeLines(bytes);
    EXPECT_EQ(bytes.size(), c.lines * kLineBytes);
    EXPECT_EQ(bytes.substr(0, earlier.size()), earlier);
    if (c.lines > 2) {
      EXPECT_EQ(bytes.substr(earlier.size(), 9), "Secuencia");
    }
  }
}

// A run killed in the middle of a write can leave part of a line at the end (a write cut at a
// page: the file's size a multiple of 4096). A run that adds lines never glues its first line
// to that piece: it refuses, names the piece and gives the command that cuts it off; after it,
// or with --replace, the run goes on.
TEST_F(Faults, AnIncompleteLastLineIsNeverAddedTo) {
  const fs::path output = dir_ / "cortado.txt";
  const std::string whole = earlierLines(7);  // 3647 bytes
  const std::string cut = whole + earlierLines(8).substr(whole.size(), 4096 - whole.size());
  ASSERT_EQ(cut.size(), 4096u);
  const std::string longPiece = whole + std::string(600, 'z');  // no line of this file
  for (const Workers& w : kWorkers) {
    SCOPED_TRACE(w.what);
    writeBytes(output, cut);
    const Finished refused =
        runDorka(runArguments(database(), output, {"--headers"}), {.environment = w.environment});
    EXPECT_EQ(refused.status, 3) << refused.err;
    EXPECT_TRUE(refused.out.empty()) << refused.out;
    EXPECT_TRUE(
        contains(refused.err, fmt::format("No se pudo abrir el archivo {}: la ultima linea esta "
                                          "incompleta (449 de los 521 bytes de una linea",
                                          output.string())))
        << refused.err;
    const std::string hint = fmt::format("truncate -s 3647 {}", output.string());
    EXPECT_TRUE(contains(refused.err, hint)) << refused.err;
    EXPECT_EQ(linesReported(refused.err), 0) << refused.err;
    EXPECT_EQ(readBytes(output), cut);

    // The hint, followed.
    ASSERT_EQ(::truncate(output.c_str(), 3647), 0);
    const Finished added =
        runDorka(runArguments(database(), output, {"--headers"}), {.environment = w.environment});
    EXPECT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(linesReported(added.out), 20) << added.out;
    const std::string bytes = readBytes(output);
    expectWholeLines(bytes);
    EXPECT_EQ(bytes.size(), (7 + 1 + 20) * kLineBytes);
    EXPECT_EQ(bytes.substr(0, whole.size()), whole);

    // A piece longer than any line: no command to cut it, the file left to the user.
    writeBytes(output, longPiece);
    const Finished longer =
        runDorka(runArguments(database(), output), {.environment = w.environment});
    EXPECT_EQ(longer.status, 3) << longer.err;
    EXPECT_TRUE(contains(longer.err, "la ultima linea no termina en fin de linea")) << longer.err;
    EXPECT_FALSE(contains(longer.err, "truncate")) << longer.err;
    EXPECT_EQ(readBytes(output), longPiece);

    // --replace puts a new file in its place.
    writeBytes(output, cut);
    const Finished replaced =
        runDorka(runArguments(database(), output, {"--replace"}), {.environment = w.environment});
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    expectWholeLines(readBytes(output));
    EXPECT_EQ(lineCount(output), 20u);
  }
}

TEST_F(Faults, ADatabaseThatCannotBeReadStopsTheRunWithStatus4) {
  const fs::path output = dir_ / "keep.txt";
  const std::string earlier = earlierLines(2);
  writeBytes(output, earlier);
  std::string notADatabase;
  for (int i = 0; i < 200; ++i) notADatabase += "this is a text file, not a database\n";
  writeBytes(dir_ / "text.db", notADatabase);
  writeBytes(dir_ / "zero.db", "");
  suite::connect("sqlite:" + (dir_ / "other.db").string(), suite::OpenMode::ReadWrite)
      ->run("CREATE TABLE OTHER (A TEXT)");
  fs::create_directory(dir_ / "folder.db");
  fs::copy_file(dir_ / "suite.db", dir_ / "locked.db");
  struct Case {
    const char* what;
    fs::path file;
    const char* reason;
    bool locked = false;
  };
  const Case cases[] = {
      {"the file is missing", dir_ / "missing.db", "el archivo no existe"},
      {"a text file", dir_ / "text.db", "file is not a database"},
      {"an empty file", dir_ / "zero.db", "falta la tabla ARE"},
      {"a database of other tables", dir_ / "other.db", "falta la tabla ARE"},
      {"a folder", dir_ / "folder.db", "disk I/O error"},
      {"another process holds an exclusive lock", dir_ / "locked.db", "database is locked", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<SqliteLockHolder> holder;
    if (c.locked) holder.emplace(c.file);
    const Finished r = runDorka(runArguments("sqlite:" + c.file.string(), output, {"--replace"}));
    holder.reset();
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_TRUE(contains(r.err, c.file.string())) << r.err;
    EXPECT_TRUE(contains(r.err, c.reason)) << r.err;
    EXPECT_EQ(readBytes(output), earlier) << "the file was touched";
  }
}

TEST_F(Faults, APostgresServerThatIsDownOrRefusesTheLogin) {
  const fs::path output = dir_ / "keep.txt";
  const std::string earlier = earlierLines(1);
  writeBytes(output, earlier);
  TestDatabase db(suite::EngineKind::PostgreSQL);
  companyOf(3).load(*db.connect());
  const std::string role = fmt::format("dorka_nologin_{}", ::getpid());
  auto admin = suite::connect(db.url(), suite::OpenMode::ReadWrite);
  admin->run(fmt::format("DROP ROLE IF EXISTS {0}; CREATE ROLE {0} NOLOGIN", role));
  const std::string server = db.url();
  auto withUser = [&](const std::string& user) {  // the server's URL logging in as `user`
    const std::size_t start = server.find("://") + 3;
    return server.substr(0, start) + user + server.substr(server.find('@', start));
  };
  struct Case {
    const char* what;
    std::string url;
    std::string named;  // what the message must name
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"no server listens on the socket",
       "postgresql://ana:s3cr3t@/nomina?host=" + (dir_ / "no-server").string() + "&port=5999",
       "postgresql://ana:***@/nomina", "No such file or directory"},
      {"a role that may not log in", withUser(role), role, "not permitted to log in"},
      {"a role that does not exist", withUser("nobody_here:s3cr3t"), "nobody_here:***",
       "does not exist"},
      {"a database that does not exist", withDatabaseName(server, "no_such_database"),
       "no_such_database", "does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Finished r = runDorka(runArguments(c.url, output, {"--replace"}));
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_TRUE(contains(r.err, c.named)) << r.err;
    EXPECT_TRUE(contains(r.err, c.reason)) << r.err;
    EXPECT_FALSE(contains(r.err, "s3cr3t")) << r.err;
    EXPECT_EQ(readBytes(output), earlier);
  }
  admin->run("DROP ROLE " + role);
}

// A run caught in its middle: started, its first lines seen, then stopped (SIGSTOP) so that it
// cannot end before the fault is caused.
class LongRun {
 public:
  LongRun(const std::string& database, const fs::path& output, std::vector<std::string> more,
          std::size_t linesBefore, int employees = kLongRun)
      : output_(output), end_(linesBefore + static_cast<std::size_t>(employees)) {
    std::vector<std::string> argv{dorkaExecutable().string()};
    for (std::string& arg : runArguments(database, output, std::move(more))) argv.push_back(arg);
    child_.emplace(argv);
    caught_ =
        waitUntil([&] { return lineCount(output_) > linesBefore || !child_->running(); }, 60s);
    if (child_->running()) child_->signal(SIGSTOP);
  }
  // The run was caught while it still had employees to go.
  bool caught() { return caught_ && child_->running() && lineCount(output_) < end_; }
  Child& child() { return *child_; }
  Finished resumeAndWait() {
    child_->signal(SIGCONT);
    return child_->wait();
  }

 private:
  fs::path output_;
  std::size_t end_;  // lines in the file once the run is done
  std::optional<Child> child_;
  bool caught_ = false;
};

class LongRuns : public ::testing::Test {
 protected:
  // A SQLite company of `employees`, made once per test.
  std::string sqlite(int employees = kLongRun) {
    const fs::path file = dir_ / fmt::format("company{}.db", employees);
    if (!fs::exists(file)) writeSqlite(file, companyOf(employees));
    return "sqlite:" + file.string();
  }
  Scratch dir_;
};

TEST_F(LongRuns, SigintAndSigtermStopBetweenTwoLinesAndSayHowMany) {
  TestDatabase postgres(suite::EngineKind::PostgreSQL);
  companyOf(kLongRun).load(*postgres.connect());
  struct Case {
    const char* what;
    int signal;
    std::string database;
  };
  const Case cases[] = {{"SIGINT, SQLite", SIGINT, sqlite()},
                        {"SIGTERM, PostgreSQL", SIGTERM, postgres.url()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path output = dir_ / fmt::format("signal{}.txt", c.signal);
    const std::string earlier = earlierLines(2);
    writeBytes(output, earlier);
    LongRun run(c.database, output, {"--headers"}, 3);
    ASSERT_TRUE(run.caught()) << "the run ended before it could be interrupted";
    run.child().signal(c.signal);
    const Finished r = run.resumeAndWait();
    EXPECT_EQ(r.status, 128 + c.signal) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_TRUE(contains(r.err, "interrumpido")) << r.err;
    EXPECT_TRUE(contains(r.err, output.string())) << r.err;
    const std::string bytes = readBytes(output);
    expectWholeLines(bytes);
    EXPECT_EQ(bytes.substr(0, earlier.size()), earlier);
    const long written = linesReported(r.err);
    EXPECT_GT(written, 0) << r.err;
    EXPECT_LT(written, kLongRun);
    EXPECT_EQ(lineCount(output), 2u + 1u + static_cast<std::size_t>(written));
  }
}

// A run that selects nobody asks about a signal at no employee: caught while the server holds
// its first statement back (another session locks EMP), it still ends as interrupted.
TEST_F(LongRuns, ASignalWhileARunSelectsNobodyEndsItAsInterrupted) {
  TestDatabase postgres(suite::EngineKind::PostgreSQL);
  companyOf(3).load(*postgres.connect());
  auto locker = postgres.connect();
  locker->run("BEGIN");
  locker->run("LOCK TABLE EMP IN ACCESS EXCLUSIVE MODE");
  const fs::path output = dir_ / "nobody.txt";
  Child child({dorkaExecutable().string(), "generate", "--database", postgres.url(), "--output",
               output.string(), "--cutoff", "2026-12-31", "--from", "88", "--to", "89", "--replace",
               "--quiet"});
  auto watcher = postgres.connect();
  auto waiting = watcher->prepare(
      "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
      "application_name = 'dorka' AND wait_event_type = 'Lock'");
  const bool blocked = waitUntil(
      [&] {
        waiting->execute();
        return waiting->next() && waiting->text(0) != "0";
      },
      30s);
  ASSERT_TRUE(blocked) << "the run never waited for the lock";
  child.signal(SIGINT);
  locker->run("COMMIT");
  const Finished r = child.wait();
  EXPECT_EQ(r.status, 128 + SIGINT) << r.err << r.out;
  EXPECT_TRUE(r.out.empty()) << r.out;
  EXPECT_TRUE(contains(r.err, "interrumpido")) << r.err;
  EXPECT_EQ(linesReported(r.err), 0) << r.err;
}

TEST_F(LongRuns, APostgresServerThatDiesInTheMiddleOfTheRun) {
  TestDatabase postgres(suite::EngineKind::PostgreSQL);
  companyOf(kLongRun).load(*postgres.connect());
  const fs::path output = dir_ / "cut.txt";
  LongRun run(postgres.url(), output, {"--replace"}, 0);
  ASSERT_TRUE(run.caught()) << "the run ended before its server could be stopped";
  const std::string& url = postgres.url();  // postgresql://user@/NAME?host=...
  const std::size_t slash = url.find("@/") + 2;
  const std::string name = url.substr(slash, url.find('?') - slash);
  auto admin = suite::connect(testServerUrl(), suite::OpenMode::ReadWrite);
  auto terminate = admin->prepare(
      "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = ? AND "
      "application_name = 'dorka'");
  const std::vector<suite::Param> database{name};
  terminate->execute(database);
  ASSERT_TRUE(terminate->next());
  // The run's own session and those of its streams.
  ASSERT_NE(terminate->text(0), "0") << "the run's sessions were not found";
  const Finished r = run.resumeAndWait();
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_TRUE(r.out.empty()) << r.out;
  EXPECT_TRUE(contains(r.err, "Se perdio la conexion con la base de datos")) << r.err;
  EXPECT_TRUE(contains(r.err, name)) << r.err;
  expectWholeLines(readBytes(output));
  EXPECT_LT(lineCount(output), static_cast<std::size_t>(kLongRun));
}

TEST_F(LongRuns, ASecondRunOnTheSamePathStopsWithTheLockMessage) {
  constexpr int kEmployees = 3000;  // the first run is caught at its first lines, then waits
  const std::string database = sqlite(kEmployees);
  const fs::path output = dir_ / "shared.txt";
  LongRun first(database, output, {"--replace"}, 0, kEmployees);
  ASSERT_TRUE(first.caught()) << "the first run ended before the second could start";
  const std::string during = readBytes(output);
  for (const bool replace : {true, false}) {
    SCOPED_TRACE(replace ? "second run with --replace" : "second run appending");
    std::vector<std::string> more;
    if (replace) more.push_back("--replace");
    const Finished second = runDorka(runArguments(database, output, more));
    EXPECT_EQ(second.status, 3) << second.err;
    EXPECT_TRUE(second.out.empty()) << second.out;
    EXPECT_TRUE(contains(second.err, output.string())) << second.err;
    EXPECT_TRUE(contains(second.err, suite::systemReason(EWOULDBLOCK))) << second.err;
    EXPECT_EQ(readBytes(output), during) << "the second run touched the file";
  }
  const Finished r = first.resumeAndWait();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(linesReported(r.out), kEmployees);
  EXPECT_EQ(lineCount(output), static_cast<std::size_t>(kEmployees));
  expectWholeLines(readBytes(output));
}

TEST_F(LongRuns, TwoRunsStartedTogetherOnOnePathOneWrites) {
  // Both runs are held at their first read of EMP (another session locks it) until both wait
  // there: each has prepared its file by then, so the two overlap for certain, however loaded
  // the machine, and race for the path when the lock goes.
  constexpr int kEmployees = 300;
  TestDatabase postgres(suite::EngineKind::PostgreSQL);
  companyOf(kEmployees).load(*postgres.connect());
  auto watcher = postgres.connect();
  auto waiting = watcher->prepare(
      "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
      "application_name = 'dorka' AND wait_event_type = 'Lock'");
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(fmt::format("round {}", round + 1));
    const fs::path output = dir_ / fmt::format("together{}.txt", round);
    std::vector<std::string> argv{dorkaExecutable().string()};
    for (std::string& arg : runArguments(postgres.url(), output, {"--replace"})) {
      argv.push_back(arg);
    }
    auto locker = postgres.connect();
    locker->run("BEGIN");
    locker->run("LOCK TABLE EMP IN ACCESS EXCLUSIVE MODE");
    Child a(argv), b(argv);
    const bool bothWait = waitUntil(
        [&] {
          waiting->execute();
          return waiting->next() && waiting->text(0) == "2";
        },
        60s);
    locker->run("COMMIT");
    ASSERT_TRUE(bothWait) << "the two runs never waited together";
    const Finished ra = a.wait(), rb = b.wait();
    const bool aWrote = ra.status == 0, bWrote = rb.status == 0;
    EXPECT_NE(aWrote, bWrote) << "exit statuses " << ra.status << " and " << rb.status;
    const Finished& loser = aWrote ? rb : ra;
    EXPECT_EQ(loser.status, 3) << loser.err;
    EXPECT_TRUE(contains(loser.err, output.string())) << loser.err;
    EXPECT_EQ(lineCount(output), static_cast<std::size_t>(kEmployees));
    expectWholeLines(readBytes(output));
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      EXPECT_FALSE(contains(entry.path().filename().string(), ".nuevo-"))
          << "a new file was left behind: " << entry.path();
    }
  }
}

}  // namespace
}  // namespace dorka::testing
