// SQLite database files as dorka generate names and opens them, caused for real against the
// executable with the workers forced on and off: a name is a file's name (one that begins with
// "file:", bare or after "sqlite:", is never read as an SQLite URI, whose parameters could open
// the database without its locks), and a database that a killed writer left with its journal
// is said to be so, with what to do.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "tests/app/fault_fixture.h"

namespace dorka::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kEmployees = 150;  // more than two chunks of the usual size

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

struct Threads {
  const char* what;
  std::vector<std::pair<std::string, std::string>> environment;
};
const Threads kThreads[] = {{"workers on", {{"DORKA_WORKERS", "3"}, {"DORKA_CHUNK", "1"}}},
                            {"workers off", {{"DORKA_WORKERS", "0"}}}};

TEST(SqliteFiles, ANameThatBeginsWithFileIsAFileNameNeverAUri) {
  Scratch dir;
  // Read as URIs, the names below would name suite.db (7 employees), without its locks for
  // vfs=unix-none; as names they name the files of 150 employees, or none.
  writeSqlite(dir / "suite.db", companyOf(7));
  writeSqlite(dir / "file:suite.db", companyOf(kEmployees));
  writeSqlite(dir / "file:suite.db?vfs=unix-none", companyOf(kEmployees));
  const std::string absolute = "file:" + (dir / "suite.db").string();
  struct Case {
    std::string database;
    int lines;  // -1: no such file
  };
  const Case cases[] = {{"file:suite.db", kEmployees},
                        {"sqlite:file:suite.db", kEmployees},
                        {"sqlite:file:suite.db?vfs=unix-none", kEmployees},
                        {"file:suite.db?mode=ro", -1},
                        {absolute, -1},
                        {"sqlite:" + absolute + "?nolock=1", -1}};
  for (const Threads& threads : kThreads) {
    for (const Case& c : cases) {
      SCOPED_TRACE(fmt::format("{}, {}", c.database, threads.what));
      const fs::path output = dir / "curva.txt";
      fs::remove(output);
      const Finished r =
          runDorka(runArguments(c.database, output, {"--replace"}),
                   {.environment = threads.environment, .workingDirectory = dir.path()});
      if (c.lines < 0) {
        EXPECT_EQ(r.status, 4) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_TRUE(contains(r.err, fmt::format("No se puede abrir la base de datos {}: el "
                                                "archivo no existe; revise la ruta\n",
                                                c.database)))
            << r.err;
        EXPECT_FALSE(fs::exists(output));
        continue;
      }
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(linesReported(r.out), c.lines) << r.out;
      EXPECT_EQ(lineCount(output), static_cast<std::size_t>(c.lines));
    }
  }
}

TEST(SqliteFiles, AJournalLeftByAKilledWriterIsSaidWithWhatToDo) {
  Scratch dir;
  const fs::path database = dir / "suite.db";
  writeSqlite(database, companyOf(kEmployees));
  const fs::path before = dir / "before.txt";
  ASSERT_EQ(runDorka(runArguments(database.string(), before, {"--replace"})).status, 0);

  // A writer killed inside its transaction, once its changes reached the file (a cache of two
  // pages spills them): its journal is left, hot.
  Child writer({"/usr/bin/sqlite3", "-cmd", "PRAGMA cache_size = 2", "-cmd", "BEGIN", "-cmd",
                "UPDATE EMP SET APELLIDO = hex(randomblob(300))", "-cmd",
                ".system kill -KILL $PPID", database.string(), ".quit"});
  ASSERT_EQ(writer.wait().status, 128 + SIGKILL);
  const std::string journal = database.string() + "-journal";
  ASSERT_TRUE(fs::exists(journal));

  const std::string earlier = readBytes(before);
  for (const Threads& threads : kThreads) {
    SCOPED_TRACE(threads.what);
    const fs::path output = dir / "curva.txt";
    writeBytes(output, earlier);
    const Finished r = runDorka(runArguments(database.string(), output, {"--replace"}),
                                {.environment = threads.environment});
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_TRUE(contains(
        r.err, fmt::format("dorka generate: No se puede abrir la base de datos {}: otro programa "
                           "dejo una escritura sin terminar (quedo su diario {}) y este "
                           "programa, que solo lee, no puede deshacerla: abra la base de datos "
                           "una vez con permiso de escritura",
                           database.string(), journal)))
        << r.err;
    EXPECT_FALSE(contains(r.err, "es de solo lectura")) << r.err;
    EXPECT_TRUE(contains(r.err, fmt::format("\n  0 lineas escritas en {}\n", output.string())))
        << r.err;
    EXPECT_EQ(readBytes(output), earlier);
    EXPECT_TRUE(fs::exists(journal)) << "the reader touched the journal";
  }

  // What the message says to do mends it: the writer's changes are undone.
  Child mend({"/usr/bin/sqlite3", database.string(), "PRAGMA quick_check;"});
  const Finished mended = mend.wait();
  ASSERT_EQ(mended.status, 0) << mended.err;
  EXPECT_FALSE(fs::exists(journal));
  const fs::path after = dir / "after.txt";
  const Finished r = runDorka(runArguments(database.string(), after, {"--replace"}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readBytes(after), earlier);
}

}  // namespace
}  // namespace dorka::testing
