#pragma once
// The generation run: one routine for every front end. The front end is a RunView; the run
// never asks who is watching.
#include <cstdint>
#include <string>
#include <string_view>

#include "generate/loc.h"
#include "suite/suite.h"

namespace dorka {

class RunView {
 public:
  virtual ~RunView() = default;
  // After every employee: the name (TXN:NMBEMP of the thread's record), the progress
  // (loc.REGTTL) and the next sequence number (loc.NROCNS) are to be shown. Also after the
  // closing message, when the name has been blanked.
  virtual void redisplay(const Loc& loc) = 0;
  // A message box that waits until the user closes it ("Felicitaciones" / "Revise").
  virtual void message(std::string_view text, std::string_view caption) = 0;
  // The stop operation: a fatal database failure; the run ends after it.
  virtual void stop(std::string_view text) = 0;
  // Asked between two employees; true ends the run there (the file is closed, whole lines).
  virtual bool interruptRequested() { return false; }
};

enum class RunStatus {
  Generated,          // at least one line written
  NoEmployees,        // no employee selected
  FileFailed,         // the file could not be opened or written
  DatabaseFailed,     // a query was rejected or the database failed
  NoSystemVariables,  // VSY holds no row
  Interrupted         // interruptRequested() answered true
};

struct RunResult {
  RunStatus status = RunStatus::Generated;
  std::int32_t rowsWritten = 0;
  std::string path;     // the file object's name
  std::string message;  // what the run told the user (closing message or failure)
};

// Texts the run shows.
namespace texts {
inline constexpr const char* Generated = "Genero Archivo Correctamente";
inline constexpr const char* NotGenerated = "No Genero Archivo Correctamente";
inline constexpr const char* Congratulations = "Felicitaciones";
inline constexpr const char* Check = "Revise";
inline constexpr const char* NoSystemVariables = "No hay registro de variables del sistema (VSY)";
inline constexpr const char* NoFileName =
    "Falta el archivo a generar: escriba su ruta en \"Archivo Texto\"";
}  // namespace texts

// Runs one generation over `loc` (its sequence number and caches carry on), writing through
// the calling thread's record and file object to the path in GLO:INPUT.
RunResult run(Loc& loc, suite::Suite& suite, RunView& view);

}  // namespace dorka
