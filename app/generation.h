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

namespace dorka::app {

// Exit statuses of `dorka generate`.
namespace exit_status {
inline constexpr int Generated = 0;
inline constexpr int NoEmployees = 1;
inline constexpr int Usage = 2;
inline constexpr int File = 3;
inline constexpr int Database = 4;
inline constexpr int OutOfMemory = 5;    // every command: an allocation failed
inline constexpr int Interrupted = 128;  // plus the signal number
}  // namespace exit_status

// Neither --database nor DORKA_DATABASE names the suite's database.
inline constexpr const char* kNoDatabase =
    "falta la base de datos: use --database URL o la variable DORKA_DATABASE";

// The options as typed; every one stands for a field of the parameter window.
struct GenerateOptions {
  std::string database;  // URL; empty: DORKA_DATABASE
  std::string output;
  std::string cutoff;
  std::string from, to;
  std::int64_t first = 1;
  std::string levelTable, levelVar, hayVar, workplace;
  bool replace = false, headers = false, quiet = false;
  // "A:C", one for each of kAssociationPairs.
  std::array<std::string, kAssociationPairCount> pairs;
  // Codes the program chose itself (the demo's) are not the user's to hear about.
  bool warnMissingCodes = true;
};

// The procedure's variables for the options (codes cut to their fields' widths), or the
// reason they cannot be held, naming the option and the value.
struct LocOrError {
  std::optional<Loc> loc;
  std::string error;
};
LocOrError toLoc(const GenerateOptions& options);

// The cut-off date as typed: YYYY-MM-DD or DD.MM.YYYY; empty when it is not a date.
std::optional<std::int32_t> readCutoff(const std::string& text);

// Runs the generation, writes the closing message (stdout) or the failure (stderr), warnings
// and the progress bar (stderr when `progress`), and returns the exit status.
int runGeneration(const GenerateOptions& options, std::ostream& out, std::ostream& err,
                  bool progress);

}  // namespace dorka::app
