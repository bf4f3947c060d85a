#pragma once
// The state of one call of the procedure: its variables and the flags of its lifecycle.
#include <cstdint>

#include "generate/loc.h"
#include "suite/globals.h"

namespace dorka::dialog {

struct ProcedureState {
  Loc loc;
  // Handed back in GLOBALRESPONSE when the window closes; set to 2 (cancelled) at entry and
  // overwritten by the entry look-ups that open a browser.
  std::int32_t exitResponse = 0;
  std::int32_t windowInitialised = 0;
  std::int32_t tablesOpen = 0;
  std::int32_t windowOpen = 0;
  // What the progress bar shows: the share of the last run done, from its whole counts
  // (LOC:REGTTL, in 16 bits, wraps past 65535 employees).
  int progressShown = 0;
};

}  // namespace dorka::dialog
