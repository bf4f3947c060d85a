#pragma once
// Threads that build employees' lines while the run's own thread reads the employees, hands
// them out in chunks and writes the lines in employee order. A chunk carries each employee's
// row with its rows of the tables read in employee order. The state its first employee starts
// from (the variables, the record and every record buffer) comes down a chain: the thread that
// takes a chunk waits for the state the chunk before left, runs the carried steps of
// lineSteps() over its employees, passes the state they leave on, and then builds the lines
// from the state it received. The chunk comes back with the lines, what the front end is to be
// shown for each, and the state after its last employee.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "generate/loc.h"
#include "generate/txn.h"
#include "suite/suite.h"

namespace dorka::suite {
class DetachedSession;
}

namespace dorka {

// How many threads build lines, and how many employees a chunk holds. No threads: the run's
// own thread builds every line.
struct Parallelism {
  int workers = 0;
  std::size_t chunk = 64;
  // From DORKA_WORKERS (a count; 0 builds every line on the run's thread) or the machine's
  // cores, and DORKA_CHUNK.
  static Parallelism fromEnvironment();
};

struct Chunk {
  struct Employee {
    suite::EMPRecord row;
    suite::Suite::EmployeeRows rows;
  };
  // What a front end is shown after an employee's sequence number and name.
  struct Shown {
    std::string name;  // TXN:NMBEMP
    std::uint16_t progress = 0;
    std::uint16_t nextSequence = 0;
  };

  // The state before the first employee (when `startKnown`), and once built without needing
  // the connection, after the last.
  struct State {
    Loc loc;
    Txn txn;
    suite::RecordBuffers buffers;
    // From `loc`, `txn` and this thread's buffers (whose storage serves again), and back.
    void save(const Loc& from, const Txn& record) {
      loc = from;
      txn = record;
      buffers.copyFromThisThread();
    }
    void restore(Loc& to, Txn& record) const {
      to = loc;
      record = txn;
      buffers.copyToThisThread();
    }
  } start, end;
  bool startKnown = false;   // false: the chain broke before this chunk, or no thread took it
  std::uint64_t number = 0;  // in the order handed out
  std::vector<Employee> employees;  // the first `count` are this chunk's; the rest are storage
  std::size_t count = 0;
  // The run's thread itself must build these employees: a look-up needed the connection, or
  // handing the last one out failed.
  bool redo = false;

  // Built: the lines of the first `built` employees, one after another, and their ends.
  std::string lines;
  std::vector<std::size_t> lineEnds;
  std::vector<Shown> shown;  // `shownCount` of them: `built`, or one more when `failure` came after
  std::size_t built = 0, shownCount = 0;
  // What ended the building of employee `built`; in a chunk for the run's thread, what ended
  // the handing out of its last employee.
  std::exception_ptr failure;
  bool needsConnection = false;
  bool ready = false;  // built, or marked for the run's thread (under the builders' lock)

  Employee& add() {
    if (count == employees.size()) employees.emplace_back();
    return employees[count++];
  }
};

class LineBuilders {
 public:
  // Starts the threads; `wholeTables` (Suite::wholeTables() of the run's session) are held
  // until every thread has ended, whatever the run's session does with them meanwhile (a lost
  // session gives its own up). Throws std::system_error when no thread can be started.
  LineBuilders(int workers, suite::EngineKind kind, suite::WholeTables wholeTables);
  // Stops the threads once each has finished the chunk in its hands.
  ~LineBuilders();
  LineBuilders(const LineBuilders&) = delete;
  LineBuilders& operator=(const LineBuilders&) = delete;

  // A chunk to fill (one given back, with its storage, when there is one), with no employee.
  Chunk& fresh();
  // The state the first chunk submitted starts from: `loc`, `txn` and this thread's buffers.
  void beginChain(const Loc& loc, const Txn& txn);
  // Hands the chunk to the threads.
  void submit(Chunk& chunk);
  // The state a chunk that no thread took starts from, once every chunk before it has passed
  // its state on (each has been written, so each was built or marked); false when the chain
  // broke before it.
  bool stateBefore(const Chunk& chunk, Chunk::State& state);
  // Chunks submitted and not yet taken back.
  std::size_t inFlight() const { return submitted_.size(); }
  // The oldest chunk submitted, once it is built (or marked for the run's thread); it stays the
  // caller's until given back.
  Chunk& oldest();
  // Whether oldest() would return at once.
  bool oldestReady();
  void giveBack(Chunk& chunk);

 private:
  void work(suite::EngineKind kind);

  // Waits for the chain to reach the chunk; false when it broke before.
  bool takeStart(Chunk& chunk, std::unique_lock<std::mutex>& lock);
  // The carried steps over the chunk's employees from its start, their state passed on; false
  // when they need the connection (or fail), which breaks the chain.
  bool passOn(Chunk& chunk, suite::DetachedSession& session, Loc& loc, Txn& txn);

  const suite::WholeTables wholeTables_;
  std::mutex mutex_;
  std::condition_variable toBuild_, built_, chained_;
  Chunk::State chain_;  // the state the chunk numbered `chainAt_` starts from
  std::uint64_t chainAt_ = 0, nextNumber_ = 0;
  bool chainBroken_ = false;
  std::deque<Chunk*> queue_;      // submitted, not yet taken by a thread
  std::deque<Chunk*> submitted_;  // in order, until given back (run's thread only)
  std::vector<std::unique_ptr<Chunk>> chunks_;
  std::vector<Chunk*> free_;
  bool quit_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace dorka
