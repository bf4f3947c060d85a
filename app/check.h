#pragma once
// dorka check: everything a run with the same options needs, looked at without writing
// anything anywhere, each item said as ok / aviso / error with what to do.
#include <iosfwd>

#include "app/generation.h"
#include "app/run_report.h"

namespace dorka::app {

// Checks the set-up a `dorka generate` with `options` would meet, writes one line per item on
// `out`, fills `report` and returns the exit status: 0 the run would succeed, 1 warnings only
// (a code its table lacks, nobody selected), otherwise the status the run would end with (2
// usage, 3 the file, 4 the database; 128 + the signal when interrupted).
int runCheck(const GenerateOptions& options, std::ostream& out, std::ostream& err,
             RunReport& report);

}  // namespace dorka::app
