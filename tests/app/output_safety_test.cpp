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
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "suite/reasons.h"
#include "tests/app/fault_fixture.h"
#include "tests/app/salary_fixture.h"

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

// A salary-curve file of `count` employees on five levels, for the chart and the workbook.
std::string curveInput(int count) {
  std::string bytes = test::headerLine();
  for (int i = 0; i < count; ++i) {
    const int level = i % 5 + 1;
    bytes += test::fileLine(
        test::employeeRecord(i + 1, fmt::format("Empleado {}", i + 1),
                             {std::to_string(level), std::to_string(400 * level + i % 97),
                              std::to_string(300 * level), std::to_string(500 * level), " 90.00"}));
  }
  return bytes;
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

const char* engineLabel(suite::EngineKind kind) {
  return kind == suite::EngineKind::SQLite ? "SQLite" : "PostgreSQL";
}

std::vector<std::string> generateArguments(const std::string& database, const fs::path& output,
                                           const std::string& from, const std::string& to,
                                           const std::vector<std::string>& more) {
  std::vector<std::string> args{"generate", "--database", database, "--output", output.string(),
                                "--cutoff", "2026-12-31", "--from", from,       "--to",
                                to,         "--quiet"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// A run that writes no employee's line leaves the output exactly as it was before the run,
// adding to it or replacing it, with headers or not; where there was no file none is made. The
// message says which.
TEST(NoEmployeeLine, TheOutputStaysAsItWasBeforeTheRun) {
  Scratch dir;
  const std::string earlier = earlierLines(3);
  struct Mode {
    const char* what;
    std::vector<std::string> options;
    bool existed;
  };
  const Mode modes[] = {
      {"adding with headers", {"--headers"}, true},
      {"replacing with headers", {"--replace", "--headers"}, true},
      {"replacing", {"--replace"}, true},
      {"replacing where there is no file", {"--replace", "--headers"}, false},
  };
  for (const auto kind : {suite::EngineKind::SQLite, suite::EngineKind::PostgreSQL}) {
    TestDatabase whole(kind), noVsy(kind), noEmp(kind);
    for (TestDatabase* db : {&whole, &noVsy, &noEmp}) companyOf(20).load(*db->connect());
    noVsy.connect()->run("DELETE FROM VSY");
    // EMP as a view whose rows fail to be read: the employee query fails once the file is
    // prepared, before the first line.
    {
      auto engine = noEmp.connect();
      engine->run("ALTER TABLE EMP RENAME TO EMP_ROWS");
      engine->run(kind == suite::EngineKind::SQLite
                      ? "CREATE VIEW EMP AS SELECT *, abs(-9223372036854775807 - 1 + 0 * "
                        "length(EMPLEADO)) AS BROKEN FROM EMP_ROWS"
                      : "CREATE VIEW EMP AS SELECT *, 1 / (length(EMPLEADO) - length(EMPLEADO)) "
                        "AS BROKEN FROM EMP_ROWS");
    }
    struct Case {
      const char* what;
      std::string database;
      std::string from, to;
      int status;
      std::string words;  // of standard error
    };
    const Case cases[] = {
        {"no system-variables row", noVsy.url(), "00", "99", 4,
         "No hay registro de variables del sistema (VSY)"},
        {"nobody in the range", whole.url(), "50", "60", 1,
         "ningun empleado activo (ESTADO en blanco) tiene relacion sindical de '50' a '60'"},
        {"a blank range", whole.url(), "", "", 1, "--from y --to estan en blanco"},
        {"a reversed range", whole.url(), "99", "00", 1, "el rango esta invertido"},
        {"the employee query fails before the first line", noEmp.url(), "00", "99", 4,
         kind == suite::EngineKind::SQLite ? "integer overflow" : "division by zero"},
    };
    for (const Case& c : cases) {
      for (const Mode& m : modes) {
        for (const Workers& w : kWorkers) {
          SCOPED_TRACE(fmt::format("{}: {}, {}, {}", engineLabel(kind), c.what, m.what, w.what));
          const fs::path folder = dir / "out";
          fs::remove_all(folder);
          fs::create_directory(folder);
          const fs::path output = folder / "curva.txt";
          if (m.existed) writeBytes(output, earlier);
          const Finished r =
              runDorka(generateArguments(c.database, output, c.from, c.to, m.options),
                       {.environment = w.environment});
          EXPECT_EQ(r.status, c.status) << r.err;
          const std::string note =
              m.existed ? "el archivo anterior queda como estaba" : "no se creo ningun archivo";
          if (c.status == 1) {
            EXPECT_EQ(r.out, fmt::format("No Genero Archivo Correctamente\n0 lineas escritas en "
                                         "{}\n{}\n",
                                         output.string(), note));
          } else {
            EXPECT_EQ(r.out, "");
            EXPECT_TRUE(contains(
                r.err, fmt::format("; {}\n  0 lineas escritas en {}\n", note, output.string())))
                << r.err;
          }
          EXPECT_TRUE(contains(r.err, c.words)) << r.err;
          if (m.existed) {
            EXPECT_EQ(readBytes(output), earlier);
          } else {
            EXPECT_FALSE(fs::exists(output));
          }
          EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()),
                    m.existed ? 1 : 0)
              << "nothing else in the folder";
        }
      }
    }
  }
}

// What an output's path may not be, for every command that writes one: a symbolic link (to the
// input itself, or to a file that is not there yet) or anything but a regular file. Each is
// refused with status 3 and the path named, and stays as it was.
TEST_F(OutputSafety, NoOutputIsALinkOrAnythingButARegularFile) {
  const fs::path input = dir_ / "entrada.txt";
  writeBytes(input, curveInput(20));
  const std::string inputBytes = readBytes(input);
  fs::create_symlink(input, dir_ / "self.svg");
  fs::create_symlink(input, dir_ / "self.png");
  fs::create_symlink(input, dir_ / "self.xlsx");
  fs::create_symlink(input, dir_ / "self.txt");
  fs::create_symlink(dir_ / "aun-no.svg", dir_ / "dangling.svg");
  ASSERT_EQ(::mkfifo((dir_ / "pipe.svg").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir_ / "pipe.png").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir_ / "pipe.xlsx").c_str(), 0600), 0);
  fs::create_directory(dir_ / "folder.svg");
  const std::string link = "es un enlace simbolico; no se sigue";
  const std::string fifo = "no es un archivo regular (es una FIFO)";
  struct Case {
    std::vector<std::string> args;
    std::string path;
    std::string reason;
  };
  auto curve = [&](const char* name) {
    return std::vector<std::string>{"curve", input.string(), "-o", (dir_ / name).string()};
  };
  const Case cases[] = {
      {curve("self.svg"), "self.svg", link},
      {curve("self.png"), "self.png", link},
      {curve("self.xlsx"), "self.xlsx", link},
      {curve("dangling.svg"), "dangling.svg", link},
      {curve("pipe.svg"), "pipe.svg", fifo},
      {curve("pipe.png"), "pipe.png", fifo},
      {curve("pipe.xlsx"), "pipe.xlsx", fifo},
      {curve("folder.svg"), "folder.svg", "no es un archivo regular (es una carpeta)"},
      {runArguments(database(), dir_ / "self.txt"), "self.txt", link},
      {runArguments(database(), dir_ / "self.txt", {"--replace", "--headers"}), "self.txt", link},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{}", fmt::join(c.args, " ")));
    struct stat before {};
    ASSERT_EQ(::lstat((dir_ / c.path).c_str(), &before), 0);
    const Finished r = runDorka(c.args);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_TRUE(contains(r.err, (dir_ / c.path).string() + ": " + c.reason)) << r.err;
    struct stat after {};
    ASSERT_EQ(::lstat((dir_ / c.path).c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the entry itself was replaced";
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(readBytes(input), inputBytes) << "the input was written through the link";
  }
  EXPECT_FALSE(fs::exists(dir_ / "aun-no.svg"));
  EXPECT_EQ(leftovers(dir_.path()), std::vector<std::string>{});

  // The window's picture is refused the same way, by the build that has the window.
  const std::optional<fs::path> plain = plainDorkaExecutable();
  if (!plain || !fs::exists(plain->parent_path().parent_path() / "lib" / "libdorka.so.0")) return;
  fs::create_symlink(dir_ / "aun-no.png", dir_ / "dangling.png");
  const std::pair<const char*, std::string> pictures[] = {
      {"self.png", link}, {"dangling.png", link}, {"pipe.png", fifo}};
  for (const auto& [name, reason] : pictures) {
    SCOPED_TRACE(fmt::format("dorka dialog --screenshot {}", name));
    struct stat before {};
    ASSERT_EQ(::lstat((dir_ / name).c_str(), &before), 0);
    Child child({plain->string(), "dialog", "--database", database(), "--screenshot",
                 (dir_ / name).string()},
                {.environment = {{"QT_QPA_PLATFORM", "offscreen"}}});
    const Finished r = child.wait(std::chrono::seconds(30));
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_TRUE(contains(r.err, (dir_ / name).string() + ": " + reason)) << r.err;
    struct stat after {};
    ASSERT_EQ(::lstat((dir_ / name).c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the entry itself was replaced";
    EXPECT_EQ(readBytes(input), inputBytes) << "the input was written through the link";
  }
  EXPECT_FALSE(fs::exists(dir_ / "aun-no.png"));
  EXPECT_EQ(leftovers(dir_.path()), std::vector<std::string>{});
}

mode_t modeOf(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Sets the process's umask (which the children inherit) for the scope.
class Umask {
 public:
  explicit Umask(mode_t mask) : previous_(::umask(mask)) {}
  ~Umask() { ::umask(previous_); }
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;

 private:
  mode_t previous_;
};

// A replaced file keeps its permission bits (a 0600 salary file stays private), its group, and
// (for root) its owner; a new one takes what the umask leaves of 0666, as cp does.
TEST_F(OutputSafety, AReplacedFileKeepsItsModeAndANewOneTakesTheUmask) {
  const fs::path input = dir_ / "entrada.txt";
  writeBytes(input, curveInput(20));
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* what;
    std::vector<std::string> args;
    fs::path output;
    mode_t umask;
    std::optional<mode_t> previous;  // the mode of the file there before; none: no file
    mode_t expected;
  };
  auto generate = [&](const char* name) {
    return runArguments(database(), dir_ / name, {"--replace", "--headers"});
  };
  auto curve = [&](const char* name) {
    return std::vector<std::string>{"curve", input.string(), "-o", (dir_ / name).string()};
  };
  const Case cases[] = {
      {"a 0600 salary file", generate("privado.txt"), dir_ / "privado.txt", 022, 0600, 0600},
      {"a 0640 salary file", generate("grupo.txt"), dir_ / "grupo.txt", 077, 0640, 0640},
      {"a new salary file, umask 022", generate("nuevo.txt"), dir_ / "nuevo.txt", 022, {}, 0644},
      {"a new salary file, umask 027",
       generate("nuevo027.txt"),
       dir_ / "nuevo027.txt",
       027,
       {},
       0640},
      {"a 0600 workbook", curve("privado.xlsx"), dir_ / "privado.xlsx", 022, 0600, 0600},
      {"a new workbook", curve("nuevo.xlsx"), dir_ / "nuevo.xlsx", 022, {}, 0644},
      {"a 0600 chart", curve("privado.svg"), dir_ / "privado.svg", 022, 0600, 0600},
      {"a new chart, umask 077", curve("nuevo.png"), dir_ / "nuevo.png", 077, {}, 0600},
  };
  constexpr uid_t kOwner = 4243;
  constexpr gid_t kGroup = 4242;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.previous) {
      writeBytes(c.output, "anterior\r\n");
      ASSERT_EQ(::chmod(c.output.c_str(), *c.previous), 0);
      if (root) {
        ASSERT_EQ(::chown(c.output.c_str(), kOwner, kGroup), 0);
      }
    }
    Finished r;
    {
      const Umask mask(c.umask);
      r = runDorka(c.args);
    }
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(readBytes(c.output), "anterior\r\n");
    EXPECT_EQ(modeOf(c.output), c.expected) << std::oct << modeOf(c.output);
    struct stat info {};
    ASSERT_EQ(::stat(c.output.c_str(), &info), 0);
    if (c.previous && root) {
      EXPECT_EQ(info.st_uid, kOwner);
      EXPECT_EQ(info.st_gid, kGroup);
    } else {
      EXPECT_EQ(info.st_uid, ::geteuid());
    }
  }
  EXPECT_EQ(leftovers(dir_.path()), std::vector<std::string>{});
}

// Where the file system cannot rename "only if the name is free" (FUSE, NFS, CIFS answer
// EINVAL), a new file still takes a free path, by a hard link or, without hard links, by
// taking the name with O_EXCL first. The shim answers as such a file system does and notes it.
TEST_F(OutputSafety, ANewFileTakesAFreePathWhereRenameCannotRefuseToReplace) {
  const std::string shim = DORKA_UNSUPPORTED_RENAMES;
  std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
  asan += ":verify_asan_link_order=0";  // the shim comes before the sanitizers' runtime
  const fs::path input = dir_ / "entrada.txt";
  writeBytes(input, curveInput(20));
  struct FileSystem {
    const char* what;
    std::vector<std::pair<std::string, std::string>> environment;
    std::string noted;
  };
  const FileSystem systems[] = {
      {"no RENAME_NOREPLACE", {{"DORKA_SHIM_NO_RENAME_NOREPLACE", "1"}}, "renameat2 EINVAL\n"},
      {"no RENAME_NOREPLACE, no hard links",
       {{"DORKA_SHIM_NO_RENAME_NOREPLACE", "1"}, {"DORKA_SHIM_NO_LINK", "1"}},
       "renameat2 EINVAL\nlink EPERM\n"},
  };
  int serial = 0;
  for (const FileSystem& system : systems) {
    for (const Workers& w : kWorkers) {
      SCOPED_TRACE(fmt::format("{}, {}", system.what, w.what));
      const fs::path log = dir_ / fmt::format("shim-{}.log", serial);
      const fs::path output = dir_ / fmt::format("nuevo-{}.txt", serial);
      const fs::path chart = dir_ / fmt::format("nuevo-{}.svg", serial);
      ++serial;
      ChildOptions options{.environment = w.environment};
      for (const auto& entry : system.environment) options.environment.push_back(entry);
      options.environment.emplace_back("LD_PRELOAD", shim);
      options.environment.emplace_back("ASAN_OPTIONS", asan);
      options.environment.emplace_back("DORKA_SHIM_LOG", log.string());
      const Finished r = runDorka(runArguments(database(), output, {"--replace"}), options);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(lineCount(output), 20u);
      expectWholeLines(readBytes(output));
      EXPECT_EQ(readBytes(log), system.noted) << "the other way was not taken";
      fs::remove(log);
      const Finished drawn = runDorka({"curve", input.string(), "-o", chart.string()}, options);
      EXPECT_EQ(drawn.status, 0) << drawn.err;
      EXPECT_TRUE(contains(readBytes(chart), "<svg"));
      EXPECT_EQ(readBytes(log), system.noted);
      fs::remove(log);
      // The demo's first run makes its database, its file, its survey and its chart, each on a
      // free path.
      const fs::path demo = dir_ / fmt::format("demo-{}", serial);
      fs::create_directory(demo);
      const Finished built =
          runDorka({"demo", "--database", (demo / "demo.db").string(), "--output",
                    (demo / "demo.txt").string(), "--employees", "30"},
                   options);
      EXPECT_EQ(built.status, 0) << built.err;
      EXPECT_GT(lineCount(demo / "demo.txt"), 0u);
      std::string expected;
#ifdef DORKA_HAS_QT
      constexpr int kMade = 4;  // database, file, survey, chart
#else
      constexpr int kMade = 3;
#endif
      for (int i = 0; i < kMade; ++i) expected += system.noted;
      EXPECT_EQ(readBytes(log), expected);
      EXPECT_EQ(leftovers(demo), std::vector<std::string>{});
    }
  }
  EXPECT_EQ(leftovers(dir_.path()), std::vector<std::string>{});
}

// The new file a killed run leaves beside its output is removed by the next run on that output,
// which names it; what is not such a leftover of this user stays: a file a run still holds, a
// name of another pattern or of another output, another user's.
TEST_F(OutputSafety, TheNextRunRemovesTheLeftoversOfAKilledOneAndSaysSo) {
  const fs::path input = dir_ / "entrada.txt";
  writeBytes(input, curveInput(20));
  struct Output {
    const char* what;
    fs::path path;
    std::vector<std::string> args;
    const char* command;
  };
  const Output outputs[] = {
      {"adding", dir_ / "curva.txt", runArguments(database(), dir_ / "curva.txt"), "generate"},
      {"replacing", dir_ / "curva.txt", runArguments(database(), dir_ / "curva.txt", {"--replace"}),
       "generate"},
      {"a chart",
       dir_ / "curva.svg",
       {"curve", input.string(), "-o", (dir_ / "curva.svg").string()},
       "curve"},
      {"a workbook",
       dir_ / "curva.xlsx",
       {"curve", input.string(), "-o", (dir_ / "curva.xlsx").string()},
       "curve"},
  };
  for (const Output& o : outputs) {
    SCOPED_TRACE(o.what);
    const std::string name = o.path.filename().string();
    writeBytes(o.path, earlierLines(1));
    const fs::path stray = dir_ / ("." + name + ".nuevo-123456");
    const fs::path held = dir_ / ("." + name + ".nuevo-654321");
    const fs::path otherPattern = dir_ / ("." + name + ".nuevo-12x");
    const fs::path otherOutput = dir_ / ".otra.txt.nuevo-123456";
    const fs::path otherUser = dir_ / ("." + name + ".nuevo-777");
    for (const fs::path& file : {stray, held, otherPattern, otherOutput}) {
      writeBytes(file, "pedazo");
    }
    const bool root = ::geteuid() == 0;
    if (root) {
      writeBytes(otherUser, "pedazo");
      ASSERT_EQ(::chown(otherUser.c_str(), 4242, 4242), 0);
    }
    Finished r;
    {
      const FileLockHolder running(held);  // as a run that is writing it holds it
      r = runDorka(o.args);
    }
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(stray));
    EXPECT_TRUE(contains(r.err, fmt::format("dorka {}: aviso: se borro {}, que dejo a medias una "
                                            "ejecucion anterior interrumpida\n",
                                            o.command, stray.string())))
        << r.err;
    for (const fs::path& file : {held, otherPattern, otherOutput}) {
      EXPECT_EQ(readBytes(file), "pedazo") << file;
      EXPECT_FALSE(contains(r.err, file.string())) << r.err;
      fs::remove(file);
    }
    if (root) {
      EXPECT_TRUE(fs::exists(otherUser));
      fs::remove(otherUser);
    }
  }
}

// A workbook run killed while it writes leaves its new file; the next run removes it.
TEST_F(OutputSafety, AWorkbookRunKilledWhileItWritesIsCleanedUpByTheNext) {
  const fs::path input = dir_ / "grande.txt";
  writeBytes(input, curveInput(15000));
  const fs::path book = dir_ / "libro.xlsx";
  std::vector<std::string> argv{dorkaExecutable().string(), "curve", input.string(), "-o",
                                book.string()};
  Child child(argv);
  ASSERT_TRUE(waitUntil([&] { return !leftovers(dir_.path()).empty() || !child.running(); }));
  ASSERT_TRUE(child.running()) << "the workbook was written before it could be caught";
  child.signal(SIGKILL);
  EXPECT_EQ(child.wait().status, 128 + SIGKILL);
  const std::vector<std::string> left = leftovers(dir_.path());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_FALSE(fs::exists(book));
  const Finished again = runDorka({"curve", input.string(), "-o", book.string()});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(contains(again.err, "se borro " + (dir_ / left[0]).string())) << again.err;
  EXPECT_EQ(leftovers(dir_.path()), std::vector<std::string>{});
  EXPECT_TRUE(fs::exists(book));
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
