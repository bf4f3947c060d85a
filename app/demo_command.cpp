/*
 * Adds two subcommands that build a fictitious company's database. One keeps a SQLite file between
 * runs: it builds or reuses that file, runs the curve generation on it with fixed parameters, then
 * writes a salary survey beside it and, in builds with Qt, a chart and a summary. The other fills
 * the database its caller names and stops there. Both parse into an options struct shared with the
 * command's callback, which turns the outcome into the exit status the caller owns.
 */
#include <unistd.h>

#include <fmt/format.h>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>

#include "app/cli.h"
#include "app/curve.h"
#include "app/generation.h"
#include "app/option_table.h"
#include "generate/safe_output.h"
#include "suite/demo_database.h"
#include "suite/suite.h"

namespace dorka::app {

namespace {

struct DemoCommandOptions {
  std::string database = "dorka-demo.db";
  std::string output = "curva_salarial.txt";
  std::int64_t employees = suite::DemoOptions{}.employees;
  std::uint64_t seed = suite::DemoOptions{}.seed;
  bool rebuild = false;
  // Needed because the value of `employees` alone can't tell a typed number from the default.
  bool employeesGiven = false;  // --employees was typed
};

// The employees of the suite database at `path`; empty when it is none.
std::optional<std::int64_t> suiteEmployees(const std::string& path) {
  // A DatabaseError from the open, the query or the read means "not a suite database"; other
  // exceptions go on to the caller. An EMP table with no rows gives 0, not an empty result, so
  // such a database still counts as existing.
  try {
    auto suite = suite::Suite::open("sqlite:" + path, suite::OpenMode::ReadOnly);
    suite::Statement& count = suite->prepared("SELECT count(*) FROM EMP");
    count.execute();
    const std::int64_t employees = count.next() ? static_cast<std::int64_t>(count.real(0)) : 0;
    // Steps past the single row to the statement's end, so the query isn't left half read.
    while (count.next()) {
    }
    return employees;
  } catch (const suite::DatabaseError&) {
    return std::nullopt;
  }
}

// Builds into a new file beside the database, which takes its place only once it is whole: an
// interrupted build never leaves a half database that a later demo would take for a whole one.
void buildDatabase(const DemoCommandOptions& o) {
  SafeOutput output(o.database);
  // Checked before the temporary path is used. Both throws in this function end up in runDemo's
  // catch, as a Database status.
  if (!output.ok()) throw std::runtime_error(output.error());
  for (const std::string& removed : output.removedLeftovers()) {
    std::cerr << "dorka demo: aviso: " << leftoverRemovedNote(removed) << "\n";
  }
  {
    // The block closes the connection before the commit below moves the file into place. An
    // exception from the build leaves the function before that commit.
    auto engine = suite::connect("sqlite:" + output.temporaryPath(), suite::OpenMode::ReadWrite);
    const suite::DemoSummary summary =
        suite::buildDemoDatabase(*engine, {.employees = o.employees, .seed = o.seed});
    std::cout << fmt::format(
        "Base de datos de demostracion creada en {}: {} empleados ({} activos), {} filas de "
        "historia "
        "salarial, {} valores de asociacion, {} variables de empleado, {} bandas salariales\n",
        std::filesystem::absolute(o.database).string(), summary.employees, summary.activeEmployees,
        summary.salaryHistoryRows, summary.associationRows, summary.variableRows, summary.bandRows);
  }
  if (!output.commit()) throw std::runtime_error(output.error());
}

// The demo's salary survey, beside its database.
constexpr const char* kSurveyName = "encuesta.csv";

int writeSurvey(const std::string& path) {
  SafeOutput output(path);
  // The chain stops at the first step that fails, so the message below carries that step's error.
  if (!output.ok() || !output.write(suite::demoSurveyCsv()) || !output.commit()) {
    std::cerr << "dorka demo: no se puede escribir la encuesta " << path << ": " << output.error()
              << "\n";
    return exit_status::File;
  }
  return exit_status::Generated;
}

int runDemo(const DemoCommandOptions& o) {
  try {
    // A missing file is told apart first, without opening it. A file that can't be read as a suite
    // database gives the same empty result, and so is built over.
    const std::optional<std::int64_t> existing =
        std::filesystem::exists(o.database) ? suiteEmployees(o.database) : std::nullopt;
    if (o.rebuild || !existing) {
      // With 500 employees in the file, a plain run or `--employees 500` reuses it, while
      // `--employees 800` builds it again. Reading `*existing` is valid from here on because the
      // first branch took the empty case.
      buildDatabase(o);
    } else if (o.employeesGiven && *existing != o.employees) {
      std::cout << fmt::format(
          "La base de datos de demostracion {} tiene {} empleados y se pidieron {}: se crea de "
          "nuevo\n",
          std::filesystem::absolute(o.database).string(), *existing, o.employees);
      buildDatabase(o);
    } else {
      std::cout << fmt::format(
          "Base de datos de demostracion existente: {} ({} empleados; --rebuild la crea de "
          "nuevo)\n",
          std::filesystem::absolute(o.database).string(), *existing);
    }
  } catch (const std::exception& error) {
    std::cerr << "dorka demo: no se pudo crear la base de datos " << o.database << ": "
              << error.what() << "\n";
    return exit_status::Database;
  }

  // Apart from the two paths, these parameters are constants of the demo company, so they must
  // match the data its builder writes.
  GenerateOptions g;
  g.database = "sqlite:" + o.database;
  g.output = o.output;
  g.cutoff = suite::demo::Cutoff;
  g.from = suite::demo::RangeFrom;
  g.to = suite::demo::RangeTo;
  g.levelTable = suite::demo::LevelTable;
  g.levelVar = suite::demo::LevelVariable;
  g.hayVar = suite::demo::HayVariable;
  g.workplace = suite::demo::Workplace;
  g.replace = true;
  g.headers = true;
  g.warnMissingCodes = false;
  // Joins the two halves of a pair with a colon: "A" and "B" give "A:B". The message below names
  // pairs 0 to 4 by position, so reordering kAssociationPairs would put its labels on the wrong
  // values.
  auto pair = [](const char* const p[2]) { return fmt::format("{}:{}", p[0], p[1]); };
  for (std::size_t i = 0; i < kAssociationPairCount; ++i) {
    g.pairs[i] = pair(kAssociationPairs[i].demo);
  }

  std::cout << fmt::format(
      "Parametros: relacion sindical '{}' a '{}', corte {}, tabla de nivel '{}', variables '{}' "
      "y '{}', lugar '{}', leasing {}, prima de campo {} y {}, vehiculo {}, moto {}, con "
      "encabezados\n",
      g.from, g.to, g.cutoff, g.levelTable, g.levelVar, g.hayVar, g.workplace, g.pairs[0],
      g.pairs[1], g.pairs[2], g.pairs[3], g.pairs[4]);
  const int status = runGeneration(g, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
  // A failed generation ends the command here with its own status, before a survey or chart is
  // written.
  if (status != exit_status::Generated) return status;
  std::cout << "Archivo: " << std::filesystem::absolute(o.output).string() << "\n";
  // A bare "dorka-demo.db" has an empty parent, which gives "encuesta.csv" in the current folder;
  // "data/x.db" gives "data/encuesta.csv".
  const std::string survey =
      (std::filesystem::path(o.database).parent_path() / kSurveyName).string();
  if (const int written = writeSurvey(survey); written != exit_status::Generated) return written;
  std::cout << fmt::format(
      "Encuesta salarial del mercado: {}\nLinea de politica salarial: dorka curve {} --policy "
      "--market {} -o politica.svg\n",
      std::filesystem::absolute(survey).string(), o.output, survey);
#ifdef DORKA_HAS_QT
  // "curva_salarial.txt" becomes "curva_salarial.svg" in the same folder.
  const std::string chart = std::filesystem::path(o.output).replace_extension(".svg").string();
  // A chart that can't be drawn only leaves out its line: the summary still follows, and the
  // command keeps the generation's status.
  if (writeCurve({o.output}, chart, "Curva salarial - empresa de demostracion", std::cerr) ==
      curve_status::Done) {
    std::cout << "Grafica: " << std::filesystem::absolute(chart).string() << "\n\n";
  }
  printSummary({o.output}, false, std::cout, std::cerr);
#endif
  return status;
}

struct MakeDemoOptions {
  std::string database;
  std::int64_t employees = suite::DemoOptions{}.employees;
  std::uint64_t seed = suite::DemoOptions{}.seed;
};

// Unlike the demo command, writes straight into the named database, with no temporary file and no
// check for an existing company.
int makeDemo(const MakeDemoOptions& o) {
  try {
    auto engine = suite::connect(o.database, suite::OpenMode::ReadWrite);
    const suite::DemoSummary summary =
        suite::buildDemoDatabase(*engine, {.employees = o.employees, .seed = o.seed});
    std::cout << fmt::format("{}: {} empleados ({} activos)\n", engine->describe(),
                             summary.employees, summary.activeEmployees);
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "dorka make-demo: " << error.what() << "\n";
    return exit_status::Database;
  }
}

// The size and the seed of a demo company, options of both commands that make one.
template <class Options>
void addCompanyOptions(CLI::App& cmd, Options& options, const char* employeesHelp) {
  // Works for any struct with members named `employees` and `seed`, as the rows point to them by
  // name. The size must match the rows filled below.
  OptionTable<Options> table(2);
  table[0].names = "--employees";
  table[0].help = employeesHelp;
  table[0].fills = &Options::employees;
  table[0].showDefault = true;
  // Both ends are accepted; 0 or 10,000,001 is rejected while parsing, so the callback never runs
  // with it.
  table[0].check = CLI::Range(std::int64_t{1}, std::int64_t{10'000'000});
  table[1].names = "--seed";
  table[1].help = "Semilla de los datos";
  table[1].fills = &Options::seed;
  table[1].showDefault = true;
  addOptions(cmd, options, table);
}

}  // namespace

void addMakeDemoCommand(CLI::App& app, int& exitStatus) {
  using O = MakeDemoOptions;
  auto options = std::make_shared<O>();
  CLI::App* cmd = app.add_subcommand(
      "make-demo",
      "Crea la empresa de demostracion en una base de datos vacia (SQLite o PostgreSQL)");
  addOptions(*cmd, *options,
             OptionTable<O>{
                 {.names = "--database",
                  .help = "sqlite:RUTA, una ruta, o postgresql://...",
                  .fills = &O::database,
                  .required = true},
             });
  addCompanyOptions(*cmd, *options, "Empleados");
  // The lambda's copy of the pointer keeps the options alive after this function returns.
  // `exitStatus` is held by reference, so it must outlive the parse.
  cmd->callback([options, &exitStatus] { exitStatus = makeDemo(*options); });
}

void addDemoCommand(CLI::App& app, int& exitStatus) {
  using O = DemoCommandOptions;
  auto options = std::make_shared<O>();
  CLI::App* cmd = app.add_subcommand(
      "demo",
      "Crea (o reutiliza) una base de datos de demostracion en la carpeta actual y genera su "
      "archivo curva_salarial.txt");
  addOptions(*cmd, *options,
             OptionTable<O>{
                 {.names = "--database",
                  .help = "Archivo SQLite de la demostracion",
                  .fills = &O::database,
                  .showDefault = true},
                 {.names = "--output",
                  .help = "Archivo a generar",
                  .fills = &O::output,
                  .showDefault = true},
             });
  addCompanyOptions(*cmd, *options, "Empleados de la empresa de demostracion");
  addOptions(*cmd, *options,
             OptionTable<O>{
                 {.names = "--rebuild",
                  .help = "Crea la base de datos de nuevo aunque exista",
                  .fills = &O::rebuild},
             });
  cmd->callback([cmd, options, &exitStatus] {
    // The count is known only once the command line has been parsed, so it is read here and not
    // when the options are added.
    options->employeesGiven = cmd->count("--employees") > 0;
    exitStatus = runDemo(*options);
  });
}

}  // namespace dorka::app
