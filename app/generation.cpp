#include "app/generation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ostream>
#include <vector>

#include "app/progress_view.h"
#include "app/signals.h"
#include "generate/code_lookup.h"
#include "generate/picture.h"
#include "generate/run_explanations.h"
#include "generate/text.h"
#include "generate/txn_file.h"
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

// Codes the run will look for that their tables do not hold: the run goes on, as the
// dialog's would, but the user hears of it.
void warnMissingCodes(Suite& suite, const Loc& loc, std::ostream& err) {
  auto warn = [&](const char* option, std::string_view code, const char* table) {
    err << fmt::format("aviso: {} '{}' no existe en la tabla {}\n", option, text::trimRight(code),
                       table);
  };
  auto code = [](const FixedText& field) { return std::string(text::trimRight(field.text())); };
  const KeptBuffers kept;
  const struct {
    const char* option;
    const FixedText& field;
    CodeTable table;
    const char* name;
  } codes[] = {
      {"--from", loc.RELSININI, CodeTable::RSI, "RSI"},
      {"--to", loc.RELSINFNL, CodeTable::RSI, "RSI"},
      {"--level-table", loc.TBLNIV, CodeTable::TIM, "TIM"},
      {"--level-var", loc.CDGVEP, CodeTable::VEP, "VEP"},
      {"--hay-var", loc.CDGGAI, CodeTable::VEP, "VEP"},
  };
  for (const auto& c : codes) {
    if (!text::isBlank(c.field.text()) && !findCode(suite, c.table, code(c.field))) {
      warn(c.option, c.field.text(), c.name);
    }
  }
  for (const AssociationPair& field : kAssociationPairs) {
    const struct {
      const char* option;
      const FixedText& association;
      const FixedText& conceptCode;
    } pair{field.option, loc.*field.association, loc.*field.conceptCode};
    if (text::isBlank(pair.association.text())) continue;
    if (!findCode(suite, CodeTable::ASO, code(pair.association))) {
      warn(pair.option, pair.association.text(), "ASO");
    } else if (!findConcept(suite, code(pair.association), code(pair.conceptCode))) {
      err << fmt::format("aviso: {} '{}:{}' no existe en la tabla ASCP\n", pair.option,
                         code(pair.association), code(pair.conceptCode));
    }
  }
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

// What --replace needs of the folder, when the folder does not give it.
void hintFolder(const std::string& path, std::ostream& err) {
  if (folderWritable(path)) return;
  err << "  (--replace crea el archivo nuevo en su carpeta y con el reemplaza al anterior: la "
         "carpeta debe permitir escribir; sin --replace se agregan lineas al archivo)\n";
}

// What may help when the file could not be prepared or written: a missing folder first (nothing
// else helps before it exists), then a missing file without --replace, then a folder that
// --replace cannot write in.
void fileHints(const std::string& path, bool replace, bool anyLineWritten, std::ostream& err) {
  if (const std::string folder = folderOf(path); folderMissing(folder)) {
    err << fmt::format("  (la carpeta {} no existe: creela primero)\n", folder);
  } else if (!replace && ::access(path.c_str(), F_OK) != 0 && errno == ENOENT) {
    err << "  (el archivo no existe: --replace lo crea)\n";
  } else if (replace && !anyLineWritten) {
    hintFolder(path, err);
  }
}

// However a run ends, the user hears how many of its lines the file holds.
std::string linesSaid(const RunResult& result) {
  return fmt::format("  {} lineas escritas en {}\n", result.rowsWritten, result.path);
}

}  // namespace

int runGeneration(const GenerateOptions& options, std::ostream& out, std::ostream& err,
                  bool progress) {
  LocOrError parsed = toLoc(options);
  if (!parsed.loc) {
    err << "dorka generate: " << parsed.error << "\n";
    return exit_status::Usage;
  }
  Loc& loc = *parsed.loc;

  std::string url = options.database;
  if (url.empty()) {
    if (const char* env = std::getenv("DORKA_DATABASE")) url = env;
  }
  if (url.empty()) {
    err << "dorka generate: " << kNoDatabase << "\n";
    return exit_status::Usage;
  }

  suite::GLO::INPUT = text::terminated(options.output, suite::GLO::INPUT_CAPACITY);

  // From here on SIGINT and SIGTERM end the run the same way: a query they find running is
  // cancelled, a write they find waiting gives up, and the file holds whole lines.
  InterruptGuard interrupts;
  auto reportInterrupted = [&](std::int32_t rows, const std::string& path) {
    err << fmt::format("dorka generate: interrumpido; {} lineas escritas en {}\n", rows, path);
    return exit_status::Interrupted + interrupts.signal();
  };
  std::unique_ptr<Suite> suite;
  try {
    suite = Suite::open(url, suite::OpenMode::ReadOnly);
    if (options.warnMissingCodes) warnMissingCodes(*suite, loc, err);
  } catch (const suite::DatabaseError& error) {
    if (interrupts.signal() != 0) return reportInterrupted(0, options.output);
    if (auto problem = preparationProblem(options.output, options.replace)) {
      err << fmt::format("dorka generate: no se puede preparar el archivo {}: {}\n", options.output,
                         *problem)
          << fmt::format("  0 lineas escritas en {}\n", options.output);
      fileHints(options.output, options.replace, false, err);
      return exit_status::File;
    }
    err << "dorka generate: " << error.what() << "\n"
        << fmt::format("  0 lineas escritas en {}\n", options.output);
    return exit_status::Database;
  }

  suite->openAll();
  if (interrupts.signal() != 0) return reportInterrupted(0, options.output);
  ProgressView view(err, progress && !options.quiet);
  const RunResult result = run(loc, *suite, view);
  suite->closeAll();
  view.finishProgress();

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
      out << result.message << "\n"
          << fmt::format("{} lineas escritas en {}\n", result.rowsWritten, result.path);
      if (status == RunStatus::NoEmployees) {
        err << "dorka generate: " << whyNobody(loc, kOptionNames) << "\n";
      } else if (const auto warning = noLevelWarning(loc, kOptionNames)) {
        err << "aviso: " << *warning << "\n";
      }
      return result.status == RunStatus::Generated ? exit_status::Generated
                                                   : exit_status::NoEmployees;
    case RunStatus::FileFailed:
      err << "dorka generate: " << result.message << "\n" << linesSaid(result);
      fileHints(result.path, options.replace, result.rowsWritten != 0, err);
      return exit_status::File;
    case RunStatus::DatabaseFailed:
    case RunStatus::NoSystemVariables:
      err << "dorka generate: " << result.message << "\n" << linesSaid(result);
      return exit_status::Database;
    case RunStatus::Interrupted:
      return reportInterrupted(result.rowsWritten, result.path);
    case RunStatus::OutOfMemory:
      err << "dorka generate: " << result.message << "\n" << linesSaid(result);
      return exit_status::OutOfMemory;
  }
  return exit_status::Database;
}

}  // namespace dorka::app
