#pragma once
// How many threads a run reads and builds on, from the cores this process may use.

namespace dorka::suite {

// The cores this process may run on (a container or taskset may allow fewer than the machine
// has).
long usableCores();

// Below this many usable cores threads that read ahead only wait for a core the run's own
// thread needs: the run reads on as few threads as it can.
inline constexpr long kCoresForReadingThreads = 4;

// Whether the run reads on as few threads as it can: every SQLite stream on the run's own
// connection, read ahead by one thread. From the usable cores, or DORKA_READING ("few" or
// "threads") when it is set.
bool readsOnFewThreads();

}  // namespace dorka::suite
