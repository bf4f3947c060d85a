#pragma once
// How many employees a run selects, for its progress. The count reads the whole of EMP (about
// 0.02 s for 100,000 employees), which on the run's own thread would hold back every line by
// as much: it is a stream of the run's snapshot instead, read on a connection of its own where
// the engine gives one, while a thread of its own waits for its one row. On few cores, where
// such a thread only waits for a core the run needs, it is asked on the run's thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <thread>

#include "suite/engine.h"
#include "suite/suite.h"

namespace dorka {

// The employee query's condition, its values bound in the same order.
inline constexpr const char* kSelectedCountQuery =
    "SELECT COUNT(*) FROM EMP WHERE EMP.Rel_Sindical >= ? AND EMP.Rel_Sindical <= ? AND "
    "EMP.ESTADO = ?";

// The count asked now, on the session's own connection. Throws suite::DatabaseError.
std::int64_t countSelectedNow(suite::Suite& suite, std::span<const suite::Param> values);

// One run's count, made beside it. Used by the run's thread only; ended before the snapshot
// it was started in ends.
class SelectedCount {
 public:
  SelectedCount() = default;
  ~SelectedCount() { end(); }
  SelectedCount(const SelectedCount&) = delete;
  SelectedCount& operator=(const SelectedCount&) = delete;

  // Inside the run's read snapshot, before the employee query starts (its stream is the
  // snapshot's first). A count the engine refuses is 0: the employee query says what is wrong.
  void start(suite::Suite& suite, std::span<const suite::Param> values);
  // Whether a count was started and has not been taken yet.
  bool pending() const { return pending_; }
  // The count: 0 while it is still being made and `wait` is false, and when it failed.
  std::int64_t take(bool wait);
  // Waits for the count, if one is being made, and lets its statement go.
  void end();

 private:
  void read() noexcept;

  std::unique_ptr<suite::Statement> statement_;
  std::thread reader_;
  std::atomic<bool> made_{false};
  std::int64_t rows_ = 0;  // written before made_, read after it
  bool pending_ = false;
};

}  // namespace dorka
