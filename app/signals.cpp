#include "app/signals.h"

#include <cerrno>
#include <csignal>

#include "suite/interruption.h"

namespace dorka::app {

namespace {
struct sigaction previousInt, previousTerm;

extern "C" void onInterrupt(int signal) {
  // Cancelling a statement makes system calls: the interrupted code's errno is given back.
  const int saved = errno;
  interruption::note(signal);
  errno = saved;
}
}  // namespace

int interruptSignal() {
  return interruption::signal();
}

InterruptGuard::InterruptGuard() {
  interruption::received = 0;
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);  // no SA_RESTART: a blocked call returns EINTR
  sigaction(SIGINT, &action, &previousInt);
  sigaction(SIGTERM, &action, &previousTerm);
}

InterruptGuard::~InterruptGuard() {
  sigaction(SIGINT, &previousInt, nullptr);
  sigaction(SIGTERM, &previousTerm, nullptr);
}

}  // namespace dorka::app
