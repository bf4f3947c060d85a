#pragma once
// One generation from the command line: the options of `dorka generate` turned into the
// procedure's variables, checked, run against the database, and reported.
#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "generate/association_pairs.h"
#include "generate/loc.h"
#include "generate/run.h"
#include "generate/run_parameters.h"

namespace dorka::suite {
class Suite;
}

namespace dorka::app {

struct RunReport;

// Exit statuses of `dorka generate`.
namespace exit_status {
inline constexpr int Generated = 0;
inline constexpr int NoEmployees = 1;
inline constexpr int Usage = 2;
inline constexpr int File = 3;
inline constexpr int Database = 4;
inline constexpr int OutOfMemory = 5;     // every command: an allocation failed
inline constexpr int AnalysisFailed = 6;  // the file was written, its workbook or chart not
inline constexpr int NotInstalled = 7;    // drawing commands: the package that draws is missing
inline constexpr int Interrupted = 128;   // plus the signal number
}  // namespace exit_status

// Neither --database nor DORKA_DATABASE names the suite's database.
inline constexpr const char* kNoDatabase =
    "falta la base de datos: use --database URL o la variable DORKA_DATABASE";

// The options as typed (with those a parameters file gave); every parameter stands for a
// field of the parameter window.
struct GenerateOptions : RunParameters {
  bool quiet = false;
  std::string report;        // --report FILE.json; empty: none
  std::string params;        // --params FILE; empty: none
  bool printParams = false;  // --print-params: the parameters file, and no run
  // Codes the program chose itself (the demo's) are not the user's to hear about.
  bool warnMissingCodes = true;
};

using dorka::LocOrError;
using dorka::readCutoff;
using dorka::toLoc;

// The database URL of the options: --database, else DORKA_DATABASE; empty when neither.
std::string databaseUrl(const GenerateOptions& options);

// One code of the parameters looked for in its table, as the run will look for it.
struct CodeCheck {
  std::string option;  // "--level-table"
  std::string code;    // "01", or "LEAS:0001" for a pair looked for in ASCP
  std::string table;   // "TIM"
  bool found = false;
  // "--level-table '01' existe en la tabla TIM" / "... no existe en la tabla TIM".
  std::string text() const;
};
// Every code given (blank ones are not looked for), in the order of the options; the tables'
// buffers are left as they were.
std::vector<CodeCheck> checkCodes(suite::Suite& suite, const Loc& loc);

// Why a run over `loc` selected nobody: the range it used, and what is odd about it.
std::string whyNobody(const Loc& loc);

// What may help when the file at `path` could not be prepared or written: a missing folder
// first (nothing else helps before it exists), then a missing file without --replace, then a
// folder that --replace cannot write in. Lines of "  (...)".
void fileHints(const std::string& path, bool replace, bool anyLineWritten, std::ostream& err);

// Runs the generation, writes the closing message (stdout) or the failure (stderr), warnings
// and the progress bar (stderr when `progress`), and returns the exit status.
int runGeneration(const GenerateOptions& options, std::ostream& out, std::ostream& err,
                  bool progress);
// The same, filling `report`, and writing it where --report says (also when the run fails).
int runGeneration(const GenerateOptions& options, std::ostream& out, std::ostream& err,
                  bool progress, RunReport& report);

// Writes `report` (its exitCode set) at `path` when there is one, and returns the exit status:
// the report's, or 3 when a report that was asked for could not be written after a run that
// ended 0 or 1. Says so on `err`.
int finishReport(const std::string& path, RunReport& report, std::ostream& err);

}  // namespace dorka::app
