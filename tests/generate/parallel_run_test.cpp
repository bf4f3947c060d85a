// A run whose lines are built on other threads is the same run as one built on the run's own
// thread alone: the same file, the same result, the same names and progress shown in the same
// order, the same state left for the next run of the session. Chunks of one or a few employees
// put many chunk boundaries (where the cached look-ups' state is handed over) in a small company.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "generate/line_builders.h"
#include "generate/text.h"
#include "generate/txn.h"
#include "suite/sqlite_stream_connections.h"
#include "tests/generate/engine_cases.h"
#include "tests/generate/run_harness.h"
#include "tests/support/process.h"
#include "tests/support/random_company.h"

namespace dorka::testing {
namespace {

namespace fs = std::filesystem;
using suite::EngineKind;

// Everything a run leaves that someone could see.
struct Outcome {
  RunResult result;
  std::string bytes;
  std::vector<std::string> shown;  // name | LOC:REGTTL | LOC:NROCNS | percent, per redisplay
  std::vector<std::pair<std::string, std::string>> messages;
  std::vector<std::string> stops;
  std::uint16_t nextSequence = 0;
  std::string areaCache;  // LOC:CDGAREANT
  std::string record;     // the thread's record after the run: the next run's start
};

Outcome runOnce(Harness& h, const Parallelism& parallelism, int interruptAfter = -1) {
  RecordingView view;
  view.interruptAfter = interruptAfter;
  Outcome outcome;
  outcome.result = h.run(parallelism, view);
  if (fs::is_regular_file(h.output())) outcome.bytes = h.bytes();
  for (const RecordingView::Shown& s : view.shown) {
    outcome.shown.push_back(
        fmt::format("{}|{}|{}|{}", s.name, s.progress, s.nextSequence, s.percentShown));
  }
  outcome.messages = view.messages;
  outcome.stops = view.stops;
  outcome.nextSequence = h.loc.NROCNS;
  outcome.areaCache = h.loc.CDGAREANT.text();
  for (const TxnColumn& c : txnLayout()) outcome.record += (threadTxn().*c.member).text();
  return outcome;
}

void expectSame(const Outcome& built, const Outcome& alone) {
  EXPECT_EQ(built.result.status, alone.result.status);
  EXPECT_EQ(built.result.rowsWritten, alone.result.rowsWritten);
  EXPECT_EQ(built.result.message, alone.result.message);
  if (built.bytes != alone.bytes) {
    std::size_t at = 0;
    while (at < built.bytes.size() && at < alone.bytes.size() &&
           built.bytes[at] == alone.bytes[at]) {
      ++at;
    }
    const std::size_t line = kTxnLength + 2;
    ADD_FAILURE() << fmt::format("the files differ from line {}, character {}: {:?} against {:?}",
                                 at / line + 1, at % line + 1,
                                 built.bytes.substr(at / line * line, line),
                                 alone.bytes.substr(at / line * line, line));
  }
  EXPECT_EQ(built.shown, alone.shown);
  EXPECT_EQ(built.messages, alone.messages);
  EXPECT_EQ(built.stops, alone.stops);
  EXPECT_EQ(built.nextSequence, alone.nextSequence);
  EXPECT_EQ(built.areaCache, alone.areaCache);
  // A run that went through its employees leaves the last one's record; one that ended early
  // leaves what the next run starts from, which clears the record first.
  if (alone.result.status == RunStatus::Generated) {
    EXPECT_EQ(built.record, alone.record);
  }
}

const Parallelism kAlone{.workers = 0};
const Parallelism kSpread[] = {
    {.workers = 1, .chunk = 1}, {.workers = 2, .chunk = 2}, {.workers = 3, .chunk = 5}};

std::string describe(const Parallelism& p) {
  return fmt::format("{} threads, chunks of {}", p.workers, p.chunk);
}

// Two runs of one session over the company (the second appends and starts from what the first
// left), with the lines built as `parallelism` says.
std::vector<Outcome> twoRuns(const std::string& url, const fs::path& output,
                             const Parallelism& parallelism, const RandomParameters* parameters,
                             int interruptAfter = -1) {
  freshThreadState();
  fs::remove(output);
  Harness h(url, output);
  useDemoAssociations(h.loc);
  if (parameters != nullptr) setParameters(h.loc, *parameters);
  std::vector<Outcome> outcomes;
  for (int run = 0; run < 2; ++run) {
    h.loc.BRRACT = run == 0 ? 1 : 0;
    outcomes.push_back(runOnce(h, parallelism, interruptAfter));
  }
  return outcomes;
}

void expectSameRuns(const std::string& url, const fs::path& folder,
                    const RandomParameters* parameters, int interruptAfter = -1) {
  // One file name for all: the messages name it.
  const auto alone = twoRuns(url, folder / "run.txt", kAlone, parameters, interruptAfter);
  for (const Parallelism& p : kSpread) {
    SCOPED_TRACE(describe(p));
    const auto built = twoRuns(url, folder / "run.txt", p, parameters, interruptAfter);
    for (std::size_t run = 0; run < alone.size(); ++run) {
      SCOPED_TRACE(fmt::format("run {}", run + 1));
      expectSame(built[run], alone[run]);
    }
  }
}

class ParallelRuns : public EngineCase {};

// Hostile companies: codes equal but for their blanks, cut by their columns, missing, NULL,
// repeated; caches that carry from one employee, one chunk and one run to the next.
TEST_P(ParallelRuns, HostileCompaniesGiveTheSameRunsOnAnyNumberOfThreads) {
  const int seeds = GetParam() == EngineKind::SQLite ? 30 : 4;
  for (int seed = 1; seed <= seeds && !HasFailure(); ++seed) {
    const RandomCompany company({.engine = GetParam(), .seed = static_cast<std::uint64_t>(seed)});
    SCOPED_TRACE(company.describe());
    TestDatabase db(GetParam());
    {
      auto engine = db.connect(suite::OpenMode::ReadWrite);
      company.load(*engine);
    }
    expectSameRuns(db.url(), folder(), &company.parameters());
  }
}

// Twelve employees with a salary, an allowance and a level each, in two areas and two cost
// centres that alternate in runs, so that some codes repeat from one employee to the next.
// `adjust` changes each employee before it is added.
Company twelveEmployees(const std::function<void(Employee&)>& adjust = nullptr) {
  Company c = Company::basic();
  c.add("ARE", {"A2", "Area Dos"});
  c.add("CCO", {"CC2", "Centro Dos", "PEP-002"});
  c.band("01", 3, 1000, 5000);
  for (int i = 1; i <= 12; ++i) {
    Employee e;
    e.EMPLEADO = fmt::format("E{:02}", i);
    e.APELLIDO = fmt::format("Apellido{}", i);
    e.AREA = i % 4 < 2 ? "A1" : "A2";
    e.CCOSTO = i % 3 == 0 ? "CC2" : "CC1";
    if (adjust) adjust(e);
    c.employee(e);
    c.salary(e.EMPLEADO, "2025-01-01", 1000.0 * i);
    c.amount(e.EMPLEADO, "LEAS", "0001", 10.0 * i);
    c.variable(e.EMPLEADO, "NIVEL", "3");
  }
  return c;
}

// Where each chunk was built, as the run's thread writes it; and a fault injected before one
// employee is built, on whichever thread builds it.
class Watch final : public BuildObserver {
 public:
  using Written = BuildObserver::Written;
  explicit Watch(std::string failAt = {}) : failAt_(std::move(failAt)) {}
  void building(const suite::EMPRecord& employee, bool onWorker) override {
    if (failAt_.empty() || text::trimRight(employee.EMPLEADO) != failAt_) return;
    if (onWorker) failedOnWorker = true;
    throw std::bad_alloc();
  }
  void written(const Written& chunk) override { chunks.push_back(chunk); }

  std::vector<Written> chunks;
  std::atomic<bool> failedOnWorker{false};

 private:
  std::string failAt_;
};

// The chunks of each run, numbered from 0, as they were written.
std::vector<std::vector<Watch::Written>> chunksByRun(const std::vector<Watch::Written>& written,
                                                     int runs) {
  std::vector<std::vector<Watch::Written>> byRun;
  for (const Watch::Written& w : written) {
    if (w.number == 0) byRun.emplace_back();
    if (byRun.empty()) {
      ADD_FAILURE() << "the first chunk written is not numbered 0";
      return {};
    }
    EXPECT_EQ(w.number, byRun.back().size()) << "written out of order";
    byRun.back().push_back(w);
  }
  EXPECT_EQ(byRun.size(), static_cast<std::size_t>(runs));
  return byRun;
}

// In each run, two chunks had work for the run's thread: the chunk given back by a worker
// whose carried steps needed the connection, and the one after it, whose start a worker
// guesses from the carried steps of that chunk's last employee; or one employee of a chunk a
// worker built, and the last employee. Every other chunk after them was built on a worker,
// from a start guessed right: handing out went on.
void expectBuiltHereThenHandedOut(const std::vector<Watch::Written>& written, int runs,
                                  bool wholeChunk) {
  const auto hadWorkHere = [](const Watch::Written& w) {
    return w.givenBack || w.employeesHere > 0;
  };
  for (const std::vector<Watch::Written>& chunks : chunksByRun(written, runs)) {
    EXPECT_EQ(std::count_if(chunks.begin(), chunks.end(), hadWorkHere), 2);
    const auto here = std::find_if(chunks.begin(), chunks.end(), hadWorkHere);
    ASSERT_NE(here, chunks.end()) << "nothing was built on the run's thread";
    EXPECT_EQ(here->givenBack, wholeChunk);
    EXPECT_EQ(here->onWorker, !wholeChunk);
    EXPECT_EQ(here->employeesHere, wholeChunk ? 0u : 1u);
    ASSERT_NE(here + 1, chunks.end()) << "nothing written after it";
    for (auto after = here + 1; after != chunks.end(); ++after) {
      EXPECT_FALSE(after->guessedWrong) << "chunk " << after->number;
      if (wholeChunk && after == here + 1) {
        EXPECT_TRUE(after->givenBack) << "the chunk it leads into";
        continue;
      }
      if (!wholeChunk && after + 1 == chunks.end()) {
        EXPECT_EQ(after->employeesHere, 1u) << "the last employee";
        continue;
      }
      EXPECT_TRUE(after->onWorker) << "chunk " << after->number;
    }
  }
}

// A look-up only the connection can answer is made on the run's own thread (from the rows as
// they were handed out), and the workers build every chunk after it. On SQLite, which keeps
// such values:
// - two salaries of an employee whose dates read as none: which one is the latest is the
//   engine's to say (the amounts): the run's thread builds that employee, from the state the
//   worker kept for it;
// - an area code held twice in a table without a key: which row is the engine's to say (a
//   carried step): the run's thread builds the whole chunk, and the next one, whose start the
//   carried steps of that employee (the last of its chunk) begin.
TEST(ParallelRunsOnSqlite, WhatNeedsTheConnectionIsBuiltHereAndHandingOutGoesOn) {
  for (const bool carried : {false, true}) {
    SCOPED_TRACE(carried ? "an area code held twice" : "two undated salaries");
    Company c = twelveEmployees();
    Employee odd;
    odd.EMPLEADO = "E07b";
    if (!carried) {
      // The run's last employee too: the run's thread builds it, and what it leaves is the end.
      Employee last;
      last.EMPLEADO = "E99";
      c.employee(last);
      c.salary("E99", "sin fecha", 2500.0);
      c.salary("E99", "tampoco", 3500.0);
    }
    if (carried) odd.AREA = "A9";
    c.employee(odd);
    if (!carried) {
      c.salary("E07b", "sin fecha", 2000.0);
      c.salary("E07b", "tampoco", 3000.0);
    }
    TestDatabase db(EngineKind::SQLite);
    {
      auto engine = db.connect(suite::OpenMode::ReadWrite);
      c.load(*engine);
      if (carried) {
        engine->run(
            "ALTER TABLE ARE RENAME TO ARE_KEYED; CREATE TABLE ARE (CODIGO, DESCRIPCION); "
            "INSERT INTO ARE SELECT * FROM ARE_KEYED; "
            "INSERT INTO ARE VALUES ('A9', 'Area Nueve'), ('A9', 'Area Nueve Bis')");
      }
    }
    Scratch folder;
    expectSameRuns(db.url(), folder.path(), nullptr);
    Watch watch;
    twoRuns(db.url(), folder / "run.txt", {.workers = 2, .chunk = 2, .observer = &watch}, nullptr);
    expectBuiltHereThenHandedOut(watch.chunks, 2, carried);
    freshThreadState();
  }
}

// A worker's guess of a chunk's start can be wrong. The cost-centre cache keeps 12 characters
// of a code: E06's CC0000000001A is kept as CC0000000001, which is E07's and E08's code, so
// they fetch nothing and keep E06's row ("Centro A"), where a guess from E07 alone fetches
// their code's own ("Centro Doce"). With a chunk per employee, the chunks of E08 and E09 start
// from such guesses: the run's thread finds them wrong and builds them again from the true
// state; every other chunk stays a worker's. The files are the one thread's.
TEST_P(ParallelRuns, AStartGuessedWrongIsBuiltAgainFromTheTrueState) {
  Company c = twelveEmployees([](Employee& e) {
    if (e.EMPLEADO == "E06") e.CCOSTO = "CC0000000001A";
    if (e.EMPLEADO == "E07" || e.EMPLEADO == "E08") e.CCOSTO = "CC0000000001";
  });
  c.add("CCO", {"CC0000000001A", "Centro A", "PEP-A"});
  c.add("CCO", {"CC0000000001", "Centro Doce", "PEP-12"});
  const std::string url = loadedUrl(c);
  expectSameRuns(url, folder(), nullptr);
  const auto alone = twoRuns(url, folder() / "run.txt", kAlone, nullptr);
  const std::vector<std::string> lines = linesOf(alone[0].bytes);
  ASSERT_EQ(lines.size(), 12u);
  for (const std::size_t i : {5u, 6u, 7u}) {
    EXPECT_EQ(text::trimRight(column(lines[i], "DSCCCO")), "Centro A") << "line " << i + 1;
  }
  Watch watch;
  twoRuns(url, folder() / "run.txt", {.workers = 2, .chunk = 1, .observer = &watch}, nullptr);
  for (const std::vector<Watch::Written>& chunks : chunksByRun(watch.chunks, 2)) {
    ASSERT_EQ(chunks.size(), 12u);
    for (const Watch::Written& w : chunks) {
      SCOPED_TRACE(fmt::format("chunk {}", w.number));
      const bool wrong = w.number == 7 || w.number == 8;
      EXPECT_EQ(w.guessedWrong, wrong);
      EXPECT_FALSE(w.givenBack);
      if (w.number > 0) {
        EXPECT_EQ(w.onWorker, !wrong);
      }
    }
  }
  freshThreadState();
}

// Memory runs out while a worker builds an employee: the run ends at that employee, as when
// the run's own thread builds it, with the whole lines of the employees before it and the
// status of memory run out.
TEST_P(ParallelRuns, AWorkersOtherFailureEndsTheRunAtThatEmployee) {
  const std::string url = loadedUrl(twelveEmployees());
  std::vector<Outcome> outcomes;
  for (const Parallelism& p : {kAlone, Parallelism{.workers = 2, .chunk = 2}}) {
    SCOPED_TRACE(describe(p));
    Watch watch("E07");
    Parallelism watched = p;
    watched.observer = &watch;
    freshThreadState();
    fs::remove(folder() / "run.txt");
    Harness h(url, folder() / "run.txt");
    useDemoAssociations(h.loc);
    outcomes.push_back(runOnce(h, watched));
    const Outcome& outcome = outcomes.back();
    EXPECT_EQ(watch.failedOnWorker, p.workers > 0);
    EXPECT_EQ(outcome.result.status, RunStatus::OutOfMemory);
    EXPECT_EQ(outcome.result.rowsWritten, 6);
    const std::vector<std::string> lines = linesOf(outcome.bytes);
    ASSERT_EQ(outcome.bytes.size(), 6 * (kTxnLength + 2));
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].size(), kTxnLength);
      EXPECT_EQ(text::trimRight(column(lines[i], "NMBEMP")), fmt::format("Apellido{} Ana", i + 1));
    }
    ASSERT_FALSE(outcome.messages.empty());
    EXPECT_EQ(outcome.messages.back().first, texts::OutOfMemory);
  }
  expectSame(outcomes[1], outcomes[0]);
  freshThreadState();
}

// The user ends the run between two employees: at the same one, whoever built the lines.
TEST_P(ParallelRuns, AnInterruptedRunEndsAtTheSameEmployee) {
  const std::string url = loadedUrl(twelveEmployees());
  for (const int after : {0, 1, 2, 5, 11}) {
    SCOPED_TRACE(fmt::format("interrupted after {} employees", after));
    expectSameRuns(url, folder(), nullptr, after);
  }
}

// On fewer than four cores the streams are read on as few threads as can be (DORKA_READING=few
// says so on any machine): every SQLite stream on the run's connection, no thread to group a
// stream's rows. The same runs as with the reading threads.
TEST_P(ParallelRuns, ReadingOnFewThreadsGivesTheSameRuns) {
  for (const std::uint64_t seed : {3u, 8u}) {
    const RandomCompany company({.engine = GetParam(), .seed = seed});
    SCOPED_TRACE(company.describe());
    TestDatabase db(GetParam());
    {
      auto engine = db.connect(suite::OpenMode::ReadWrite);
      company.load(*engine);
    }
    const auto threads = twoRuns(db.url(), folder() / "run.txt", kAlone, &company.parameters());
    ASSERT_EQ(::setenv("DORKA_READING", "few", 1), 0);
    const std::uint64_t leased = suite::sqlite::streamsOnConnectionsOfTheirOwn();
    const auto few = twoRuns(db.url(), folder() / "run.txt", kAlone, &company.parameters());
    EXPECT_EQ(suite::sqlite::streamsOnConnectionsOfTheirOwn(), leased);
    ASSERT_EQ(::setenv("DORKA_READING", "threads", 1), 0);
    for (std::size_t run = 0; run < threads.size(); ++run) {
      SCOPED_TRACE(fmt::format("run {}", run + 1));
      expectSame(few[run], threads[run]);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, ParallelRuns,
                         ::testing::Values(EngineKind::SQLite, EngineKind::PostgreSQL), engineName);

// A file that takes no more lines stops the run at the same line: the lines are gathered and
// written 64 at a time, so the first write fails in the third chunk of 32.
TEST(ParallelRunsOnAFullDevice, StopAtTheSameLine) {
  TestDatabase db(EngineKind::SQLite);
  Company c = Company::basic();
  for (int i = 1; i <= 150; ++i) {
    Employee e;
    e.EMPLEADO = fmt::format("E{:03}", i);
    c.employee(e);
  }
  {
    auto engine = db.connect(suite::OpenMode::ReadWrite);
    c.load(*engine);
  }
  std::vector<Outcome> outcomes;
  for (const Parallelism& p : {kAlone, Parallelism{.workers = 2, .chunk = 32}}) {
    SCOPED_TRACE(describe(p));
    freshThreadState();
    Harness h(db.url(), "/dev/full");
    h.loc.BRRACT = 0;
    outcomes.push_back(runOnce(h, p));
    EXPECT_EQ(outcomes.back().result.status, RunStatus::FileFailed);
  }
  expectSame(outcomes[1], outcomes[0]);
  freshThreadState();
}

}  // namespace
}  // namespace dorka::testing
