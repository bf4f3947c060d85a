#pragma once
// The employees' lines are built a chunk at a time. The run's own thread reads the employees,
// hands them out in chunks, each employee's row with its rows of the tables read in employee
// order, and writes the lines in employee order. Each chunk is built by one routine,
// buildChunk(), in one of two sessions: a worker's detached session, or the run's own session
// (with the handed rows) when no worker runs or a look-up of the chunk needs the connection.
//
// The state a chunk's first employee starts from (the variables, the record and every record
// buffer) is what the employees before it left in the pieces the carried steps of lineSteps()
// fill. A worker guesses it without waiting for them: it runs the carried steps of the employee
// just before the chunk from the state the threads started with, the sequence number moved on
// by the employees before. A cache whose code the guess fetched again holds the same row; one
// that only the employees further back could fill does not. So the run's thread, which knows
// the true state once the chunk before is written, compares the two in every carried piece
// before it writes the chunk, and builds the chunk again itself from the true state when they
// differ. Handing out never waits for that.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "generate/loc.h"
#include "generate/run_state.h"
#include "generate/txn.h"
#include "suite/bounded_queue.h"
#include "suite/suite.h"

namespace dorka::suite {
class HandedRows;
}

namespace dorka {

// What a test watches of the building (never set by a front end).
class BuildObserver {
 public:
  virtual ~BuildObserver() = default;
  // Before each employee is built, on the thread that builds it; what it throws fails the
  // building there, as a fault of that thread would.
  virtual void building(const suite::EMPRecord& /*employee*/, bool /*onWorker*/) {}
  // On the run's thread, as each chunk is written: where it was built.
  struct Written {
    std::uint64_t number = 0;
    bool onWorker = false;
    bool givenBack = false;         // a worker gave it back for the run's thread first
    bool guessedWrong = false;      // built here again: the state a worker guessed was not the one
    std::size_t employeesHere = 0;  // of a chunk a worker built, those it left to the run's thread
  };
  virtual void written(const Written& /*chunk*/) {}
};

// How many threads build lines besides the run's own, and how many employees a chunk holds. No
// threads: the run's own thread builds every chunk.
struct Parallelism {
  int workers = 0;
  std::size_t chunk = 64;
  BuildObserver* observer = nullptr;
  // From DORKA_WORKERS (a count; 0 builds every line on the run's thread) or the machine's
  // cores, and DORKA_CHUNK.
  static Parallelism fromEnvironment();
};

struct Chunk {
  struct Employee {
    suite::EMPRecord row;
    suite::Suite::EmployeeRows rows;
    // Handing this employee out failed: its building fails with this once its name is shown,
    // where its first look-up of those rows would have failed on one thread.
    std::exception_ptr failure;
  };
  // What a front end is shown after an employee's sequence number and name.
  struct Shown {
    FixedText name{0};  // TXN:NMBEMP as the worker stored it
    std::uint16_t progress = 0;
    std::uint16_t nextSequence = 0;
  };

  // The state before the first employee and, once every employee is built, after the last.
  using State = RunState;
  State start, end;
  std::uint64_t number = 0;  // in the order handed out
  // Since the threads started: the employees handed out before this chunk, and the row of the
  // one just before it, from which a worker guesses `start`.
  std::uint64_t employeesBefore = 0;
  suite::EMPRecord leadIn;
  bool startGuessed = false;        // `start` is a worker's guess, not yet compared
  std::vector<Employee> employees;  // the first `count` are this chunk's; the rest are storage
  std::size_t count = 0;

  // Built: the lines of the first `built` employees, one after another, and their ends.
  std::string lines;
  std::vector<std::size_t> lineEnds;
  std::vector<Shown> shown;  // `shownCount` of them: `built`, or one more when `failure` came after
  std::size_t built = 0, shownCount = 0;
  // What ended the building of employee `built`.
  std::exception_ptr failure;
  // Employees a worker left to the run's thread, in order (their look-ups needed the
  // connection, not the carried steps'): the run's thread builds each from the state before it.
  struct Deferred {
    std::size_t employee = 0;
    State before;
    std::string line;
  };
  std::vector<Deferred> deferred;
  bool endsHere = false;  // its last employee was one of those: its end is the run's thread's
  // The run's thread is to build it: no worker runs, or a worker gave it back (`givenBack`)
  // because a look-up of the carried steps needed the connection. It builds a chunk again
  // too when the start a worker guessed is not the true one.
  bool forRunsThread = false;
  bool givenBack = false;
  bool builtOnWorker = false;
  bool ready = false;  // built, or given back (the run's thread's)

  Employee& add() {
    if (count == employees.size()) employees.emplace_back();
    Employee& employee = employees[count++];
    employee.failure = nullptr;
    return employee;
  }
};

// One employee's steps in `session`: what is shown for it (chunk.shown, chunk.shownCount), and
// its line appended to `lines`.
void buildEmployee(Chunk& chunk, std::size_t i, suite::Suite& session, suite::HandedRows& handed,
                   Loc& loc, Txn& txn, BuildObserver* observer, bool onWorker, std::string& lines);

// Builds the chunk's employees in `session` (whose look-ups of the tables read in employee
// order `handed` serves from each employee's rows), from the state `loc`, `txn` and this
// thread's buffers hold: their lines, what is shown for each, and the state after the last
// (chunk.end) once all are built. On a worker, an employee with a look-up only the connection
// can answer is left to the run's thread (chunk.deferred), or, when the carried steps need it,
// the whole chunk (chunk.forRunsThread); any other failure is chunk.failure.
void buildChunk(Chunk& chunk, suite::Suite& session, suite::HandedRows& handed, Loc& loc, Txn& txn,
                BuildObserver* observer, bool onWorker);

class LineBuilders {
 public:
  // No thread yet: every chunk submitted is the run's thread's to build.
  LineBuilders() = default;
  // Stops the threads once each has finished the chunk in its hands.
  ~LineBuilders();
  LineBuilders(const LineBuilders&) = delete;
  LineBuilders& operator=(const LineBuilders&) = delete;

  // Starts the threads (with no chunk in flight); the next chunk submitted starts from `loc`,
  // `txn` and this thread's buffers, which every guess starts from too. `wholeTables`
  // (Suite::wholeTables() of the run's session) are held until every thread has ended, whatever the
  // run's session does with them meanwhile (a lost session gives its own up). False when no thread
  // could be started.
  bool start(int workers, suite::EngineKind kind, suite::WholeTables wholeTables,
             BuildObserver* observer, const Loc& loc, const Txn& txn);
  int workers() const { return static_cast<int>(threads_.size()); }

  // A chunk to fill (one given back, with its storage, when there is one), with no employee.
  Chunk& fresh();
  // Hands the chunk to the threads, or with none, to the run's thread.
  void submit(Chunk& chunk);

  // Chunks submitted and not yet taken back.
  std::size_t inFlight() const { return submitted_.size(); }
  // The oldest chunk submitted, once it is built or given back for the run's thread; it stays
  // the caller's until given back.
  Chunk& oldest();
  // Whether oldest() would return at once.
  bool oldestReady();
  void giveBack(Chunk& chunk);

 private:
  void work(suite::EngineKind kind, BuildObserver* observer);

  // The chunk's start, into `loc`, `txn` and this thread's buffers and into chunk.start: the
  // threads' first state for the first chunk, a guess for any other. Throws what the carried
  // steps throw (NeedsConnection among them).
  void startChunk(Chunk& chunk, suite::Suite& session, Loc& loc, Txn& txn);

  suite::WholeTables wholeTables_;  // what the threads' sessions serve from
  // The chunks submitted, in order, to the threads; and back from them as each is built.
  // Never more than the chunks in flight wait in either.
  static constexpr std::size_t kMostInFlight = 256;
  suite::BoundedQueue<Chunk*> toBuild_{kMostInFlight}, built_{kMostInFlight};
  // The state the threads started with: set before they start, only read while they run.
  RunState first_;
  std::uint64_t nextNumber_ = 0, handedOut_ = 0;
  suite::EMPRecord lastHanded_;
  std::deque<Chunk*> submitted_;  // in order, until given back (run's thread only)
  std::vector<std::unique_ptr<Chunk>> chunks_;
  std::vector<Chunk*> free_;
  std::vector<std::thread> threads_;
};

}  // namespace dorka
