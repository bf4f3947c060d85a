#pragma once
// The summary of a run for monitoring (--report FILE.json): what a job scheduler reads instead of
// the Spanish prose. Its fields are held by docs/report.schema.json.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "suite/engine.h"

namespace dorka::app {

// The part of reaching the database that failed, as reports and messages name it ("conexion",
// "autenticacion", ...); empty for no connection failure.
std::string stageName(suite::ConnectionStage stage);

// What a run does to the file at `path`: "reemplazar" (--replace, a file there), "crear"
// (--replace, none there), "conservar" (lines added at the end of the file there).
std::string outputMode(const std::string& path, bool replace);

// One item of `dorka check`.
struct CheckedItem {
  std::string level;  // "ok", "aviso", "error"
  std::string item;   // "base de datos", "tabla EMP", "--level-table", "archivo", ...
  std::string text;
  int status = 0;  // the exit status it leads to: 0, 1, or the run's failure status
};

struct RunReport {
  std::string command;  // "generate" or "check"
  int exitCode = 0;
  std::string message;  // the closing message or the failure, as the user was told it
  std::optional<std::int64_t> employeesSelected;
  std::optional<std::int64_t> linesWritten;
  std::map<std::string, std::int64_t> warnings;  // by kind: "codigo_inexistente", ...
  std::chrono::system_clock::time_point startedAt = std::chrono::system_clock::now();
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  std::optional<double> connectSeconds, runSeconds;
  std::string databaseEngine;  // "sqlite", "postgresql", empty when unknown
  std::string database;        // as messages name it: never a password
  std::string credentials;     // where the password came from, never the password
  std::string failedPart;      // "resolucion de nombres", "conexion", "autenticacion", ...
  std::string outputPath;
  std::string outputMode;   // outputMode()
  bool hashOutput = false;  // the file's SHA-256 as it stands at the end (generate)
  std::vector<CheckedItem> checks;

  // Seconds since `started`, and since `from`.
  double elapsed() const;
  static double elapsedSince(std::chrono::steady_clock::time_point from);
};

// "ok", "avisos", "sin_empleados", "uso", "archivo", "base_de_datos", "memoria", "analisis",
// "interrumpido": what the exit status means for the command.
std::string statusName(const std::string& command, int exitCode);

// The report as JSON text, one object.
std::string reportJson(const RunReport& report);

// The SHA-256 of the regular file at `path` in hexadecimal; empty when it is no regular file or
// cannot be read.
std::string fileSha256(const std::string& path);

// Writes the report at `path` whole or not at all (beside it first, then renamed). The reason
// it could not, or nothing.
std::optional<std::string> writeReport(const RunReport& report, const std::string& path);

}  // namespace dorka::app
