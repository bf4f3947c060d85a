// The run: file preparation, system variables, the employee selection, the numbering and the
// progress, the closing message, and the failures that stop it.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <sys/file.h>
#include <unistd.h>
#include <cerrno>

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "generate/txn_file.h"
#include "suite/reasons.h"
#include "suite/sqlite_stream_connections.h"
#include "tests/generate/engine_cases.h"

namespace dorka::testing {
namespace {

class RunTest : public EngineCase {};

Company employees(int count, int firstIndex = 1) {
  Company company = Company::basic();
  for (int i = 0; i < count; ++i) {
    company.employee({.EMPLEADO = "E" + std::to_string(1000 + firstIndex + i)});
  }
  return company;
}

TEST_P(RunTest, FourEmployeesNumberedWithProgressAndTheClosingMessage) {
  Harness h = harness(employees(4));
  const RunResult result = h.run();
  EXPECT_EQ(result.status, RunStatus::Generated);
  EXPECT_EQ(result.rowsWritten, 4);
  const auto lines = h.lines();
  ASSERT_EQ(lines.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(column(lines[i], "NROCNS"), "     " + std::to_string(i + 1) + "      ");
    EXPECT_EQ(lines[i].size(), 519u);
  }
  ASSERT_EQ(h.view.shown.size(), 5u);  // one per employee, one after the closing message
  const std::uint16_t progress[] = {25, 50, 75, 100};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(h.view.shown[i].progress, progress[i]);
    EXPECT_EQ(h.view.shown[i].nextSequence, i + 2);
    EXPECT_EQ(h.view.shown[i].name, padded("Perez Ana", 40));
  }
  EXPECT_EQ(h.view.shown[4].name, std::string(40, ' '));
  const int shownPercent[] = {25, 50, 75, 100, 100};  // the last after the closing message
  for (int i = 0; i < 5; ++i) EXPECT_EQ(h.view.shown[i].percentShown, shownPercent[i]);
  EXPECT_EQ(h.loc.NROCNS, 5);
  ASSERT_EQ(h.view.messages.size(), 1u);
  EXPECT_EQ(h.view.messages[0].first, "Genero Archivo Correctamente");
  EXPECT_EQ(h.view.messages[0].second, "Felicitaciones");
  EXPECT_EQ(threadTxn().NMBEMP.text(), std::string(40, ' '));
}

TEST_P(RunTest, ProgressComesFromTheSequenceNumberOverAllRows) {
  // 100 rows in EMP, of which the range selects the first; the first sequence number is 51.
  Company company = employees(1);
  for (int i = 0; i < 99; ++i) {
    Employee other{.EMPLEADO = "X" + std::to_string(100 + i)};
    other.Rel_Sindical = "77";
    company.employee(other);
  }
  Harness h = harness(company);
  h.loc.RELSINFNL.store("02");
  h.loc.NROCNS = 51;
  ASSERT_EQ(h.run().status, RunStatus::Generated);
  ASSERT_FALSE(h.view.shown.empty());
  EXPECT_EQ(h.view.shown[0].progress, 51);
  EXPECT_EQ(h.loc.TTLEMP, 100);
}

// 101 rows in EMP, of which the range 01-01 selects 4 (union relation 01).
Company fourOfAHundredAndOne() {
  Company company = employees(4);
  for (int i = 0; i < 96; ++i) {
    Employee other{.EMPLEADO = "X" + std::to_string(100 + i)};
    other.Rel_Sindical = "77";
    company.employee(other);
  }
  Employee retired{.EMPLEADO = "R1"};
  retired.ESTADO = "R";  // in the range, but not selected
  company.employee(retired);
  return company;
}

// How the run reads, chosen for a test whatever the machine's cores; as it was afterwards.
class ReadingChosen {
 public:
  explicit ReadingChosen(const char* how) {
    if (const char* was = std::getenv(kVariable)) was_ = was;
    ::setenv(kVariable, how, 1);
  }
  ~ReadingChosen() {
    if (was_) {
      ::setenv(kVariable, was_->c_str(), 1);
    } else {
      ::unsetenv(kVariable);
    }
  }
  ReadingChosen(const ReadingChosen&) = delete;
  ReadingChosen& operator=(const ReadingChosen&) = delete;

 private:
  static constexpr const char* kVariable = "DORKA_READING";
  std::optional<std::string> was_;
};

// What a front end's bar shows counts the employees the range selects, not the rows of EMP:
// a narrow range fills it evenly. The 16-bit LOC:REGTTL still counts over every row.
TEST_P(RunTest, TheBarOfANarrowRangeFillsEvenly) {
  Harness h = harness(fourOfAHundredAndOne());
  h.loc.RELSININI.store("01");
  h.loc.RELSINFNL.store("01");
  ASSERT_EQ(h.run().status, RunStatus::Generated);
  std::vector<int> percents;
  for (const RecordingView::Shown& shown : h.view.shown) percents.push_back(shown.percentShown);
  EXPECT_EQ(percents, (std::vector<int>{25, 50, 75, 100, 100}));  // the last after the message
  EXPECT_EQ(h.loc.TTLEMP, 101);
  EXPECT_EQ(h.view.shown[0].progress, 0);  // LOC:REGTTL: 1 of 101 rows, in whole percent
}

// A bar drawn now and then is not waited for: until the count comes it is empty, then it shows
// the share of the employees selected, never going down; the count is there at the end.
TEST_P(RunTest, ABarDrawnNowAndThenIsEmptyUntilCountedThenFillsEvenly) {
  for (const char* reading : {"threads", "few"}) {
    SCOPED_TRACE(reading);
    ReadingChosen chosen(reading);
    Harness h = harness(fourOfAHundredAndOne());
    h.loc.RELSININI.store("01");
    h.loc.RELSINFNL.store("01");
    RecordingView view;
    view.waits = false;
    ASSERT_EQ(h.run(h.parallelism, view).status, RunStatus::Generated);
    ASSERT_EQ(view.shown.size(), 5u);  // the last after the closing message
    int before = 0;
    for (int i = 0; i < 4; ++i) {
      const RecordingView::Shown& shown = view.shown[static_cast<std::size_t>(i)];
      EXPECT_TRUE(shown.counts.rows == 0 || shown.counts.rows == 4) << shown.counts.rows;
      EXPECT_EQ(shown.percentShown, shown.counts.rows == 0 ? 0 : 25 * (i + 1));
      EXPECT_GE(shown.percentShown, before);
      before = shown.percentShown;
    }
    EXPECT_EQ(view.shown[4].counts.rows, 4);
    EXPECT_EQ(view.shown[4].percentShown, 100);
  }
}

// The bar's count reads the whole of EMP: beside the run, as a stream of the run's snapshot on
// a connection of its own, not on the run's thread before the first line; on few cores, where
// a thread beside the run only waits for a core, on the run's thread. A run that shows no
// progress counts nothing.
TEST_P(RunTest, TheBarsCountIsReadBesideTheRun) {
  if (GetParam() != suite::EngineKind::SQLite) GTEST_SKIP() << "connections of their own: SQLite";
  const struct {
    const char* reading;
    std::uint64_t countsApart;
  } cases[] = {{"threads", 1}, {"few", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reading);
    ReadingChosen chosen(c.reading);
    std::uint64_t apart[2] = {0, 0};
    for (const bool progress : {false, true}) {
      Harness h = harness(fourOfAHundredAndOne());
      h.loc.RELSININI.store("01");
      h.loc.RELSINFNL.store("01");
      RecordingView view;
      view.progress = progress;
      const std::uint64_t before = suite::sqlite::streamsOnConnectionsOfTheirOwn();
      ASSERT_EQ(h.run(h.parallelism, view).status, RunStatus::Generated);
      apart[progress] = suite::sqlite::streamsOnConnectionsOfTheirOwn() - before;
      EXPECT_EQ(view.shown.back().counts.rows, progress ? 4 : 0);
    }
    EXPECT_EQ(apart[1] - apart[0], c.countsApart) << apart[0] << " " << apart[1];
  }
}

TEST_P(RunTest, SequenceNumbersWrapAndGroupTheirThousands) {
  const struct {
    std::uint16_t first;
    std::vector<std::string> columns;
    std::uint16_t next;
  } cases[] = {
      {65535, {"65,535      ", "     0      "}, 1},
      {1234, {" 1,234      ", " 1,235      "}, 1236},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    Harness h = harness(employees(2));
    h.loc.NROCNS = c.first;
    ASSERT_EQ(h.run().status, RunStatus::Generated);
    const auto lines = h.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(column(lines[0], "NROCNS"), c.columns[0]);
    EXPECT_EQ(column(lines[1], "NROCNS"), c.columns[1]);
    EXPECT_EQ(h.loc.NROCNS, c.next);
  }
}

TEST_P(RunTest, HeaderLineThenLinesAndASecondRunAppendsContinuingTheNumbering) {
  Harness h = harness(employees(2));
  h.loc.GENENC = 1;
  ASSERT_EQ(h.run().status, RunStatus::Generated);
  auto lines = h.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].substr(0, 13), "Secuencia    ");
  EXPECT_EQ(column(lines[1], "VLREVA"), std::string(12, ' '));  // no label reaches a data line

  h.loc.BRRACT = 0;  // keep the file: the new header and lines follow the old ones
  ASSERT_EQ(h.run().status, RunStatus::Generated);
  lines = h.lines();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[3].substr(0, 13), "Secuencia    ");
  EXPECT_EQ(column(lines[3], "SLRMESACT"), "Salario Me");
  EXPECT_EQ(column(lines[3], "PRCESCNIV"), std::string(12, ' '));
  EXPECT_EQ(column(lines[4], "NROCNS"), "     3      ");
  EXPECT_EQ(column(lines[5], "NROCNS"), "     4      ");
}

TEST_P(RunTest, OnlyActiveEmployeesOfTheRangeInCodeOrder) {
  Company company = Company::basic();
  Employee retired{.EMPLEADO = "E2"};
  retired.ESTADO = "R";
  Employee outside{.EMPLEADO = "E3"};
  outside.Rel_Sindical = "05";
  Employee second{.EMPLEADO = "E4"};
  second.APELLIDO = "Zuniga";
  Employee first{.EMPLEADO = "E1"};
  first.APELLIDO = "Alvarez";
  company.employee(second).employee(retired).employee(outside).employee(first);
  Harness h = harness(company);
  h.loc.RELSININI.store("01");
  h.loc.RELSINFNL.store("02");
  ASSERT_EQ(h.run().status, RunStatus::Generated);
  const auto lines = h.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(column(lines[0], "NMBEMP"), padded("Alvarez Ana", 40));
  EXPECT_EQ(column(lines[1], "NMBEMP"), padded("Zuniga Ana", 40));
}

TEST_P(RunTest, ARangeEndWithAQuoteSelectsAsTheCodeItHolds) {
  Company company = Company::basic();
  Employee quoted{.EMPLEADO = "E1"};
  quoted.Rel_Sindical = "'";
  Employee plain{.EMPLEADO = "E2"};
  plain.Rel_Sindical = "01";
  company.employee(quoted).employee(plain);
  Harness h = harness(company);
  h.loc.RELSININI.store("'");
  h.loc.RELSINFNL.store("'");
  ASSERT_EQ(h.run().status, RunStatus::Generated);
  const auto lines = h.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(column(lines[0], "CDGRSI"), padded("'", 12));
}

// A run that writes no employee's line leaves the path as it was before the run, whether it
// was to add to the file or to put a new one in its place, headers or not: no header line
// added, no emptied file, no new file.
TEST_P(RunTest, NoEmployeeSelectedLeavesThePathAsItWasAndSaysSo) {
  Harness h = harness(employees(2));
  h.loc.RELSININI.store("50");
  h.loc.RELSINFNL.store("60");
  const std::string earlier = std::string(519, 'x') + "\r\n";
  for (const bool existed : {false, true}) {
    for (const bool replace : {false, true}) {
      if (!existed && !replace) continue;  // appending needs a file
      for (const std::uint8_t headers : {0, 1}) {
        SCOPED_TRACE(fmt::format("{}, {}, headers {}", existed ? "a file" : "no file",
                                 replace ? "replace" : "append", headers));
        std::filesystem::remove(h.output());
        if (existed) std::ofstream(h.output(), std::ios::binary) << earlier;
        h.loc.BRRACT = replace ? 1 : 0;
        h.loc.GENENC = headers;
        h.view.messages.clear();
        const RunResult result = h.run();
        EXPECT_EQ(result.status, RunStatus::NoEmployees);
        EXPECT_EQ(result.rowsWritten, 0);
        EXPECT_EQ(std::filesystem::exists(h.output()), existed);
        if (existed) {
          EXPECT_EQ(h.bytes(), earlier);
        }
        EXPECT_EQ(result.fileNote,
                  existed ? "el archivo anterior queda como estaba" : "no se creo ningun archivo");
        ASSERT_EQ(h.view.messages.size(), 1u);
        EXPECT_EQ(h.view.messages[0].first, "No Genero Archivo Correctamente");
        EXPECT_EQ(h.view.messages[0].second, "Revise");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder()),
                                std::filesystem::directory_iterator()),
                  existed ? 1 : 0)
            << "nothing beside it";
      }
    }
  }
}

TEST_P(RunTest, NoSystemVariablesRowClosesTheFileAndSaysSo) {
  Company company;
  company.employee({.EMPLEADO = "E1"});
  Harness h = harness(company);
  h.loc.GENENC = 1;
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replace" : "append");
    // The run fails before its first employee's line: the previous file stays as it was,
    // whether the run was to add to it or to put a new file in its place.
    const std::string earlier = std::string(519, 'x') + "\r\n";
    std::ofstream(h.output(), std::ios::binary | std::ios::trunc) << earlier;
    h.loc.BRRACT = replace ? 1 : 0;
    h.view.messages.clear();
    const RunResult result = h.run();
    EXPECT_EQ(result.status, RunStatus::NoSystemVariables);
    EXPECT_FALSE(threadTxnFile().isOpen());
    EXPECT_EQ(h.bytes(), earlier);
    ASSERT_EQ(h.view.messages.size(), 1u);
    EXPECT_EQ(h.view.messages[0].first,
              "No hay registro de variables del sistema (VSY); el archivo anterior queda como "
              "estaba");
    EXPECT_EQ(h.view.messages[0].second, "Revise");
  }
}

TEST_P(RunTest, AFileThatCannotBeOpenedStopsTheRunBeforeAnyEmployeeIsRead) {
  Harness h = harness(employees(2));
  h.loc.BRRACT = 0;  // and the file does not exist
  const RunResult result = h.run();
  EXPECT_EQ(result.status, RunStatus::FileFailed);
  EXPECT_EQ(h.suite().ACCESS().RSI.fetches(), 0);
  EXPECT_FALSE(std::filesystem::exists(h.output()));
  ASSERT_EQ(h.view.messages.size(), 1u);
  EXPECT_NE(h.view.messages[0].first.find(h.output().string()), std::string::npos);
  EXPECT_EQ(h.view.messages[0].second, "Revise");
}

TEST_P(RunTest, AFileHeldByAnotherWriterIsLeftAloneAndTheRunStops) {
  Harness h = harness(employees(2));
  { std::ofstream(h.output()) << "earlier line\r\n"; }
  const int holder = ::open(h.output().c_str(), O_RDWR);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  const RunResult result = h.run();  // BRRACT 1: would delete and recreate it
  ::close(holder);
  EXPECT_EQ(result.status, RunStatus::FileFailed);
  EXPECT_EQ(h.bytes(), "earlier line\r\n");
}

// Lines are written a few dozen at a time: the run stops at the first write the system
// refuses, long before the last employee, and counts only the lines in the file.
TEST_P(RunTest, AFullDeviceStopsTheRunAtOnce) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  constexpr int kEmployees = 3 * static_cast<int>(TxnFile::kGatheredLines);
  const std::string url = loadedUrl(employees(kEmployees));
  struct Case {
    std::uint8_t header;
    std::size_t employeesBuilt;
  };
  // With a header the file takes its first line before any employee is read.
  for (const Case c : {Case{0, TxnFile::kGatheredLines}, Case{1, 0}}) {
    freshThreadState();
    Harness h(url, "/dev/full");
    h.loc.BRRACT = 0;
    h.loc.GENENC = c.header;
    const RunResult result = h.run();
    EXPECT_EQ(result.status, RunStatus::FileFailed);
    EXPECT_EQ(result.rowsWritten, 0);
    EXPECT_EQ(h.view.shown.size(), c.employeesBuilt) << "header " << int(c.header);
    ASSERT_EQ(h.view.messages.size(), 1u);
    EXPECT_NE(h.view.messages[0].first.find(suite::systemReason(ENOSPC)), std::string::npos)
        << h.view.messages[0].first;
  }
}

// Fewer lines than are gathered for one write: the failure comes with the end of the run, and
// is never reported as success.
TEST_P(RunTest, AFullDeviceAtTheEndOfTheRunIsNoSuccess) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::string url = loadedUrl(employees(3));
  freshThreadState();
  Harness h(url, "/dev/full");
  h.loc.BRRACT = 0;
  const RunResult result = h.run();
  EXPECT_EQ(result.status, RunStatus::FileFailed);
  EXPECT_EQ(result.rowsWritten, 0);
  ASSERT_EQ(h.view.messages.size(), 1u);
  EXPECT_EQ(h.view.messages[0].second, "Revise");
}

INSTANTIATE_ENGINE_CASES(RunTest);

// The employee count is kept in 16 bits. SQLite only: 65,636 rows are quick to load there.
class LargeCountTest : public EngineCase {};
TEST_P(LargeCountTest, AnEmployeeTableOf65536Plus100RowsCountsAs100) {
  Company company = Company::basic();
  for (int i = 0; i < 65536 + 100; ++i) {
    Employee e{.EMPLEADO = fmt::format("E{:06}", i)};
    e.ESTADO = i == 0 ? "" : "R";
    company.employee(e);
  }
  Harness h = harness(company);
  ASSERT_EQ(h.run().status, RunStatus::Generated);
  EXPECT_EQ(h.loc.TTLEMP, 100);
  EXPECT_EQ(h.view.shown.at(0).progress, 1);
  // What a front end shows comes from the employees selected: 1 of 1, then the end.
  ASSERT_EQ(h.view.shown.size(), 2u);
  EXPECT_EQ(h.view.shown[0].percentShown, 100);
  EXPECT_EQ(h.view.shown[1].percentShown, 100);
}

// The share shown past 65,535 employees, where the 16-bit variables wrap: it only goes up and
// ends at 100.
TEST(RunCountsTest, TheShareShownComesFromTheWholeCounts) {
  const struct {
    RunCounts counts;
    int percent;
  } cases[] = {
      {{.done = 0, .rows = 300000}, 0},
      {{.done = 65535, .rows = 300000}, 21},
      {{.done = 65536, .rows = 300000}, 21},
      {{.done = 196608, .rows = 300000}, 65},
      {{.done = 299999, .rows = 300000}, 99},
      {{.done = 300000, .rows = 300000}, 100},
      {{.done = 300001, .rows = 300000}, 100},  // a row added since the count: full, no more
      {{.done = 12, .rows = 0}, 0},             // nothing counted
      {{.done = 40000, .rows = 100000, .ended = true}, 100},
      {{.done = 0, .rows = 0, .ended = true}, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.counts.done);
    EXPECT_EQ(c.counts.percent(), c.percent);
  }
  int last = 0;
  for (std::int64_t done = 0; done <= 300000; done += 997) {
    const int percent = RunCounts{.done = done, .rows = 300000}.percent();
    EXPECT_GE(percent, last);
    last = percent;
  }
}
INSTANTIATE_TEST_SUITE_P(SQLite, LargeCountTest, ::testing::Values(suite::EngineKind::SQLite),
                         engineName);

}  // namespace
}  // namespace dorka::testing
