#pragma once
// SIGINT and SIGTERM during a run: the run stops between two lines and closes its file.

namespace dorka::app {

// The signal received since the guard was set up, or 0.
int interruptSignal();

// Catches SIGINT and SIGTERM while it lives; the previous handlers come back afterwards.
class InterruptGuard {
 public:
  InterruptGuard();
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;
  int signal() const { return interruptSignal(); }
};

}  // namespace dorka::app
