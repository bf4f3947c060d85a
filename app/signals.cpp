#include "app/signals.h"

#include <csignal>

namespace dorka::app {

namespace {
volatile std::sig_atomic_t received = 0;
struct sigaction previousInt, previousTerm;

extern "C" void onInterrupt(int signal) {
  received = signal;
}
}  // namespace

int interruptSignal() {
  return received;
}

InterruptGuard::InterruptGuard() {
  received = 0;
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &previousInt);
  sigaction(SIGTERM, &action, &previousTerm);
}

InterruptGuard::~InterruptGuard() {
  sigaction(SIGINT, &previousInt, nullptr);
  sigaction(SIGTERM, &previousTerm, nullptr);
}

}  // namespace dorka::app
