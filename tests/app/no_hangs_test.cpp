// Runs that could wait for ever or end without a word, caused for real: a query over a view
// that sleeps (SQLite: a slow recursive query; PostgreSQL: pg_sleep) stopped by SIGINT or
// SIGTERM; standard output on a full device; a chart written under a file-size limit. Each ends
// with its exit status and says so, and the files involved hold what they should.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "tests/app/fault_fixture.h"

namespace dorka::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A table becomes a view that takes far longer than any test to give its first row: EMP, read
// on the run's own session, or HSL, one of the streams read ahead (on SQLite by the reader
// thread, on PostgreSQL on a session of its own), which a signal must cancel too.
std::string slowView(suite::EngineKind kind, const std::string& table) {
  const std::string slow =
      kind == suite::EngineKind::SQLite
          ? "WHERE (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < "
            "4000000000) SELECT count(*) FROM c) > 0"
          : "CROSS JOIN pg_sleep(3600) AS s";
  return fmt::format(
      "ALTER TABLE {0} RENAME TO {0}_DATA; CREATE VIEW {0} AS SELECT {0}_DATA.* FROM "
      "{0}_DATA {1}",
      table, slow);
}

struct SlowCase {
  suite::EngineKind kind;
  const char* table;
  std::vector<std::string> more = {};  // what makes the run read the table
};

class SlowQuery : public ::testing::TestWithParam<SlowCase> {};

// Whichever statement the signal finds waiting (the employees, a stream read ahead, the system
// variables, the look-up of a code typed), the run ends as interrupted, with workers building
// lines or without: no database failure, no warning that a code is missing.
TEST_P(SlowQuery, ASignalCancelsTheRunningQuery) {
  TestDatabase db(GetParam().kind);
  {
    auto engine = db.connect();
    Company company = companyOf(5);
    company.band("01", 7, 625000, 937500);
    company.load(*engine);
    engine->run(slowView(GetParam().kind, GetParam().table));
  }
  Scratch dir;
  const std::string earlier = std::string(519, 'e') + "\r\n";
  const std::vector<std::pair<std::string, std::string>> workersOn{{"DORKA_WORKERS", "3"},
                                                                   {"DORKA_CHUNK", "1"}};
  const std::vector<std::pair<std::string, std::string>> workersOff{{"DORKA_WORKERS", "0"}};
  for (const auto* workers : {&workersOn, &workersOff}) {
    for (const int signal : {SIGINT, SIGTERM}) {
      SCOPED_TRACE(fmt::format("{}, {}", signal == SIGINT ? "SIGINT" : "SIGTERM",
                               workers == &workersOn ? "workers on" : "workers off"));
      const fs::path output = dir / "curva.txt";
      writeBytes(output, earlier);
      std::vector<std::string> argv{dorkaExecutable().string()};
      std::vector<std::string> more = GetParam().more;
      more.push_back("--replace");
      for (std::string& arg : runArguments(db.url(), output, more)) argv.push_back(arg);
      Child child(argv, {.environment = *workers});
      std::this_thread::sleep_for(1500ms);  // connected, and inside the slow query
      ASSERT_TRUE(child.running()) << "the run ended before the signal";
      child.signal(signal);
      // Uncancelled, the query would run for an hour; cancelled, it ends at once.
      const Finished r = child.wait(10s);
      EXPECT_EQ(r.status, 128 + signal) << r.err;
      EXPECT_TRUE(r.out.empty()) << r.out;
      // The range typed (00 to 99) names no union relation of the company: at most those
      // warnings come before the last line, which is whole.
      ASSERT_TRUE(r.err.ends_with("\n")) << r.err;
      const std::size_t lastStart = r.err.rfind('\n', r.err.size() - 2) + 1;  // npos + 1 is 0
      EXPECT_TRUE(r.err.substr(lastStart).starts_with(
          fmt::format("dorka generate: interrumpido; 0 lineas escritas en {}", output.string())))
          << r.err;
      for (std::size_t at = 0; at < lastStart; at = r.err.find('\n', at) + 1) {
        EXPECT_TRUE(r.err.substr(at).starts_with("aviso: --")) << r.err;
      }
      EXPECT_FALSE(contains(r.err, "tabla TIM")) << r.err;
      EXPECT_FALSE(contains(r.err, "servidor detuvo")) << r.err;
      EXPECT_EQ(readBytes(output), earlier) << "the previous file changed";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Engines, SlowQuery,
    ::testing::Values(
        SlowCase{suite::EngineKind::SQLite, "EMP"}, SlowCase{suite::EngineKind::PostgreSQL, "EMP"},
        SlowCase{suite::EngineKind::SQLite, "HSL"}, SlowCase{suite::EngineKind::PostgreSQL, "HSL"},
        SlowCase{suite::EngineKind::SQLite, "VSY"}, SlowCase{suite::EngineKind::PostgreSQL, "VSY"},
        SlowCase{suite::EngineKind::SQLite, "TIM", {"--level-table", "01"}},
        SlowCase{suite::EngineKind::PostgreSQL, "TIM", {"--level-table", "01"}}),
    [](const auto& info) {
      return std::string(info.param.kind == suite::EngineKind::SQLite ? "SQLite" : "PostgreSQL") +
             info.param.table;
    });

class Output : public ::testing::Test {
 protected:
  void SetUp() override {
    Company company = companyOf(20);  // every employee at a level of a band, for the curve
    for (int i = 0; i < 20; ++i) company.variable(fmt::format("E{:06}", i), "NIVEL", "7");
    company.band("01", 7, 625000, 1937500);
    writeSqlite(dir_ / "suite.db", company);
    const Finished r = runDorka(runArguments(
        database(), file_, {"--replace", "--level-table", "01", "--level-var", "NIVEL"}));
    ASSERT_EQ(r.status, 0) << r.err;
  }
  std::string database() const { return "sqlite:" + (dir_ / "suite.db").string(); }
  Scratch dir_;
  fs::path file_ = dir_ / "curva.txt";
};

TEST_F(Output, StandardOutputOnAFullDeviceIsAFailedWrite) {
  const std::string before = readBytes(file_);
  struct Case {
    const char* what;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"show --csv", {"show", file_.string(), "--csv"}},
      {"show", {"show", file_.string()}},
      {"curve --summary", {"curve", file_.string(), "--summary"}},
      {"generate's closing message", runArguments(database(), dir_ / "other.txt", {"--replace"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Finished r = runDorka(c.args, {.standardOutput = "/dev/full"});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_TRUE(contains(r.err, "no se pudo escribir en la salida estandar")) << r.err;
  }
  EXPECT_EQ(readBytes(file_), before);
  EXPECT_EQ(lineCount(dir_ / "other.txt"), 20u);  // the file itself was written whole
}

// A line that never ends (a device, or a file of one enormous line) is a fault, not a buffer:
// the reader stops there instead of holding it, or reading /dev/zero for ever.
TEST_F(Output, ALineThatNeverEndsStopsTheReader) {
  const fs::path huge = dir_ / "huge.txt";
  writeBytes(huge, readBytes(file_) + std::string(3 << 20, 'x') + "\r\n" + readBytes(file_));
  for (const std::string& path : {std::string("/dev/zero"), huge.string()}) {
    for (const char* command : {"show", "curve"}) {
      SCOPED_TRACE(fmt::format("{} {}", command, path));
      std::vector<std::string> argv{dorkaExecutable().string(), command, path};
      if (std::string(command) == "curve") argv.push_back("--summary");
      Child child(argv);
      const Finished r = child.wait(20s);
      EXPECT_NE(r.status, 0) << r.err;
      EXPECT_LT(r.status, 128) << "killed: " << r.err.substr(0, 2000);
      // /dev/zero is told from its start: binary, no salary-curve file at all.
      EXPECT_TRUE(
          contains(r.err, path == huge.string()
                              ? "sin terminar; el resto del archivo no se lee"
                              : "no es un archivo de curva salarial: es un archivo binario"))
          << r.err.substr(0, 2000);
    }
  }
}

TEST_F(Output, AChartUnderAFileSizeLimitIsReportedNotKilled) {
  for (const char* extension : {".svg", ".png", ".xlsx"}) {
    SCOPED_TRACE(extension);
    const fs::path chart = dir_ / (std::string("curva") + extension);
    const Finished r =
        runDorka({"curve", file_.string(), "-o", chart.string()}, {.fileSizeLimit = 2000});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_TRUE(contains(r.err, chart.string())) << r.err;
    EXPECT_FALSE(fs::exists(chart) && fs::file_size(chart) > 0 && fs::file_size(chart) < 2000)
        << "a cut chart was left";
  }
}

}  // namespace
}  // namespace dorka::testing
