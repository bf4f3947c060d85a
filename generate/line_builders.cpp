#include "generate/line_builders.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <utility>

#include "generate/columns.h"
#include "generate/txn_file.h"
#include "suite/cores.h"
#include "suite/detached_session.h"

namespace dorka {

using namespace dorka::suite;

namespace {

// A whole number from the environment variable, or `fallback` when it is unset or not one.
long environmentNumber(const char* name, long fallback) {
  const char* value = std::getenv(name);
  if (value == nullptr) return fallback;
  const std::string_view text(value);
  long number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || number < 0) return fallback;
  return number;
}

// Beyond a few threads the run's own thread, which reads and writes every line, sets the pace:
// on 15 cores a run of 1,000,000 employees took 4.0 s with 3 threads, 3.2 s with 5 and 3.0 s
// with 6, for the same CPU seconds (the cost of building apart is paid once, not per thread).
constexpr long kMostWorkers = 5;

}  // namespace

Parallelism Parallelism::fromEnvironment() {
  Parallelism parallelism;
  // The run's thread and the engine's reading ahead keep two cores busy; a single thread that
  // builds lines beside them is no faster than building them on the run's thread.
  const long cores = usableCores();
  const long workers = cores >= 4 ? std::min(cores - 2, kMostWorkers) : 0;
  parallelism.workers =
      static_cast<int>(std::clamp(environmentNumber("DORKA_WORKERS", workers), 0L, 64L));
  parallelism.chunk = static_cast<std::size_t>(
      std::max(1L, environmentNumber("DORKA_CHUNK", static_cast<long>(parallelism.chunk))));
  return parallelism;
}

void buildEmployee(Chunk& chunk, std::size_t i, Suite& session, HandedRows& handed, Loc& loc,
                   Txn& txn, BuildObserver* observer, bool onWorker, std::string& lines) {
  const Chunk::Employee& employee = chunk.employees[i];
  EMP = employee.row;
  handed.hand(employee.rows);
  if (observer != nullptr) observer->building(employee.row, onWorker);
  for (const columns::LineStep& step : columns::lineSteps()) {
    step.fill(loc, txn, session);
    if (step.shown) {
      Chunk::Shown& shown = chunk.shown[i];
      shown.name = txn.NMBEMP;
      shown.progress = loc.REGTTL;
      shown.nextSequence = loc.NROCNS;
      chunk.shownCount = i + 1;
      if (employee.failure) std::rethrow_exception(employee.failure);
    }
  }
  encodeRecord(txn, lines);
}

namespace {

// A worker cannot build employee `i` (one of its look-ups needs the connection): the state
// before it is kept for the run's thread, which builds it, and its carried steps move the state
// on for the employees after it. False when those need the connection too.
bool defer(Chunk& chunk, std::size_t i, Suite& session, Loc& loc, Txn& txn) {
  try {
    // The carried steps of those before it: all the employee reads of them.
    chunk.start.restore(loc, txn);
    for (std::size_t before = 0; before < i; ++before) {
      EMP = chunk.employees[before].row;
      columns::carriedSteps(loc, txn, session);
    }
    EMP = chunk.employees[i].row;
    Chunk::Deferred& deferred = chunk.deferred.emplace_back();
    deferred.employee = i;
    deferred.before.save(loc, txn);
    columns::carriedSteps(loc, txn, session);
  } catch (const NeedsConnection&) {
    return false;
  }
  Chunk::Shown& shown = chunk.shown[i];
  shown.name = txn.NMBEMP;
  shown.progress = loc.REGTTL;
  shown.nextSequence = loc.NROCNS;
  chunk.shownCount = i + 1;
  return true;
}

}  // namespace

void buildChunk(Chunk& chunk, Suite& session, HandedRows& handed, Loc& loc, Txn& txn,
                BuildObserver* observer, bool onWorker) {
  chunk.lines.clear();
  chunk.lineEnds.clear();
  chunk.deferred.clear();
  chunk.built = chunk.shownCount = 0;
  chunk.failure = nullptr;
  chunk.forRunsThread = chunk.endsHere = false;
  chunk.builtOnWorker = onWorker;
  if (chunk.shown.size() < chunk.count) chunk.shown.resize(chunk.count);
  try {
    for (std::size_t i = 0; i < chunk.count; ++i) {
      try {
        buildEmployee(chunk, i, session, handed, loc, txn, observer, onWorker, chunk.lines);
      } catch (const NeedsConnection&) {
        if (!onWorker) throw;  // the run's session never throws it
        if (!defer(chunk, i, session, loc, txn)) {
          chunk.forRunsThread = true;
          return;
        }
      }
      chunk.lineEnds.push_back(chunk.lines.size());  // no line of its own when deferred
      chunk.built = i + 1;
    }
  } catch (...) {
    chunk.failure = std::current_exception();
    return;
  }
  chunk.end.save(loc, txn);
}

LineBuilders::~LineBuilders() {
  toBuild_.cancel();
  built_.cancel();
  for (std::thread& thread : threads_) thread.join();
}

bool LineBuilders::start(int workers, EngineKind kind, WholeTables wholeTables,
                         BuildObserver* observer, const Loc& loc, const Txn& txn) {
  wholeTables_ = std::move(wholeTables);
  first_.save(loc, txn);
  handedOut_ = 0;
  try {
    for (int i = 0; i < workers; ++i) {
      threads_.emplace_back([this, kind, observer] { work(kind, observer); });
    }
  } catch (const std::system_error&) {
    // The threads that did start are enough; with none, the run's thread builds every chunk.
  }
  return !threads_.empty();
}

Chunk& LineBuilders::fresh() {
  Chunk* chunk = nullptr;
  if (!free_.empty()) {
    chunk = free_.back();
    free_.pop_back();
  } else {
    chunks_.push_back(std::make_unique<Chunk>());
    chunk = chunks_.back().get();
  }
  chunk->count = 0;
  chunk->failure = nullptr;
  return *chunk;
}

void LineBuilders::submit(Chunk& chunk) {
  submitted_.push_back(&chunk);
  chunk.builtOnWorker = chunk.endsHere = chunk.startGuessed = chunk.givenBack = false;
  chunk.deferred.clear();
  chunk.built = chunk.shownCount = 0;
  chunk.failure = nullptr;
  chunk.number = nextNumber_++;
  chunk.forRunsThread = chunk.ready = threads_.empty();
  if (chunk.ready) return;
  chunk.employeesBefore = handedOut_;
  if (handedOut_ != 0) chunk.leadIn = lastHanded_;
  handedOut_ += chunk.count;
  lastHanded_ = chunk.employees[chunk.count - 1].row;
  toBuild_.push(&chunk);
}

void LineBuilders::startChunk(Chunk& chunk, Suite& session, Loc& loc, Txn& txn) {
  first_.restore(loc, txn);
  if (chunk.employeesBefore != 0) {
    // One number per employee, as the sequence step takes them: a wrong guess of it is found
    // as any other is.
    loc.NROCNS = static_cast<std::uint16_t>(loc.NROCNS + chunk.employeesBefore - 1);
    EMP = chunk.leadIn;
    columns::carriedSteps(loc, txn, session);
    chunk.startGuessed = true;
  }
  chunk.start.save(loc, txn);
}

Chunk& LineBuilders::oldest() {
  Chunk& chunk = *submitted_.front();
  while (!chunk.ready) {
    // Never empty while a chunk is in flight: each thread gives back every chunk it took.
    if (std::optional<Chunk*> built = built_.pop()) (*built)->ready = true;
  }
  return chunk;
}

bool LineBuilders::oldestReady() {
  if (submitted_.empty()) return false;
  while (std::optional<Chunk*> built = built_.tryPop()) (*built)->ready = true;
  return submitted_.front()->ready;
}

void LineBuilders::giveBack(Chunk& chunk) {
  if (!submitted_.empty() && submitted_.front() == &chunk) submitted_.pop_front();
  // Those after `count` were let go when they were within it.
  for (std::size_t i = 0; i < chunk.count; ++i) chunk.employees[i].rows.letGo();
  free_.push_back(&chunk);
}

void LineBuilders::work(EngineKind kind, BuildObserver* observer) {
  std::unique_ptr<DetachedSession> session;
  Loc loc;
  Txn txn;
  while (std::optional<Chunk*> taken = toBuild_.pop()) {
    Chunk& chunk = **taken;
    try {
      if (!session) session = std::make_unique<DetachedSession>(kind, wholeTables_);
    } catch (...) {
      // No session: nothing was built; the run ends at this chunk.
      chunk.failure = std::current_exception();
      built_.push(&chunk);
      continue;
    }
    try {
      startChunk(chunk, session->suite(), loc, txn);
    } catch (...) {
      // The carried steps need the connection (or fail, as they will again there): the run's
      // thread builds the chunk from the true state.
      chunk.forRunsThread = chunk.givenBack = true;
      built_.push(&chunk);
      continue;
    }
    try {
      buildChunk(chunk, session->suite(), session->handed(), loc, txn, observer, true);
    } catch (...) {
      chunk.failure = std::current_exception();  // its storage for what is shown (memory)
      chunk.built = chunk.shownCount = 0;
    }
    chunk.givenBack = chunk.forRunsThread;
    built_.push(&chunk);
  }
}

}  // namespace dorka
