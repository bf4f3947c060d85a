#include "app/generation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <new>
#include <ostream>
#include <vector>

#include "app/progress_view.h"
#include "app/run_report.h"
#include "app/signals.h"
#include "generate/code_lookup.h"
#include "generate/picture.h"
#include "generate/run_explanations.h"
#include "generate/run_options.h"
#include "generate/text.h"
#include "generate/txn_file.h"
#include "suite/database_url.h"
#include "suite/day_number.h"
#include "suite/globals.h"
#include "suite/reasons.h"
#include "suite/suite.h"

namespace dorka::app {

using suite::Suite;

namespace {

// The look-ups leave their rows in the tables' buffers; the run starts from the buffers as
// they were.
class KeptBuffers {
 public:
  KeptBuffers() : rsi_(suite::RSI), tim_(suite::TIM), vep_(suite::VEP), aso_(suite::ASO) {}
  ~KeptBuffers() {
    suite::RSI = rsi_;
    suite::TIM = tim_;
    suite::VEP = vep_;
    suite::ASO = aso_;
  }
  KeptBuffers(const KeptBuffers&) = delete;
  KeptBuffers& operator=(const KeptBuffers&) = delete;

 private:
  suite::RSIRecord rsi_;
  suite::TIMRecord tim_;
  suite::VEPRecord vep_;
  suite::ASORecord aso_;
};

}  // namespace

std::vector<CodeCheck> checkCodes(Suite& suite, const Loc& loc) {
  auto code = [](const FixedText& field) { return std::string(text::trimRight(field.text())); };
  const KeptBuffers kept;
  std::vector<CodeCheck> checks;
  for (const RunOption& option : runOptions()) {
    if (!option.lookedUpIn) continue;
    const FixedText& field = loc.*option.field;
    if (text::isBlank(field.text())) continue;
    checks.push_back({option.option(), code(field), codeTableName(*option.lookedUpIn),
                      findCode(suite, *option.lookedUpIn, code(field))});
  }
  for (const AssociationPair& field : kAssociationPairs) {
    const FixedText& association = loc.*field.association;
    const FixedText& conceptCode = loc.*field.conceptCode;
    if (text::isBlank(association.text())) continue;
    if (!findCode(suite, CodeTable::ASO, code(association))) {
      checks.push_back({field.option, code(association), "ASO", false});
    } else {
      checks.push_back({field.option, code(association) + ":" + code(conceptCode), "ASCP",
                        findConcept(suite, code(association), code(conceptCode))});
    }
  }
  return checks;
}

std::string CodeCheck::text() const {
  return fmt::format("{} '{}' {} en la tabla {}", option, code, found ? "existe" : "no existe",
                     table);
}

std::string databaseUrl(const GenerateOptions& options) {
  if (!options.database.empty()) return options.database;
  const char* env = std::getenv("DORKA_DATABASE");
  return env ? env : "";
}

namespace {

// Codes the run will look for that their tables do not hold: the run goes on, as the
// dialog's would, but the user hears of it.
int warnMissingCodes(Suite& suite, const Loc& loc, std::ostream& err) {
  int warnings = 0;
  for (const CodeCheck& check : checkCodes(suite, loc)) {
    if (check.found) continue;
    err << "aviso: " << check.text() << "\n";
    ++warnings;
  }
  return warnings;
}

// The folder a path names its file in.
std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

// The folder of `path` lets this user make and remove files in it.
bool folderWritable(const std::string& path) {
  return ::access(folderOf(path).c_str(), W_OK | X_OK) == 0;
}

// Not there at all (a folder that may not be entered is there).
bool folderMissing(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

constexpr FieldNames kOptionNames{"--from", "--to", "--level-table", "--level-var"};

}  // namespace

std::string whyNobody(const Loc& loc) {
  return dorka::whyNobody(loc, kOptionNames);
}

namespace {

// What --replace needs of the folder, when the folder does not give it.
void hintFolder(const std::string& path, std::ostream& err) {
  if (folderWritable(path)) return;
  err << "  (--replace crea el archivo nuevo en su carpeta y con el reemplaza al anterior: la "
         "carpeta debe permitir escribir; sin --replace se agregan lineas al archivo)\n";
}

}  // namespace

void fileHints(const std::string& path, bool replace, bool anyLineWritten, std::ostream& err) {
  if (const std::string folder = folderOf(path); folderMissing(folder)) {
    err << fmt::format("  (la carpeta {} no existe: creela primero)\n", folder);
  } else if (!replace && ::access(path.c_str(), F_OK) != 0 && errno == ENOENT) {
    err << "  (el archivo no existe: --replace lo crea)\n";
  } else if (replace && !anyLineWritten) {
    hintFolder(path, err);
  }
}

namespace {

// However a run ends, the user hears how many of its lines the file holds.
std::string linesSaid(const RunResult& result) {
  return fmt::format("  {} lineas escritas en {}\n", result.rowsWritten, result.path);
}

}  // namespace

int runGeneration(const GenerateOptions& options, std::ostream& out, std::ostream& err,
                  bool progress) {
  RunReport report;
  return runGeneration(options, out, err, progress, report);
}

namespace {

// What the user is told goes to the stream and to the report's message.
class Told {
 public:
  Told(std::ostream& stream, RunReport& report) : stream_(stream), report_(report) {}
  Told& operator<<(const std::string& text) {
    stream_ << text;
    if (report_.message.empty()) {
      report_.message = text.substr(0, text.find('\n'));
      const std::string prefix = "dorka generate: ";
      if (report_.message.rfind(prefix, 0) == 0) report_.message.erase(0, prefix.size());
    }
    return *this;
  }

 private:
  std::ostream& stream_;
  RunReport& report_;
};

int generate(const GenerateOptions& options, std::ostream& out, std::ostream& err, bool progress,
             RunReport& report) {
  Told toldOut(out, report), toldErr(err, report);
  LocOrError parsed = toLoc(options);
  if (!parsed.loc) {
    toldErr << "dorka generate: " + parsed.error + "\n";
    return exit_status::Usage;
  }
  Loc& loc = *parsed.loc;

  const std::string url = databaseUrl(options);
  if (url.empty()) {
    toldErr << std::string("dorka generate: ") + kNoDatabase + "\n";
    return exit_status::Usage;
  }
  report.database = suite::redactUrl(url);
  report.databaseEngine = suite::isPostgresUrl(url) ? "postgresql" : "sqlite";
  report.outputPath = options.output;
  report.outputMode = outputMode(options.output, options.replace);
  report.hashOutput = true;

  suite::GLO::INPUT = text::terminated(options.output, suite::GLO::INPUT_CAPACITY);

  // From here on SIGINT and SIGTERM end the run the same way: a query they find running is
  // cancelled, a write they find waiting gives up, and the file holds whole lines.
  InterruptGuard interrupts;
  auto reportInterrupted = [&](std::int32_t rows, const std::string& path,
                               const std::string& fileNote = {}) {
    report.linesWritten = rows;
    toldErr << fmt::format("dorka generate: interrumpido; {} lineas escritas en {}{}\n", rows, path,
                           fileNote.empty() ? "" : "; " + fileNote);
    return exit_status::Interrupted + interrupts.signal();
  };
  std::unique_ptr<Suite> suite;
  const auto connecting = std::chrono::steady_clock::now();
  try {
    suite = Suite::open(url, suite::OpenMode::ReadOnly);
    report.connectSeconds = report.elapsedSince(connecting);
    report.database = suite->engine().describe();
    report.credentials = suite->engine().credentialSource();
    if (options.warnMissingCodes) {
      if (const int missing = warnMissingCodes(*suite, loc, err); missing > 0) {
        report.warnings["codigo_inexistente"] = missing;
      }
    }
    // Asked only for the report: the run itself counts the rows of EMP.
    if (!options.report.empty()) report.employeesSelected = countSelectedEmployees(loc, *suite);
  } catch (const suite::DatabaseError& error) {
    report.connectSeconds = report.elapsedSince(connecting);
    report.failedPart = stageName(error.stage());
    report.linesWritten = 0;
    if (interrupts.signal() != 0) return reportInterrupted(0, options.output);
    if (auto problem = preparationProblem(options.output, options.replace)) {
      toldErr << fmt::format("dorka generate: no se puede preparar el archivo {}: {}\n",
                             options.output, *problem)
              << fmt::format("  0 lineas escritas en {}\n", options.output);
      fileHints(options.output, options.replace, false, err);
      return exit_status::File;
    }
    toldErr << "dorka generate: " + std::string(error.what()) + "\n"
            << fmt::format("  0 lineas escritas en {}\n", options.output);
    return exit_status::Database;
  } catch (const std::bad_alloc&) {
    // Out of memory while the session opens: the run's own message, before any file was touched.
    report.connectSeconds = report.elapsedSince(connecting);
    report.linesWritten = 0;
    toldErr << fmt::format("dorka generate: {}\n  0 lineas escritas en {}\n", texts::OutOfMemory,
                           options.output);
    return exit_status::OutOfMemory;
  }

  suite->openAll();
  if (interrupts.signal() != 0) return reportInterrupted(0, options.output);
  ProgressView view(err, progress && !options.quiet);
  const auto running = std::chrono::steady_clock::now();
  const RunResult result = run(loc, *suite, view);
  report.runSeconds = report.elapsedSince(running);
  report.linesWritten = result.rowsWritten;
  suite->closeAll();
  view.finishProgress();
  for (const std::string& removed : result.removedLeftovers) {
    err << "dorka generate: aviso: " << leftoverRemovedNote(removed) << "\n";
  }

  // A signal that came while no employee was left to be asked about it (none selected, or
  // after the last) still ends the command as interrupted: the caller asked it to stop.
  RunStatus status = result.status;
  if (interrupts.signal() != 0 &&
      (status == RunStatus::Generated || status == RunStatus::NoEmployees)) {
    status = RunStatus::Interrupted;
  }
  switch (status) {
    case RunStatus::Generated:
    case RunStatus::NoEmployees:
      toldOut << result.message + "\n"
              << fmt::format("{} lineas escritas en {}\n", result.rowsWritten, result.path);
      if (!result.fileNote.empty()) toldOut << result.fileNote + "\n";
      if (status == RunStatus::NoEmployees) {
        err << "dorka generate: " << whyNobody(loc) << "\n";
      } else if (const auto warning = noLevelWarning(loc, kOptionNames)) {
        err << "aviso: " << *warning << "\n";
      }
      return result.status == RunStatus::Generated ? exit_status::Generated
                                                   : exit_status::NoEmployees;
    case RunStatus::FileFailed:
      toldErr << "dorka generate: " + result.message + "\n" << linesSaid(result);
      fileHints(result.path, options.replace, result.rowsWritten != 0, err);
      return exit_status::File;
    case RunStatus::DatabaseFailed:
    case RunStatus::NoSystemVariables:
      toldErr << "dorka generate: " + result.message + "\n" << linesSaid(result);
      return exit_status::Database;
    case RunStatus::Interrupted:
      return reportInterrupted(result.rowsWritten, result.path, result.fileNote);
    case RunStatus::OutOfMemory:
      toldErr << "dorka generate: " + result.message + "\n" << linesSaid(result);
      return exit_status::OutOfMemory;
  }
  return exit_status::Database;
}

}  // namespace

int runGeneration(const GenerateOptions& options, std::ostream& out, std::ostream& err,
                  bool progress, RunReport& report) {
  report.command = "generate";
  report.exitCode = generate(options, out, err, progress, report);
  return finishReport(options.report, report, err);
}

int finishReport(const std::string& path, RunReport& report, std::ostream& err) {
  if (path.empty()) return report.exitCode;
  if (auto problem = writeReport(report, path)) {
    err << fmt::format("dorka {}: no se pudo escribir el informe {}: {}\n", report.command, path,
                       *problem);
    // A monitor that reads no report must not take the run for a success.
    return report.exitCode <= 1 ? exit_status::File : report.exitCode;
  }
  return report.exitCode;
}

}  // namespace dorka::app
