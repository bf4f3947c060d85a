#pragma once
// One generation from the command line: the options of `dorka generate` turned into the
// procedure's variables, checked, run against the database, and reported.
#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "generate/association_pairs.h"
#include "generate/loc.h"
#include "generate/run.h"
#include "generate/run_parameters.h"

namespace dorka::app {

// Exit statuses of `dorka generate`.
namespace exit_status {
inline constexpr int Generated = 0;
inline constexpr int NoEmployees = 1;
inline constexpr int Usage = 2;
inline constexpr int File = 3;
inline constexpr int Database = 4;
inline constexpr int OutOfMemory = 5;     // every command: an allocation failed
inline constexpr int AnalysisFailed = 6;  // the file was written, its workbook or chart not
inline constexpr int Interrupted = 128;   // plus the signal number
}  // namespace exit_status

// Neither --database nor DORKA_DATABASE names the suite's database.
inline constexpr const char* kNoDatabase =
    "falta la base de datos: use --database URL o la variable DORKA_DATABASE";

// The options as typed (with those a parameters file gave); every parameter stands for a
// field of the parameter window.
struct GenerateOptions : RunParameters {
  bool quiet = false;
  // Codes the program chose itself (the demo's) are not the user's to hear about.
  bool warnMissingCodes = true;
};

using dorka::LocOrError;
using dorka::readCutoff;
using dorka::toLoc;

// Runs the generation, writes the closing message (stdout) or the failure (stderr), warnings
// and the progress bar (stderr when `progress`), and returns the exit status.
int runGeneration(const GenerateOptions& options, std::ostream& out, std::ostream& err,
                  bool progress);

}  // namespace dorka::app
