// What an attacker or an unlucky user can put where dorka generate writes, caused for real: the
// database itself (by name, by hard or symbolic link, its -wal and -shm files), a symbolic link
// planted by another user, a folder that cannot be written, a FIFO that nobody reads or whose
// reader quits, a standard output that cannot be written, a query that takes for ever. Each
// ends with its exit status and a message naming what is at fault, and every file involved
// holds afterwards what it should, byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "suite/reasons.h"
#include "tests/app/fault_fixture.h"

namespace dorka::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string earlierLines(int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += std::string(519, static_cast<char>('a' + i)) + "\r\n";
  return bytes;
}

// Runs `work` in a child process as `uid`; true when it succeeded.
bool asUser(uid_t uid, const std::function<bool()>& work) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(2);
    ::_exit(work() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// What a run left beside its file: the new files of --replace that never took its place.
std::vector<std::string> leftovers(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (contains(name, ".nuevo-")) names.push_back(name);
  }
  return names;
}

bool isSymlink(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

class OutputSafety : public ::testing::Test {
 protected:
  void SetUp() override { writeSqlite(db_, companyOf(20)); }
  std::string database() const { return "sqlite:" + db_.string(); }
  Scratch dir_{true};  // children running as nobody may enter it
  fs::path db_ = dir_ / "suite.db";
};

TEST_F(OutputSafety, TheDatabaseBeingReadIsNeverTheOutput) {
  // WAL mode with a reader holding it open: the -wal and -shm files are there.
  {
    auto engine = suite::connect("sqlite:" + db_.string(), suite::OpenMode::ReadWrite);
    engine->run("PRAGMA journal_mode = WAL");
  }
  auto holder = suite::connect("sqlite:" + db_.string(), suite::OpenMode::ReadOnly);
  auto reading = holder->prepare("SELECT count(*) FROM EMP");
  reading->execute();
  ASSERT_TRUE(reading->next());
  ASSERT_TRUE(fs::exists(db_.string() + "-wal"));
  ASSERT_TRUE(fs::exists(db_.string() + "-shm"));
  fs::create_hard_link(db_, dir_ / "hard.db");
  fs::create_symlink(db_, dir_ / "soft.txt");
  writeBytes(db_.string() + "-journal", "");  // a stray journal, as a crash may leave one
  struct Case {
    const char* what;
    fs::path output;
    fs::path database;  // the file the message names
  };
  const Case cases[] = {
      {"the database itself", db_, db_},
      {"a hard link to it", dir_ / "hard.db", db_},
      {"a symbolic link to it", dir_ / "soft.txt", db_},
      {"its -wal file", db_.string() + "-wal", db_.string() + "-wal"},
      {"its -shm file", db_.string() + "-shm", db_.string() + "-shm"},
      {"its -journal file", db_.string() + "-journal", db_.string() + "-journal"},
  };
  auto snapshot = [&] {
    std::vector<std::string> bytes;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
      bytes.push_back(readBytes(db_.string() + suffix));
    }
    return bytes;
  };
  for (const Case& c : cases) {
    for (const bool replace : {false, true}) {
      SCOPED_TRACE(fmt::format("{}{}", c.what, replace ? ", --replace" : ""));
      const auto before = snapshot();
      std::vector<std::string> more{"--headers"};
      if (replace) more.push_back("--replace");
      const Finished r = runDorka(runArguments(database(), c.output, more));
      EXPECT_EQ(r.status, 3) << r.err;
      EXPECT_TRUE(r.out.empty()) << r.out;
      EXPECT_TRUE(contains(r.err, "es la base de datos que se lee")) << r.err;
      EXPECT_TRUE(contains(r.err, c.output.string())) << r.err;
      EXPECT_TRUE(contains(r.err, "(" + c.database.string() + ")")) << r.err;
      EXPECT_EQ(linesReported(r.err), 0) << r.err;
      EXPECT_EQ(snapshot(), before);
      EXPECT_EQ(isSymlink(dir_ / "soft.txt"), true);
    }
  }
}

TEST_F(OutputSafety, TheDemoNeverWritesItsFileOverItsDatabase) {
  const fs::path demo = dir_ / "demo.db";
  const Finished built =
      runDorka({"demo", "--database", demo.string(), "--output", (dir_ / "demo.txt").string()});
  ASSERT_EQ(built.status, 0) << built.err;
  const std::string before = readBytes(demo);
  const Finished r = runDorka({"demo", "--database", demo.string(), "--output", demo.string()});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_TRUE(contains(r.err, "es la base de datos que se lee")) << r.err;
  EXPECT_EQ(readBytes(demo), before);
}

// Another user plants `curva.txt -> victim` where the run will write. A link at the output is
// refused, in a shared sticky folder and in the victim's own, appending or replacing: the link
// stays, its target never receives a line.
TEST_F(OutputSafety, AnOutputThatIsAPlantedLinkIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "a second user needs root";
  const uid_t victim = unprivilegedUser();
  constexpr uid_t kAttacker = 4242;
  const std::string earlier = earlierLines(2);
  struct Case {
    const char* what;
    bool sticky;  // a shared folder (mode 1777) that the attacker owns
  };
  const Case cases[] = {
      {"a shared sticky folder owned by another user", true},
      {"the victim's own folder", false},
  };
  for (const Case& c : cases) {
    for (const bool replace : {false, true}) {
      SCOPED_TRACE(fmt::format("{}{}", c.what, replace ? ", --replace" : ""));
      const fs::path folder = dir_ / fmt::format("{}-{}", c.sticky ? "shared" : "own", replace);
      const fs::path target = dir_ / fmt::format("victim-{}-{}.txt", c.sticky, replace);
      fs::create_directory(folder);
      ASSERT_EQ(
          ::chown(folder.c_str(), c.sticky ? kAttacker : victim, c.sticky ? kAttacker : victim), 0);
      ASSERT_EQ(::chmod(folder.c_str(), c.sticky ? 01777 : 0777), 0);
      writeBytes(target, earlier);
      ASSERT_EQ(::chown(target.c_str(), victim, victim), 0);
      const fs::path output = folder / "curva.txt";
      ASSERT_TRUE(
          asUser(kAttacker, [&] { return ::symlink(target.c_str(), output.c_str()) == 0; }));

      std::vector<std::string> more;
      if (replace) more.push_back("--replace");
      const Finished r = runDorka(runArguments(database(), output, more), {.unprivileged = true});
      EXPECT_EQ(r.status, 3) << r.err;
      EXPECT_TRUE(r.out.empty()) << r.out;
      EXPECT_EQ(readBytes(target), earlier) << "the link's target was written";
      EXPECT_TRUE(isSymlink(output)) << "the link was changed";
      EXPECT_TRUE(contains(r.err, output.string() + ": es un enlace simbolico; no se sigue"))
          << r.err;
      EXPECT_EQ(linesReported(r.err), 0) << r.err;
      EXPECT_EQ(leftovers(folder), std::vector<std::string>{});
    }
  }
}

// A run that fails before its first employee's line leaves the previous file as it was.
TEST_F(OutputSafety, AFailureBeforeTheFirstLineLeavesThePreviousFileAsItWas) {
  const std::string earlier = earlierLines(3);
  // A folder the run may not write, holding a file it may: the old file cannot be replaced.
  fs::create_directory(dir_ / "locked-folder");
  const fs::path inLockedFolder = dir_ / "locked-folder" / "out.txt";
  writeBytes(inLockedFolder, earlier);
  ASSERT_EQ(::chown(inLockedFolder.c_str(), unprivilegedUser(), unprivilegedUser()), 0);
  ASSERT_EQ(::chmod(inLockedFolder.c_str(), 0200), 0);
  ASSERT_EQ(::chmod((dir_ / "locked-folder").c_str(), 0555), 0);
  // A database without the system-variables row, one without EMP.
  const fs::path noVsy = dir_ / "no-vsy.db", noEmp = dir_ / "no-emp.db";
  fs::copy_file(db_, noVsy);
  fs::copy_file(db_, noEmp);
  suite::connect("sqlite:" + noVsy.string(), suite::OpenMode::ReadWrite)->run("DELETE FROM VSY");
  suite::connect("sqlite:" + noEmp.string(), suite::OpenMode::ReadWrite)->run("DROP TABLE EMP");
  struct Case {
    const char* what;
    std::string database;
    fs::path output;
    int status;
    std::string message;
    bool unprivileged = false;
  };
  const Case cases[] = {
      {"the folder cannot be written", database(), inLockedFolder, 3, suite::systemReason(EACCES),
       true},
      // The file is prepared before the database is read: its fault is the one reported.
      {"the folder cannot be written and the database is missing",
       "sqlite:" + (dir_ / "missing.db").string(), inLockedFolder, 3, suite::systemReason(EACCES),
       true},
      {"no system-variables row", "sqlite:" + noVsy.string(), dir_ / "vsy.txt", 4,
       "No hay registro de variables del sistema (VSY)"},
      {"the employee table is missing", "sqlite:" + noEmp.string(), dir_ / "emp.txt", 4, "EMP"},
  };
  if (::geteuid() != 0) GTEST_SKIP() << "the folder case needs a second user";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.output != inLockedFolder) writeBytes(c.output, earlier);
    const Finished r = runDorka(runArguments(c.database, c.output, {"--replace", "--headers"}),
                                {.unprivileged = c.unprivileged});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_TRUE(contains(r.err, c.message)) << r.err;
    EXPECT_EQ(linesReported(r.err), 0) << r.err;
    if (c.output == inLockedFolder) {
      EXPECT_TRUE(contains(r.err, "la carpeta debe permitir escribir")) << r.err;
    }
    EXPECT_EQ(readBytes(c.output), earlier);
    EXPECT_EQ(leftovers(c.output.parent_path()), std::vector<std::string>{});
  }
}

// SQLite reads a WAL database through its -shm file, which it must be able to create.
TEST_F(OutputSafety, AWalDatabaseInAFolderThatCannotBeWrittenSaysWhy) {
  const fs::path folder = dir_ / "read-only";
  fs::create_directory(folder);
  const fs::path wal = folder / "wal.db";
  fs::copy_file(db_, wal);
  suite::connect("sqlite:" + wal.string(), suite::OpenMode::ReadWrite)
      ->run("PRAGMA journal_mode = WAL");
  ASSERT_FALSE(fs::exists(wal.string() + "-shm"));
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  const std::string before = readBytes(wal);
  const Finished r =
      runDorka(runArguments("sqlite:" + wal.string(), dir_ / "wal.txt", {"--replace"}),
               {.unprivileged = true});
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_TRUE(contains(r.err, "esta en modo WAL")) << r.err;
  EXPECT_TRUE(contains(r.err, wal.string() + "-shm")) << r.err;
  EXPECT_TRUE(contains(r.err, "journal_mode=DELETE")) << r.err;
  EXPECT_EQ(readBytes(wal), before);
}

// A FIFO as the output: refused at once when nobody reads it; a reader that quits ends the run
// with exit status 3 and only whole lines sent; SIGINT and SIGTERM end a write that waits.
class FifoOutput : public OutputSafety {
 protected:
  void SetUp() override {
    writeSqlite(db_, companyOf(kEmployees));
    ASSERT_EQ(::mkfifo(fifo().c_str(), 0666), 0);
  }
  fs::path fifo() const { return dir_ / "pipe"; }
  static constexpr int kEmployees = 3000;  // far more than a pipe holds
};

TEST_F(FifoOutput, NobodyReadingIsRefusedAtOnce) {
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "--replace" : "append");
    std::vector<std::string> more;
    if (replace) more.push_back("--replace");
    const Finished r = runDorka(runArguments(database(), fifo(), more));
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_TRUE(contains(r.err, "nadie lee")) << r.err;
    EXPECT_TRUE(contains(r.err, fifo().string())) << r.err;
    EXPECT_EQ(linesReported(r.err), 0) << r.err;
    EXPECT_TRUE(fs::is_fifo(fifo()));
  }
}

TEST_F(FifoOutput, AReaderThatQuitsEndsTheRunWithWholeLines) {
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "--replace" : "append");
    std::vector<std::string> more;
    if (replace) more.push_back("--replace");
    // The reader opens first, so the run finds it; it takes about 10 lines and goes.
    std::string received;
    std::thread reader([&] {
      const int fd = ::open(fifo().c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return;
      char buffer[65536];
      while (received.size() < 5000) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        received.append(buffer, static_cast<std::size_t>(got));
      }
      ::close(fd);
    });
    // Lets the reader's open return; never the run's (O_CLOEXEC), which must see the reader go.
    const int keepOpen = ::open(fifo().c_str(), O_WRONLY | O_CLOEXEC);
    const Finished r = runDorka(runArguments(database(), fifo(), more));
    ::close(keepOpen);
    reader.join();
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_TRUE(contains(r.err, suite::systemReason(EPIPE))) << r.err;
    expectWholeLines(received);
    const long written = linesReported(r.err);
    EXPECT_GE(written, static_cast<long>(received.size() / kLineBytes)) << r.err;
    EXPECT_LT(written, kEmployees) << r.err;
    EXPECT_TRUE(fs::is_fifo(fifo()));
  }
}

TEST_F(FifoOutput, ASignalEndsAWriteThatWaitsForTheReader) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
    // A reader that never reads: the pipe fills and the run waits on its write.
    const int reader = ::open(fifo().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::vector<std::string> argv{dorkaExecutable().string()};
    for (std::string& arg : runArguments(database(), fifo())) argv.push_back(arg);
    Child child(argv);
    int queued = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
          ::ioctl(reader, FIONREAD, &queued);
          return queued >= 50000;  // of 65536, in writes of whole lines
        },
        30s))
        << "the run never filled the pipe: " << queued << " bytes";
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(child.running()) << "the run ended without waiting";
    child.signal(signal);
    const Finished r = child.wait(5s);
    EXPECT_EQ(r.status, 128 + signal) << r.err;
    EXPECT_TRUE(contains(r.err, "interrumpido")) << r.err;
    std::string inPipe(static_cast<std::size_t>(queued) + 65536, '\0');
    const ssize_t got = ::read(reader, inPipe.data(), inPipe.size());
    ::close(reader);
    ASSERT_GT(got, 0);
    inPipe.resize(static_cast<std::size_t>(got));
    expectWholeLines(inPipe);
    EXPECT_EQ(linesReported(r.err), static_cast<long>(inPipe.size() / kLineBytes)) << r.err;
  }
}

// A suite table without a column the run reads: SELECT * maps the row by name, and the missing
// column would read blank on every line of a file that looks right.
TEST(SuiteColumns, AMissingColumnStopsTheRunNamingTableAndColumn) {
  struct Case {
    const char* what;
    const char* change;
    const char* table;
    const char* column;
  };
  const Case cases[] = {
      {"EMP without F_INGRESO", "ALTER TABLE EMP DROP COLUMN F_INGRESO", "EMP", "F_INGRESO"},
      {"CEDULA renamed", "ALTER TABLE EMP RENAME COLUMN CEDULA TO DOCUMENTO", "EMP", "CEDULA"},
      {"VSY's PCT_INTEGRAL renamed", "ALTER TABLE VSY RENAME COLUMN PCT_INTEGRAL TO PCT", "VSY",
       "PCT_INTEGRAL"},
  };
  Scratch dir;
  const std::string earlier = std::string(519, 'e') + "\r\n";
  for (const auto kind : {suite::EngineKind::SQLite, suite::EngineKind::PostgreSQL}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(fmt::format("{} ({})", c.what,
                               kind == suite::EngineKind::SQLite ? "SQLite" : "PostgreSQL"));
      TestDatabase db(kind);
      {
        auto engine = db.connect();
        companyOf(3).load(*engine);
        engine->run(c.change);
      }
      const fs::path output = dir / "curva.txt";
      writeBytes(output, earlier);
      const Finished r = runDorka(runArguments(db.url(), output, {"--replace"}));
      EXPECT_EQ(r.status, 4) << r.err;
      EXPECT_TRUE(r.out.empty()) << r.out;
      EXPECT_TRUE(
          contains(r.err, fmt::format("la tabla {} no tiene la columna {}", c.table, c.column)))
          << r.err;
      EXPECT_EQ(readBytes(output), earlier);
    }
  }
}

}  // namespace
}  // namespace dorka::testing
