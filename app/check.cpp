/*
 * Rehearses a generation without writing its output: it tries the folder and file, connects
 * read-only, goes through tables, codes and employees, and compares the space needed with the
 * space there is. runCheck turns the options into a range and a database URL and hands them to a
 * Checker, whose run() fixes the order of the checks. Findings go through add(), which prints them
 * and stores them in the report; status() derives the exit status from that stored list, and
 * runCheck picks its closing message from it too. A failed check does not stop the later ones that
 * do not depend on it.
 */
#include "app/check.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ostream>
#include <sstream>

#include <fmt/format.h>

#include "app/analysis.h"
#include "app/drawing_libraries.h"
#include "app/signals.h"
#include "generate/run.h"
#include "generate/text.h"
#include "generate/txn.h"
#include "generate/txn_file.h"
#include "suite/database_url.h"
#include "suite/reasons.h"
#include "suite/suite.h"
#include "suite/tables.h"

namespace dorka::app {

namespace {

constexpr std::int64_t kLineBytes = kTxnLength + 2;  // CR LF

// Keeps the final slash, so "out/a.txt" gives "out/" and "/a.txt" gives "/" instead of an empty
// name; a bare "a.txt" means the current folder.
std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

// Moves to a larger unit only from ten of it on, so a converted figure has at least two digits,
// and the division drops the fraction: 10239 stays in bytes, 20000 gives 19 KiB.
std::string bytesText(std::int64_t bytes) {
  if (bytes < 10 * 1024) return fmt::format("{} bytes", bytes);
  if (bytes < 10 * 1024 * 1024) return fmt::format("{} KiB", bytes / 1024);
  if (bytes < 10LL * 1024 * 1024 * 1024) return fmt::format("{} MiB", bytes / (1024 * 1024));
  return fmt::format("{} GiB", bytes / (1024LL * 1024 * 1024));
}

// Holds references to the options, the stream and the report, so all three must outlive it. The
// report is also its working memory: status() reads back what add() stored there.
class Checker {
 public:
  Checker(const GenerateOptions& options, std::ostream& out, RunReport& report)
      : options_(options), out_(out), report_(report) {}

  // The file comes before the database, as in a real run. An interruption overrides whatever was
  // found: SIGINT (2) gives 130, SIGTERM (15) gives 143.
  int run(const Loc& loc, const std::string& url) {
    report_.database = suite::redactUrl(url);
    report_.databaseEngine = suite::isPostgresUrl(url) ? "postgresql" : "sqlite";
    report_.outputPath = options_.output;
    report_.outputMode = outputMode(options_.output, options_.replace);
    InterruptGuard interrupts;
    const bool fileReady = checkFile();
    std::optional<std::int64_t> employees;
    try {
      // After a signal the failed statement is not listed as a database fault, since the run ends
      // as interrupted anyway.
      employees = checkDatabase(loc, url);
    } catch (const suite::DatabaseError& error) {
      // A statement that failed after the connection was made.
      if (interrupts.signal() == 0) add("error", "base de datos", error.what(), 4);
    }
    // checkDatabase leaves its own kind behind, so it must be set again or a space warning would
    // be counted under that one.
    warningKind_ = "espacio";
    // The optional is tested for presence, not for its value: a count of zero still has its space
    // checked, while a database that could not be read leaves nothing to measure.
    if (fileReady && employees) checkSpace(*employees);
    if (options_.analysis) checkAnalysis();
    if (interrupts.signal() != 0) return 128 + interrupts.signal();
    return status();
  }

 private:
  void add(const char* level, std::string item, std::string text, int status) {
    // Printed before item and text are moved into the report; after the move their contents can no
    // longer be relied on.
    out_ << fmt::format("{:<6} {}: {}\n", level, item, text);
    report_.checks.push_back({level, std::move(item), std::move(text), status});
    if (std::string_view(level) == "aviso") ++report_.warnings[warningKind_];
  }
  void ok(std::string item, std::string text) { add("ok", std::move(item), std::move(text), 0); }

  // The status the run would end with: the file is prepared before the database is read, so
  // a file that cannot be prepared comes first; a disk too small is only met while writing.
  int status() const {
    // Tells whether some check ended with this status, optionally under one item name; a null item
    // matches any name. The order of the calls below is the precedence: an unreachable database
    // (4) with an unusable file (3) gives 3, but the same database with a full disk, item
    // "espacio", gives 4.
    auto worst = [&](const char* item, int status) {
      return std::any_of(report_.checks.begin(), report_.checks.end(), [&](const CheckedItem& c) {
        return c.status == status && (item == nullptr || c.item == item);
      });
    };
    if (worst("archivo", 3) || worst("carpeta", 3)) return 3;
    if (worst(nullptr, 4)) return 4;
    if (worst(nullptr, 3)) return 3;
    if (worst(nullptr, exit_status::AnalysisFailed)) return exit_status::AnalysisFailed;
    if (worst(nullptr, 1)) return 1;
    return 0;
  }

  // The folder, and what the run will do to the file there.
  bool checkFile() {
    const std::string& path = options_.output;
    const std::string folder = folderOf(path);
    const bool folderWritable = ::access(folder.c_str(), W_OK | X_OK) == 0;
    // Saved at once because the lstat below may overwrite errno; it has a meaning only when access
    // failed.
    const int folderError = errno;
    struct stat info {};
    const bool exists = ::lstat(path.c_str(), &info) == 0;
    // A replacement is a new directory entry, which needs write and search permission on the
    // folder. A device or a pipe is not replaced that way, and without --replace the existing file
    // is opened where it stands.
    const bool needsFolder =
        options_.replace && (!exists || S_ISREG(info.st_mode) || S_ISLNK(info.st_mode));
    if (folderWritable) {
      ok("carpeta", fmt::format("{} permite crear archivos", folder));
    } else if (needsFolder) {
      add("error", "carpeta",
          fmt::format("en {} no se puede crear el archivo nuevo: {} (--replace lo crea en la "
                      "carpeta y con el reemplaza al anterior; sin --replace se agregan lineas "
                      "al archivo que ya existe)",
                      folder, suite::systemReason(folderError)),
          3);
    } else {
      ok("carpeta",
         fmt::format("{} no permite crear archivos, pero sin --replace no hace falta", folder));
    }
    // Reached even after a folder error, so both problems can be listed. A problem here returns
    // false, which makes run() skip the space check.
    if (auto problem = preparationProblem(path, options_.replace)) {
      std::stringstream hints;
      fileHints(path, options_.replace, false, hints);
      std::string hint;
      for (std::string line; std::getline(hints, line);) {
        // Folds the indented hint lines into one, each after a single space. A blank line gives
        // npos, which is clamped to the line's size because append throws when the position lies
        // beyond the end.
        hint.append(1, ' ').append(line, std::min(line.find_first_not_of(' '), line.size()));
      }
      add("error", "archivo", fmt::format("{} no se puede preparar: {}{}", path, *problem, hint),
          3);
      return false;
    }
    const std::string& mode = report_.outputMode;
    if (mode == "reemplazar") {
      ok("archivo", fmt::format("{} existe; modo reemplazar (--replace): el archivo nuevo toma "
                                "su lugar al escribir la primera linea",
                                path));
    } else if (mode == "crear") {
      ok("archivo", fmt::format("{} no existe; modo crear (--replace)", path));
    } else {
      ok("archivo", fmt::format("{} existe ({}); modo conservar: las lineas nuevas se agregan "
                                "al final",
                                path, bytesText(info.st_size)));
    }
    return true;
  }

  // The output is never one of the database's own files.
  void checkNotTheDatabase(const suite::Engine& engine) {
    // Compares device and inode instead of names, so a link or another spelling of the path is
    // still recognised; the inode alone is unique only within one device. An output that does not
    // exist yet cannot be one of the files. The error is filed under "archivo", which puts it
    // first in status().
    struct stat output {};
    if (::stat(options_.output.c_str(), &output) != 0) return;
    for (const std::string& file : engine.files()) {
      struct stat held {};
      if (::stat(file.c_str(), &held) == 0 && held.st_dev == output.st_dev &&
          held.st_ino == output.st_ino) {
        add("error", "archivo",
            fmt::format("{} es el archivo de la base de datos {}: elija otro archivo",
                        options_.output, file),
            3);
      }
    }
  }

  // The employees the range selects, when everything before could be read.
  std::optional<std::int64_t> checkDatabase(const Loc& loc, const std::string& url) {
    // Only a failed connection is caught here; a DatabaseError from a later statement passes on to
    // run(). An empty result means that the employees could not be counted, which differs from a
    // count of zero.
    std::unique_ptr<suite::Engine> engine;
    const auto connecting = std::chrono::steady_clock::now();
    try {
      engine = suite::connect(url, suite::OpenMode::ReadOnly);
    } catch (const suite::DatabaseError& error) {
      report_.connectSeconds = RunReport::elapsedSince(connecting);
      report_.failedPart = stageName(error.stage());
      add("error", "base de datos", error.what(), 4);
      // There is no engine to ask after a failed connection, so the source of the credentials is
      // worked out from the URL.
      report_.credentials = suite::credentialSourceOf(url);
      ok("credenciales", report_.credentials);
      return std::nullopt;
    }
    report_.connectSeconds = RunReport::elapsedSince(connecting);
    report_.database = engine->describe();
    report_.credentials = engine->credentialSource();
    ok("base de datos", fmt::format("{} responde", engine->describe()));
    ok("credenciales", report_.credentials);
    // Has to come before the engine is moved into the suite below, after which this pointer is
    // empty.
    checkNotTheDatabase(*engine);

    const std::vector<std::string> faults = suite::schemaFaults(*engine);
    for (const std::string& fault : faults) {
      add("error", "tablas",
          fault + "; la generacion lee las quince tablas y cada una de sus columnas", 4);
    }
    // All the faults are listed before giving up, so they can be mended in one go; the queries
    // below would fail on an incomplete schema.
    if (!faults.empty()) return std::nullopt;
    std::size_t columns = 0;
    for (const suite::TableDef& def : suite::allTables()) columns += def.columns.size();
    ok("tablas", fmt::format("estan las {} tablas y las {} columnas que lee la generacion",
                             suite::kTableCount, columns));

    const auto running = std::chrono::steady_clock::now();
    suite::Suite suite(std::move(engine));
    suite.openAll();
    suite::AccessBase& vsy = suite.ACCESS().VSY;
    // Both calls return 0 on success: the first branch is a query that failed, the second a table
    // without a row. Neither ends the method, so the codes and employees are checked as well.
    if (vsy.SetQuery("SELECT * FROM VSY") != 0) {
      add("error", "VSY", vsy.FailureMessage(), 4);
    } else if (vsy.NextRow() != 0) {
      add("error", "VSY",
          fmt::format("{}: la generacion no escribiria nada; el registro se crea en la nomina",
                      texts::NoSystemVariables),
          4);
    } else {
      ok("VSY", "hay registro de variables del sistema");
    }

    warningKind_ = "codigo_inexistente";
    for (const CodeCheck& check : checkCodes(suite, loc)) {
      const std::string where = fmt::format("'{}' {} en la tabla {}", check.code,
                                            check.found ? "existe" : "no existe", check.table);
      if (check.found) {
        ok(check.option, where);
      } else {
        // Status 1, as the run goes on without the code; it also adds one to the
        // "codigo_inexistente" count.
        add("aviso", check.option,
            where + ": la generacion sigue, con esas columnas en blanco o en cero", 1);
      }
    }

    const std::int64_t employees = countSelectedEmployees(loc, suite);
    report_.employeesSelected = employees;
    warningKind_ = "sin_empleados";
    // Nobody selected is a warning and the zero is still returned, so run() goes on to the space
    // check.
    if (employees == 0) {
      add("aviso", "empleados", whyNobody(loc) + " (la generacion terminaria con estado 1)", 1);
    } else {
      ok("empleados", fmt::format("el rango de '{}' a '{}' selecciona {} empleados activos",
                                  text::trimRight(loc.RELSININI.text()),
                                  text::trimRight(loc.RELSINFNL.text()), employees));
    }
    suite.closeAll();
    report_.runSeconds = RunReport::elapsedSince(running);
    return employees;
  }

  // The space the file needs: the folder's disk for a new file, and the process's file-size
  // limit (ulimit -f) for the whole file.
  void checkSpace(std::int64_t employees) {
    const std::string& path = options_.output;
    struct stat info {};
    // stat follows a link to its target. What is neither a regular file nor a link takes no disk
    // space and ends the check; a path that does not exist fails both calls and goes on as a new
    // file.
    const bool regular = ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    if (!regular && ::lstat(path.c_str(), &info) == 0 && !S_ISLNK(info.st_mode)) {
      ok("espacio", "la salida no es un archivo comun (un dispositivo o una tuberia)");
      return;
    }
    // One line per employee plus one for the headers: 100 employees with headers make 101 lines.
    // The present size is added only when appending, so "whole" is the final length and "added"
    // the part still to be written.
    const std::int64_t added = (employees + (options_.headers ? 1 : 0)) * kLineBytes;
    const std::int64_t before = !options_.replace && regular ? info.st_size : 0;
    const std::int64_t whole = before + added;
    struct statvfs disk {};
    const std::string folder = folderOf(path);
    if (::statvfs(folder.c_str(), &disk) != 0) {
      add("aviso", "espacio",
          fmt::format("no se puede saber el espacio libre en {}: {}", folder,
                      suite::systemReason(errno)),
          1);
      return;
    }
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize; both are
    // widened first so that the product is computed in 64 bits.
    const std::int64_t free =
        static_cast<std::int64_t>(disk.f_bavail) * static_cast<std::int64_t>(disk.f_frsize);
    rlimit limit{};
    // An unlimited value must be excluded here: cast to a signed 64-bit number it would become -1
    // and look smaller than any file.
    const bool limited = ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
    // The disk has to hold only the new bytes, while the process limit applies to the file's full
    // length, hence "added" here and "whole" below.
    if (free < added) {
      add("error", "espacio",
          fmt::format("el archivo necesita unos {} y en {} quedan {} libres: libere espacio o "
                      "escriba en otra carpeta",
                      bytesText(added), folder, bytesText(free)),
          3);
    } else if (limited && static_cast<std::int64_t>(limit.rlim_cur) < whole) {
      add("error", "espacio",
          fmt::format("el archivo tendria unos {} y el limite de tamano de archivo del proceso "
                      "(ulimit -f) es {}: suba el limite",
                      bytesText(whole), bytesText(static_cast<std::int64_t>(limit.rlim_cur))),
          3);
    } else {
      ok("espacio", fmt::format("el archivo necesita unos {}; en {} quedan {} libres",
                                bytesText(added), folder, bytesText(free)));
    }
  }

  // --analysis: the workbook and the chart beside the file need the charts' library, and the
  // previous period's file must be readable; without them the run would end with its status
  // for a good file whose analysis failed.
  void checkAnalysis() {
    const std::vector<std::string> paths = analysisPaths(options_.output);
    std::ostringstream why;
    if (chartLibrary(why) == nullptr) {
      std::string text = why.str();
      // "dorka curve: no se puede dibujar el grafico: REASON" -> REASON
      const std::size_t reason = text.find("grafico: ");
      // The marker is 9 characters long. When it is not found, nothing is erased and the message
      // is shown in full.
      text.erase(0, reason == std::string::npos ? 0 : reason + 9);
      if (!text.empty() && text.back() == '\n') text.pop_back();
      add("error", "analisis",
          fmt::format("el grafico {} no se podria dibujar: {}", paths.back(), text),
          exit_status::AnalysisFailed);
    } else {
      ok("analisis", fmt::format("se escribirian {} y {}", paths.front(), paths.back()));
    }
    // Looked at even when the library is missing, so one check can report both faults.
    if (!options_.previous.empty()) {
      if (::access(options_.previous.c_str(), R_OK) != 0) {
        add("error", "analisis",
            fmt::format("el archivo del periodo anterior {} no se puede leer: {}",
                        options_.previous, suite::systemReason(errno)),
            exit_status::AnalysisFailed);
      } else {
        ok("analisis", fmt::format("el periodo anterior {} se puede leer", options_.previous));
      }
    }
  }

  const GenerateOptions& options_;
  std::ostream& out_;
  RunReport& report_;
  // Key under which add() counts warnings in the report; it is set before each group of checks
  // that may warn.
  std::string warningKind_ = "otro";
};

}  // namespace

// Faults in the options or a missing database go to err and into the report's message, and return
// before any check is made, without a "resultado" line.
int runCheck(const GenerateOptions& options, std::ostream& out, std::ostream& err,
             RunReport& report) {
  report.command = "check";
  LocOrError parsed = toLoc(options);
  if (!parsed.loc) {
    err << "dorka check: " << parsed.error << "\n";
    report.message = parsed.error;
    return exit_status::Usage;
  }
  const std::string url = databaseUrl(options);
  if (url.empty()) {
    err << "dorka check: " << kNoDatabase << "\n";
    report.message = kNoDatabase;
    return exit_status::Usage;
  }
  const int status = Checker(options, out, report).run(*parsed.loc, url);
  switch (status) {
    case 0:
      report.message = "la generacion con estas opciones terminaria bien";
      break;
    case 1:
      report.message = "la generacion terminaria, con los avisos de arriba";
      break;
    default:
      // Stands only for statuses of 128 and above. Otherwise the first error listed replaces it;
      // the checks run in such an order that this error carries the status returned.
      report.message = "revision interrumpida";
      for (const CheckedItem& item : report.checks) {
        if (status < 128 && item.level == "error") {
          report.message = fmt::format("la generacion fallaria con estado {}: {}: {}", status,
                                       item.item, item.text);
          break;
        }
      }
  }
  out << "resultado: " << report.message << "\n";
  return status;
}

}  // namespace dorka::app
