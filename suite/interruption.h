#pragma once
// SIGINT and SIGTERM as the whole program sees them: the front end's handler records the signal
// here, and everything that may wait (a write to a pipe nobody drains, a query the server
// keeps running) looks here so the wait ends. Header only: the file writer, the engines and the
// front ends share it without linking one another.
#include <atomic>
#include <csignal>

namespace dorka::interruption {

// What a database engine does to end the statement it is running; called from the signal
// handler, so it may only use functions safe there (sqlite3_interrupt, PQcancel).
class Canceller {
 public:
  virtual void cancelFromSignal() noexcept = 0;

 protected:
  ~Canceller() = default;
};

// Written by the handler, which runs on whichever thread the signal finds (a reader's, a
// worker's), and read by the run's: a lock-free atomic, which a handler may write.
inline std::atomic<int> received{0};
static_assert(std::atomic<int>::is_always_lock_free);
inline std::atomic<Canceller*> running{nullptr};

// The signal received since the last reset, or 0.
inline int signal() {
  return received.load();
}

// Called by the handler.
inline void note(int number) noexcept {
  received.store(number);
  if (Canceller* canceller = running.load()) canceller->cancelFromSignal();
}

// An engine's statements can be cancelled while it lives.
class CancelScope {
 public:
  explicit CancelScope(Canceller& canceller) : canceller_(&canceller) { running.store(canceller_); }
  ~CancelScope() {
    Canceller* expected = canceller_;
    running.compare_exchange_strong(expected, nullptr);
  }
  CancelScope(const CancelScope&) = delete;
  CancelScope& operator=(const CancelScope&) = delete;

 private:
  Canceller* canceller_;
};

}  // namespace dorka::interruption
