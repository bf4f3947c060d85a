// dorka under a memory limit (RLIMIT_AS): files far larger than the limit are read line by
// line, a text of hundreds of millions of characters is cut while it is read, and an allocation
// that still fails is a message and exit status 5, never an abort. The sanitizers reserve far
// more address space than any such limit, so these tests run the build without them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "generate/salary_file.h"
#include "tests/app/fault_fixture.h"

namespace dorka::testing {
namespace {

namespace fs = std::filesystem;

constexpr long long kMiB = 1024 * 1024;
// Room for the engine's own copy of a row of 200 million characters, and little more.
constexpr long long kGenerateLimit = 300 * kMiB;
// About twice what the program takes before it reads anything.
constexpr long long kShowLimit = 64 * kMiB;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class MemoryLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    plain_ = plainDorkaExecutable();
    if (!plain_) {
      std::cerr << "\n*** SKIPPED: DORKA_PLAIN_DORKA does not name a dorka built without "
                   "sanitizers (./run.sh test sets it); the memory-limit tests did NOT run ***\n\n";
      GTEST_SKIP() << "DORKA_PLAIN_DORKA is not set: the memory-limit tests did not run";
    }
  }

  Finished limited(std::vector<std::string> args) {
    args.insert(args.begin(), plain_->string());
    Child child(args, {.addressSpaceLimit = kGenerateLimit});
    return child.wait(std::chrono::seconds(120));
  }

  // The plain build has the charts' library beside it (it was built with Qt).
  bool plainDrawing() const {
    return fs::exists(plain_->parent_path().parent_path() / "lib" / "libdorka-chart.so.0");
  }

  // The lowest limit, in MiB, under which the program loads its libraries and answers --help:
  // below it no run starts at all, just above it almost nothing else fits.
  long long lowestLimitThatLoads() const {
    for (long long limit = 8; limit <= 256; ++limit) {
      Child child({plain_->string(), "--help"}, {.addressSpaceLimit = limit * kMiB});
      if (child.wait(std::chrono::seconds(30)).status == 0) return limit;
    }
    ADD_FAILURE() << "the program does not even load under 256 MiB";
    return 256;
  }

  std::optional<fs::path> plain_;
  Scratch dir_;
};

TEST_F(MemoryLimits, ShowReadsAFileTwiceTheLimitLineByLine) {
  // One sound line, as a run writes it, repeated until the file is 2.5 times the limit (held
  // whole as it once was, with its decoded lines, it would take 20 times the limit).
  const fs::path database = dir_ / "one.db";
  writeSqlite(database, companyOf(1));
  const fs::path one = dir_ / "one.txt";
  const Finished made = runDorka(runArguments("sqlite:" + database.string(), one, {"--replace"}));
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string line = readBytes(one);
  ASSERT_EQ(line.size(), kLineBytes);
  const fs::path two = dir_ / "two.txt";
  writeBytes(two, line + line);
  const std::size_t lines = static_cast<std::size_t>(5 * kShowLimit / 2) / kLineBytes;
  const fs::path big = dir_ / "big.txt";
  {
    std::ofstream out(big, std::ios::binary);
    std::string block;
    for (int i = 0; i < 1000; ++i) block += line;
    for (std::size_t i = 0; i < lines / 1000; ++i) out << block;
    for (std::size_t i = 0; i < lines % 1000; ++i) out << line;
    ASSERT_TRUE(out.good());
  }
  auto show = [&](const fs::path& file, std::optional<long long> limit) {
    const fs::path output = dir_ / (file.stem().string() + ".csv");
    Child child({plain_->string(), "show", file.string(), "--csv"},
                {.addressSpaceLimit = limit, .standardOutput = output});
    const Finished finished = child.wait(std::chrono::seconds(120));
    return std::pair{finished, fs::file_size(output)};
  };
  const auto [oneRun, oneSize] = show(one, std::nullopt);
  const auto [twoRun, twoSize] = show(two, std::nullopt);
  ASSERT_EQ(oneRun.status, 0) << oneRun.err;
  ASSERT_EQ(twoRun.status, 0) << twoRun.err;
  const auto [bigRun, bigSize] = show(big, kShowLimit);
  EXPECT_EQ(bigRun.status, 0) << bigRun.err;
  EXPECT_TRUE(contains(bigRun.err, fmt::format("{} lineas correctas", lines))) << bigRun.err;
  // Every line of the file is in the output: each adds what the second line of `two` adds.
  EXPECT_EQ(bigSize, oneSize + (lines - 1) * (twoSize - oneSize));
}

TEST_F(MemoryLimits, AHugeTextIsCutWhileReadAndAHugeCodeRunsOutOfMemoryWithStatus5) {
  const fs::path database = dir_ / "huge.db";
  writeSqlite(database, companyOf(3));
  {
    auto engine = suite::connect("sqlite:" + database.string(), suite::OpenMode::ReadWrite);
    // The first employee's surname: a name, 200 million blanks, another name.
    engine->run(
        "UPDATE EMP SET APELLIDO = 'Duque' || replace(hex(zeroblob(100000000)), '0', ' ') || "
        "'Lopez' WHERE EMPLEADO = 'E000000'");
  }
  const fs::path output = dir_ / "curva.txt";
  const Finished text = limited(runArguments("sqlite:" + database.string(), output, {"--replace"}));
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(linesReported(text.out), 3) << text.out;
  const std::string bytes = readBytes(output);
  expectWholeLines(bytes);
  ASSERT_EQ(bytes.size(), 3 * kLineBytes);
  // The surname goes on past the blanks, so no first name follows it.
  const TxnColumn& name = txnColumn(&Txn::NMBEMP);
  EXPECT_EQ(bytes.substr(name.offset, name.width), "Duque" + std::string(35, ' '));

  // Another company whose first employee's identity number (a code, compared whole, never
  // cut) has 200 million digits: the memory runs out, in SQLite or in the run.
  const fs::path codes = dir_ / "huge-code.db";
  writeSqlite(codes, companyOf(3));
  {
    auto engine = suite::connect("sqlite:" + codes.string(), suite::OpenMode::ReadWrite);
    engine->run(
        "UPDATE EMP SET CEDULA = hex(zeroblob(100000000)) || '7' WHERE EMPLEADO = 'E000000'");
  }
  const fs::path report = dir_ / "report.json";
  const Finished code = limited(
      runArguments("sqlite:" + codes.string(), output, {"--replace", "--report", report.string()}));
  EXPECT_EQ(code.status, 5) << code.err;
  // The report for the monitor says so too.
  const nlohmann::json json = nlohmann::json::parse(readBytes(report), nullptr, false);
  EXPECT_EQ(json.value("status", ""), "memoria") << readBytes(report);
  EXPECT_EQ(json.value("exit_code", 0), 5) << readBytes(report);
  EXPECT_TRUE(code.out.empty()) << code.out;
  EXPECT_TRUE(contains(code.err, "No hay memoria suficiente")) << code.err;
  EXPECT_TRUE(contains(code.err, output.string())) << code.err;
  const long written = linesReported(code.err);
  EXPECT_GE(written, 0) << code.err;
  // --replace: the lines written before the failure are whole; with none, the earlier file
  // stays as it was.
  const std::string after = readBytes(output);
  expectWholeLines(after);
  if (written == 0) {
    EXPECT_EQ(after, bytes);
  } else {
    EXPECT_EQ(after.size(), static_cast<std::size_t>(written) * kLineBytes);
  }
}

// Limits from below what a run needs to start its threads (each thread's stack is address space
// too) to what it needs to end: each run ends with its lines, or with status 5, its message and
// the count of the lines its file holds; never an abort, on either engine, with or without the
// workers.
TEST_F(MemoryLimits, GenerateUnderAnyLimitEndsWithItsLinesOrStatus5) {
  constexpr int kEmployees = 3000;
  TestDatabase postgres(suite::EngineKind::PostgreSQL);
  companyOf(kEmployees).load(*postgres.connect());
  writeSqlite(dir_ / "suite.db", companyOf(kEmployees));
  const std::pair<const char*, std::string> engines[] = {
      {"SQLite", "sqlite:" + (dir_ / "suite.db").string()}, {"PostgreSQL", postgres.url()}};
  const std::vector<std::pair<std::string, std::string>> workersOn{{"DORKA_WORKERS", "3"},
                                                                   {"DORKA_CHUNK", "1"}};
  const std::vector<std::pair<std::string, std::string>> workersOff{{"DORKA_WORKERS", "0"}};
  // From just above what loading the program takes, where opening the database or the first
  // rows do not fit, to what a whole run needs; how much loading takes depends on the machine.
  const long long loads = lowestLimitThatLoads();
  std::vector<long long> limits{loads, loads + 1, loads + 2, loads + 4};
  for (const long long limit : {60, 80, 100, 120, 150, 200, 250}) {
    if (limit > limits.back()) limits.push_back(limit);
  }
  std::map<int, int> statuses;
  for (const auto& [engine, database] : engines) {
    for (const auto* workers : {&workersOn, &workersOff}) {
      for (const long long limit : limits) {
        SCOPED_TRACE(fmt::format("{}, {}, {} MiB", engine,
                                 workers == &workersOn ? "workers on" : "workers off", limit));
        const fs::path output = dir_ / "curva.txt";
        fs::remove(output);
        std::vector<std::string> args = runArguments(database, output, {"--replace"});
        args.insert(args.begin(), plain_->string());
        Child child(args, {.environment = *workers, .addressSpaceLimit = limit * kMiB});
        const Finished r = child.wait(std::chrono::seconds(120));
        ++statuses[r.status];
        ASSERT_TRUE(r.status == 0 || r.status == 5) << "status " << r.status << "\n" << r.err;
        expectWholeLines(fs::exists(output) ? readBytes(output) : std::string());
        if (r.status == 0) {
          EXPECT_EQ(linesReported(r.out), kEmployees) << r.out;
          EXPECT_EQ(lineCount(output), static_cast<std::size_t>(kEmployees));
          continue;
        }
        EXPECT_TRUE(r.out.empty()) << r.out;
        // So little memory that not even the run's own message and count could be made: the
        // program's last resort says it (the file, if any, holds whole lines: checked above).
        if (contains(r.err, "dorka: no hay memoria suficiente para terminar")) continue;
        EXPECT_TRUE(contains(r.err, "dorka generate: No hay memoria suficiente")) << r.err;
        EXPECT_TRUE(r.err.ends_with(
            fmt::format("\n  {} lineas escritas en {}\n", lineCount(output), output.string())))
            << r.err;
      }
    }
  }
  // The limits reach both ends: runs that ran out of memory, and runs that did not.
  EXPECT_GT(statuses[5], 0);
  EXPECT_GT(statuses[0], 0);
}

// The chart of a file of many employees under limits from far too little (not even the drawing
// library loads: memory, not a broken package, is said to be missing) to enough: each run
// draws the chart, or ends with status 5 and its message; never an abort, a crash, or a wait
// without end (Qt draws on threads of its own, which a limit may not let start), and never a
// chart half written.
TEST_F(MemoryLimits, TheChartUnderAnyLimitIsDrawnOrEndsWithStatus5) {
  if (!plainDrawing()) GTEST_SKIP() << "the plain build draws no charts (built without Qt)";
  Company company = companyOf(1);
  company.variable("E000000", "NIVEL", "7").band("01", 7, 625000, 1937500);
  writeSqlite(dir_ / "one.db", company);
  const fs::path one = dir_ / "one.txt";
  const Finished made =
      runDorka(runArguments("sqlite:" + (dir_ / "one.db").string(), one,
                            {"--replace", "--level-table", "01", "--level-var", "NIVEL"}));
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string line = readBytes(one);
  ASSERT_EQ(line.size(), kLineBytes);
  constexpr int kEmployees = 20000;
  const fs::path curve = dir_ / "curva.txt";
  {
    std::ofstream out(curve, std::ios::binary);
    for (int i = 0; i < kEmployees; ++i) out << line;
    ASSERT_TRUE(out.good());
  }
  std::map<int, int> statuses;
  for (const char* kind : {"svg", "png"}) {
    for (const long long limit : {40, 60, 80, 100, 150, 200, 300, 400, 600, 1000}) {
      SCOPED_TRACE(fmt::format(".{} under {} MiB", kind, limit));
      const fs::path chart = dir_ / fmt::format("curva.{}", kind);
      fs::remove(chart);
      Child child({plain_->string(), "curve", curve.string(), "-o", chart.string()},
                  {.addressSpaceLimit = limit * kMiB});
      const Finished r = child.wait(std::chrono::seconds(120));
      ++statuses[r.status];
      ASSERT_TRUE(r.status == 0 || r.status == 5) << "status " << r.status << "\n" << r.err;
      if (r.status == 0) {
        EXPECT_TRUE(contains(
            r.out, fmt::format("Grafico escrito: {} ({} empleados", chart.string(), kEmployees)))
            << r.out;
        EXPECT_GT(fs::file_size(chart), 0u);
      } else {
        EXPECT_TRUE(contains(r.err, "no hay memoria suficiente")) << r.err;
        EXPECT_FALSE(fs::exists(chart));
      }
      // Nothing else is left in the folder: no temporary file of a chart not written.
      std::vector<std::string> left;
      for (const fs::directory_entry& entry : fs::directory_iterator(dir_.path())) {
        const std::string name = entry.path().filename().string();
        if (name != "one.db" && name != "one.txt" && name != "curva.txt" && name != "curva.svg" &&
            name != "curva.png") {
          left.push_back(name);
        }
      }
      EXPECT_TRUE(left.empty()) << left.front();
    }
  }
  // The limits reach both ends.
  EXPECT_GT(statuses[5], 0);
  EXPECT_GT(statuses[0], 0);
}

// The window, painted into a picture, under limits from where its libraries just load to where
// it is painted: the threads Qt paints it on are started as it opens, and when they cannot all
// be had the window is not opened and says so (status 5); it never waits without end for a
// thread that did not start, neither while it paints nor as it ends. Qt's own allocations that
// fail elsewhere may still end it by a signal, which is not this test's matter: each run ends
// by itself, with a status the command gives or by one of those signals.
TEST_F(MemoryLimits, TheWindowUnderAnyLimitIsPaintedOrEndsWithStatus5) {
  if (!fs::exists(plain_->parent_path().parent_path() / "lib" / "libdorka.so.0")) {
    GTEST_SKIP() << "the plain build has no window (built without Qt)";
  }
  writeSqlite(dir_ / "one.db", companyOf(1));
  const fs::path picture = dir_ / "ventana.png";
  auto paint = [&](long long limit) {
    fs::remove(picture);
    Child child(
        {plain_->string(), "dialog", "--database", "sqlite:" + (dir_ / "one.db").string(),
         "--screenshot", picture.string()},
        {.environment = {{"QT_QPA_PLATFORM", "offscreen"}}, .addressSpaceLimit = limit * kMiB});
    // The threads are waited for 20 seconds before the window gives up on them.
    return child.wait(std::chrono::seconds(50));
  };
  // The lowest limit under which the libraries load; how much that takes depends on the machine.
  long long loads = 0;
  for (long long limit = lowestLimitThatLoads(); limit <= 400 && loads == 0; limit += 2) {
    const Finished r = paint(limit);
    if (!contains(r.err, "para cargar la biblioteca")) loads = limit;
  }
  ASSERT_GT(loads, 0) << "the window's libraries do not load under 400 MiB";
  std::map<int, int> statuses;
  int withoutThreads = 0;
  for (long long limit = loads - 1; limit <= loads + 24; ++limit) {
    SCOPED_TRACE(fmt::format("{} MiB", limit));
    const Finished r = paint(limit);
    ++statuses[r.status];
    if (r.status == 0) {
      EXPECT_GT(fs::file_size(picture), 0u);
    } else if (r.status == 5) {
      EXPECT_TRUE(contains(r.err, "no hay memoria suficiente")) << r.err;
    } else if (r.status != 3) {  // 3: the picture could not be written (libpng ran out)
      EXPECT_TRUE(r.status == 128 + SIGSEGV || r.status == 128 + SIGABRT ||
                  r.status == 128 + SIGBUS)
          << "status " << r.status << "\n"
          << r.err;
    }
    if (contains(r.err, "no hay memoria suficiente para abrir la ventana")) ++withoutThreads;
  }
  // The limits reach both ends, and the one between, where the threads cannot be had.
  EXPECT_GT(statuses[0], 0);
  EXPECT_GT(withoutThreads, 0) << "no limit left the window without its threads";
}

}  // namespace
}  // namespace dorka::testing
