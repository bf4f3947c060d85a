/*
 * Counts the cores open to this process and decides from them, unless DORKA_READING says
 * otherwise, how the run reads.
 */
#include "suite/cores.h"

#include <sched.h>

#include <cstdlib>
#include <string_view>
#include <thread>

namespace dorka::suite {

long usableCores() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) return CPU_COUNT(&allowed);
  // This may be 0 when the count is unknown, which readsOnFewThreads takes as few.
  return static_cast<long>(std::thread::hardware_concurrency());
}

bool readsOnFewThreads() {
  if (const char* chosen = std::getenv("DORKA_READING"); chosen != nullptr) {
    if (std::string_view(chosen) == "few") return true;
    if (std::string_view(chosen) == "threads") return false;
  }
  return usableCores() < kCoresForReadingThreads;
}

}  // namespace dorka::suite
