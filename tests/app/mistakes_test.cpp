// A newcomer's mistakes, made against the real executable: each gives its exit status and a
// Spanish message that names what was typed and what to do, with none of the libraries' English.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "suite/reasons.h"
#include "tests/app/fault_fixture.h"

namespace dorka::testing {
namespace {

namespace fs = std::filesystem;

// Texts of CLI11, the system and the engines that must never reach the user as they stand.
const char* const kEnglish[] = {
    "Usage",        "Options",           "Positionals",    "is required",
    "Could not",    "not expected",      "Run with",       "Print this",
    "No such file", "Permission denied", "QStandardPaths", "XDG_RUNTIME_DIR"};

// The search is exact and case-sensitive, and an empty part is found in any text: an empty entry
// would always pass in says and always fail in never.
bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// One row of a table of runs. Rows are braced lists filled by position, so the order of the fields
// matters; never comes last and has a default, so a row may leave it out.
struct Mistake {
  const char* what;
  std::vector<std::string> args;
  int status;
  std::vector<std::string> says;     // in standard output or error
  std::vector<std::string> never{};  // beside the English above
};

class Mistakes : public ::testing::Test {
 protected:
  // Runs before each test on a new fixture, so no test sees another's files; the rows within one
  // test do share the folder.
  void SetUp() override {
    writeSqlite(dir_ / "suite.db", companyOf(3));
    // One line of plain text serves twice: as a file SQLite must refuse, and as one that show must
    // refuse. Being a single line, it makes show's message count "primeras 1 lineas".
    writeBytes(dir_ / "text.db", "no soy una base de datos\n");
  }
  std::string db() const { return "sqlite:" + (dir_ / "suite.db").string(); }
  // Builds a generate command that is complete but for what a row adds at the end. It gives
  // neither --replace nor a range, so a row passing only --replace gets the blank range "de '' a
  // ''", and a row passing nothing needs the output file to exist already.
  std::vector<std::string> generate(const std::string& database, const std::string& output,
                                    std::vector<std::string> more) const {
    std::vector<std::string> args{"generate", "--database", database,     "--output",
                                  output,     "--cutoff",   "2026-12-31", "--quiet"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  // Runs the rows in order, each in a process of its own. The checks are EXPECT, so a failing row
  // is reported under its name and the later ones still run. DORKA_DATABASE is removed because a
  // value inherited from the shell would supply the database that some rows leave out.
  void expect(const std::vector<Mistake>& mistakes) const {
    for (const Mistake& m : mistakes) {
      SCOPED_TRACE(m.what);
      // No terminal, no runtime folder: the setting where Qt warns of its own set-up.
      const Finished r =
          runDorka(m.args, {.unsetEnvironment = {"DORKA_DATABASE", "XDG_RUNTIME_DIR"}});
      // Joining the two streams lets a row ignore which one carried the message; a test that cares
      // about the stream must look at r.out or r.err itself.
      const std::string told = r.out + r.err;
      EXPECT_EQ(r.status, m.status) << told;
      for (const std::string& words : m.says) EXPECT_TRUE(contains(told, words)) << told;
      for (const std::string& words : m.never) EXPECT_FALSE(contains(told, words)) << told;
      // Applies to successful rows too, so the help pages must be free of these words. SQLite's
      // "file is not a database" is not in the list, which lets it appear after "; detalle:".
      for (const char* english : kEnglish) EXPECT_FALSE(contains(told, english)) << told;
    }
  }
  Scratch dir_;
};

TEST_F(Mistakes, EachNamesWhatWasTypedAndWhatToDo) {
  const std::string out = (dir_ / "curva.txt").string();
  // The parent folder is absent, so --replace cannot help: the run ends with 3 with or without it,
  // and the message must not suggest it.
  const std::string noFolder = (dir_ / "no-such-folder" / "curva.txt").string();
  // No row passes this path together with --replace, so it stays absent for both rows that need it
  // so. The second also names a database that does not exist and still expects 3, not 4: the
  // output file is reported first.
  const std::string missing = (dir_ / "missing.txt").string();
  // Where a typed value holds a password, as in the mysql URL, the message must name the scheme
  // but not repeat the secret.
  expect({
      {"no subcommand", {}, 2, {"falta el subcomando", "generate", "show", "demo"}},
      {"an unknown subcommand", {"listar"}, 2, {"'listar'", "no existe", "generate, check, demo"}},
      {"a subcommand's beginning", {"gen"}, 2, {"'gen'", "quiso decir generate?"}},
      {"an unknown option at the top", {"--verbose"}, 2, {"'--verbose'", "no existe"}},
      {"a near miss of a required option",
       {"generate", "--cut-off", "2026-12-31"},
       2,
       {"'--cut-off'", "quiso decir --cutoff?", "dorka generate --help"}},
      {"a near miss of another option",
       generate(db(), out, {"--heders"}),
       2,
       {"'--heders'", "quiso decir --headers?"}},
      {"a required option left out",
       {"generate", "--cutoff", "2026-12-31"},
       2,
       {"falta la opcion --output"}},
      {"an option without its value", {"generate", "--output"}, 2, {"falta el valor de --output"}},
      {"a number that is none",
       generate(db(), out, {"--first", "abc"}),
       2,
       {"--first 'abc'", "no es un numero"}},
      {"a number out of range",
       {"demo", "--employees", "0"},
       2,
       {"--employees '0'", "rango de 1 a"}},
      {"an option that needs another",
       {"curve", "a.txt", "--title", "T"},
       2,
       {"--title solo se usa con --output"}},
      {"a value too many", {"show", "a.txt", "b.txt"}, 2, {"sobra el argumento 'b.txt'"}},
#ifdef DORKA_HAS_QT
      {"the version", {"--version"}, 0, {"dorka 0.", "SQLite 3.", "libpq ", ", Qt 6."}},
#endif
      {"the help",
       {"--help"},
       0,
       {"Uso: dorka", "Opciones:", "Subcomandos:", "Muestra esta ayuda"}},
      {"generate's help lists every exit status",
       {"generate", "--help"},
       0,
       {"Uso: dorka generate", "obligatorio, aqui o en el archivo de --params", "0 lineas",
        "1 ningun", "2 uso", "3 el archivo", "4 la base", "130", "143"}},
      {"a reversed range",
       generate(db(), out, {"--replace", "--from", "08", "--to", "01"}),
       1,
       {"No Genero Archivo Correctamente", "de '08' a '01'", "invertido"}},
      {"a blank range", generate(db(), out, {"--replace"}), 1, {"de '' a ''", "en blanco"}},
      {"a missing output folder",
       generate(db(), noFolder, {}),
       3,
       {noFolder, suite::systemReason(ENOENT), "la carpeta", "no existe"},
       {"--replace"}},
      {"a missing output folder with --replace",
       generate(db(), noFolder, {"--replace"}),
       3,
       {noFolder, "la carpeta", "no existe"},
       {"--replace"}},
      {"a missing file", generate(db(), missing, {}), 3, {missing, "--replace lo crea"}},
      {"a missing file and a missing database",
       generate("sqlite:" + (dir_ / "none.db").string(), missing, {}),
       3,
       {missing, "--replace lo crea"}},
      {"an empty output path",
       generate(db(), "", {}),
       2,
       {"--output esta vacio", "escriba la ruta"}},
      {"a blank output path", generate(db(), "   ", {}), 2, {"--output esta vacio"}},
      {"an unknown database scheme",
       generate("mysql://ana:s3cr3t@x/nomina", out, {"--replace"}),
       4,
       {"'mysql'", "sqlite:RUTA", "postgresql://"},
       {"s3cr3t", "no existe el archivo"}},
      {"a file that is no database",
       generate("sqlite:" + (dir_ / "text.db").string(), out, {"--replace"}),
       4,
       {"no es una base de datos SQLite", "; detalle: file is not a database"}},
      {"no database",
       {"generate", "--output", out, "--cutoff", "2026-12-31"},
       2,
       {"falta la base de datos", "DORKA_DATABASE"}},
      {"the dialog without a database", {"dialog"}, 2, {"dorka dialog: falta la base de datos"}},
      {"show of a file that is no salary-curve file",
       {"show", dorkaExecutable().string()},
       2,
       {"no es un archivo de curva salarial"},
       {"linea 2"}},
      {"show of a text file",
       {"show", (dir_ / "text.db").string()},
       2,
       {"ninguna de sus primeras 1 lineas tiene la forma de un registro"}},
  });
}

TEST_F(Mistakes, TheDemoWarnsOfNothingAndRebuildsForAnotherSize) {
  // A plain path, without the "sqlite:" prefix that the fixture's db() adds; the local name hides
  // that method here.
  const std::string db = (dir_ / "demo.db").string(), out = (dir_ / "curva.txt").string();
  auto demo = [&](std::vector<std::string> more) {
    std::vector<std::string> args{"demo", "--database", db, "--output", out};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  // The order matters, as the three rows share one database: the first creates it with 20
  // employees, the second finds that size and keeps it, the third finds 20 where 30 are asked for
  // and rebuilds.
  expect({
      {"a first demo",
       demo({"--employees", "20"}),
       0,
       {"20 empleados", "Genero Archivo Correctamente"}},
      {"the same size again", demo({"--employees", "20"}), 0, {"existente", "--rebuild"}},
      {"another size",
       demo({"--employees", "30"}),
       0,
       {"tiene 20 empleados y se pidieron 30", "30 empleados ("}},
  });
  // The rows above leave 30 employees, so asking for 20 and then 30 changes the size both times,
  // and each run here goes through the rebuild.
  for (int employees : {20, 30}) {
    SCOPED_TRACE(employees);
    // Run directly, not through expect, because standard error has to be seen apart from standard
    // output.
    const Finished r = runDorka(demo({"--employees", std::to_string(employees)}),
                                {.unsetEnvironment = {"XDG_RUNTIME_DIR"}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "") << "demo warns of what it chose itself";
  }
}

// One salary-curve file named twice (by its name again, a link to it, another path to it)
// would count each of its employees twice: refused, naming both, with nothing written.
TEST_F(Mistakes, ACurveOfOneFileNamedTwiceIsRefused) {
  Company company = companyOf(4);  // every employee at a level of a band, for the curve
  // The employees are E000000 to E000003. Their NIVEL of 7 has to match the level of the band in
  // table 01 below, the table and variable that the generate run is told to use.
  for (int i = 0; i < 4; ++i) company.variable(fmt::format("E{:06}", i), "NIVEL", "7");
  company.band("01", 7, 625000, 1937500);
  writeSqlite(dir_ / "curva.db", company);
  const fs::path file = dir_ / "curva.txt";
  // An ASSERT, since the hard link and the copy made below throw if this file was not written.
  ASSERT_EQ(runDorka(runArguments("sqlite:" + (dir_ / "curva.db").string(), file,
                                  {"--replace", "--level-table", "01", "--level-var", "NIVEL"}))
                .status,
            0);
  fs::create_symlink(file, dir_ / "enlace.txt");
  // A hard link has a path of its own that resolves to nothing else, so comparing resolved paths
  // would miss it; only the identity of the file on disk shows the match.
  fs::create_hard_link(file, dir_ / "otro-nombre.txt");
  // The folder must exist for "sub/../curva.txt" to be resolved by the system.
  fs::create_directory(dir_ / "sub");
  const std::string same = file.string();
  const std::string names[] = {same, (dir_ / "enlace.txt").string(),
                               (dir_ / "otro-nombre.txt").string(),
                               (dir_ / "sub" / ".." / "curva.txt").string()};
  const fs::path workbook = dir_ / "libro.xlsx";
  for (const std::string& again : names) {
    // Each name is tried with both kinds of result, text on standard output and a workbook, which
    // makes eight refused runs.
    for (const std::vector<std::string>& what :
         {std::vector<std::string>{"--summary"},
          std::vector<std::string>{"-o", workbook.string()}}) {
      SCOPED_TRACE(again + " " + what.front());
      std::vector<std::string> args{"curve", same, again};
      args.insert(args.end(), what.begin(), what.end());
      const Finished r = runDorka(args);
      EXPECT_EQ(r.status, 2) << r.err;
      EXPECT_TRUE(r.out.empty()) << r.out;
      // The whole of standard error is compared, so no other warning may come with it. The
      // repeated name comes first and both stand as typed: ".../sub/../curva.txt" is not
      // shortened.
      EXPECT_EQ(r.err, fmt::format("dorka curve: {} es el mismo archivo que {}: cada empleado se "
                                   "contaria dos veces; nombre cada archivo una sola vez\n",
                                   again, same));
      EXPECT_FALSE(fs::exists(workbook));
    }
  }
  // A copy is another file (another period, another company of the suite): both count.
  fs::copy_file(file, dir_ / "copia.txt");
  // The copy has the same bytes and the same employees, so accepting it shows that files are told
  // apart by identity and not by content.
  const Finished both = runDorka({"curve", same, (dir_ / "copia.txt").string(), "--summary"});
  EXPECT_EQ(both.status, 0) << both.err;
  EXPECT_FALSE(both.out.empty());
}

}  // namespace
}  // namespace dorka::testing
