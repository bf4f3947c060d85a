#pragma once
// The generation run: one routine for every front end. The front end is a RunView; the run
// never asks who is watching.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "generate/loc.h"
#include "suite/suite.h"

namespace dorka {

// How far a run has come, in whole counts: LOC:REGTTL, LOC:TTLEMP and LOC:NROCNS keep 16 bits
// and wrap past 65535, so a front end shows these instead.
struct RunCounts {
  std::int64_t done = 0;  // employees of this run so far, the one being written included
  std::int64_t rows = 0;  // employees the range selects, the whole count; 0: not counted (yet)
  bool ended = false;     // the run went through its last employee

  // The share done in percent: never down during a run, 100 once it has ended.
  int percent() const {
    if (ended) return 100;
    if (rows <= 0 || done <= 0) return 0;
    return static_cast<int>(std::min(done, rows) * 100 / rows);
  }
};

struct RunResult;

class RunView {
 public:
  virtual ~RunView() = default;
  // After every employee: the name (TXN:NMBEMP of the thread's record), the progress
  // (`counts`; loc.REGTTL is its 16-bit form) and the next sequence number (loc.NROCNS) are to
  // be shown. Also after the closing message, when the name has been blanked.
  virtual void redisplay(const Loc& loc, const RunCounts& counts) = 0;
  // A message box that waits until the user closes it ("Felicitaciones" / "Revise").
  virtual void message(std::string_view text, std::string_view caption) = 0;
  // The closing message of a run that went through its employees: `text` and `caption` as
  // message() takes them, `result` with the lines written and the path. By default message().
  virtual void closingMessage(std::string_view text, std::string_view caption,
                              const RunResult& result);
  // A failure that ends the run (the file, the system variables): `text` and `caption` as
  // message() takes them, `result` with its status and path. By default message().
  virtual void failureMessage(std::string_view text, std::string_view caption,
                              const RunResult& result);
  // The stop operation: a fatal database failure; the run ends after it.
  virtual void stop(std::string_view text) = 0;
  // Asked between two employees; true ends the run there (the file is closed, whole lines).
  virtual bool interruptRequested() { return false; }
  // Whether the progress is shown at all: a view that shows none (a script's run) spares the
  // run the question of how many employees the range selects (RunCounts::rows stays 0).
  virtual bool showsProgress() const { return true; }
  // Whether every redisplay needs the whole count (a view that keeps each share it is given).
  // The count is made beside the run; a view that draws now and then shows an empty bar for
  // the moments it takes, and the run does not wait for it.
  virtual bool waitsForTheCount() const { return true; }
};

enum class RunStatus {
  Generated,          // at least one line written
  NoEmployees,        // no employee selected
  FileFailed,         // the file could not be opened or written
  DatabaseFailed,     // a query was rejected or the database failed
  NoSystemVariables,  // VSY holds no row
  Interrupted,        // interruptRequested() answered true
  OutOfMemory         // an allocation failed: the run ended there, its lines whole
};

struct RunResult {
  RunStatus status = RunStatus::Generated;
  std::int32_t rowsWritten = 0;
  std::string path;     // the file object's name
  std::string message;  // what the run told the user (closing message or failure)
  // A run that wrote no employee line: what it left at the path (texts::FileAsItWas,
  // texts::NoFileMade), or empty. The failure's message ends with it too.
  std::string fileNote;
  // Leftovers of killed runs that the preparation of the file removed beside it.
  std::vector<std::string> removedLeftovers;
};

// Texts the run shows.
namespace texts {
inline constexpr const char* Generated = "Genero Archivo Correctamente";
inline constexpr const char* NotGenerated = "No Genero Archivo Correctamente";
inline constexpr const char* Congratulations = "Felicitaciones";
inline constexpr const char* Check = "Revise";
inline constexpr const char* NoSystemVariables = "No hay registro de variables del sistema (VSY)";
inline constexpr const char* OutOfMemory =
    "No hay memoria suficiente para terminar la generacion: cierre otros programas o aumente el "
    "limite de memoria del proceso y genere de nuevo";
inline constexpr const char* FileAsItWas = "el archivo anterior queda como estaba";
inline constexpr const char* NoFileMade = "no se creo ningun archivo";
inline constexpr const char* NoFileName =
    "Falta el archivo a generar: escriba su ruta en \"Archivo Texto\"";
}  // namespace texts

struct Parallelism;

// Runs one generation over `loc` (its sequence number and caches carry on), writing through
// the calling thread's record and file object to the path in GLO:INPUT. Long runs build their
// lines on other threads as well (Parallelism::fromEnvironment()); the file, and everything the
// view is told, are the same.
RunResult run(Loc& loc, suite::Suite& suite, RunView& view);
RunResult run(Loc& loc, suite::Suite& suite, RunView& view, const Parallelism& parallelism);

// How many employees a run over `loc` would select (its range, a blank status), asked with the
// run's own condition. Throws suite::DatabaseError.
std::int64_t countSelectedEmployees(const Loc& loc, suite::Suite& suite);

}  // namespace dorka
