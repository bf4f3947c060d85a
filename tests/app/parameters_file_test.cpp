// Parameters files as an admin writes them and as --print-params writes them: good and bad
// files with their statuses and messages, the command line over the file, and the round trip
// from options to a file and back to the same bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "generate/parameters_file.h"
#include "suite/demo_database.h"
#include "suite/engine.h"
#include "tests/support/process.h"

namespace dorka::testing {
namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class ParametersFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new Scratch;
    auto engine =
        suite::connect("sqlite:" + (*scratch_ / "demo.db").string(), suite::OpenMode::ReadWrite);
    suite::buildDemoDatabase(*engine, {.employees = 60, .seed = 11});
  }
  static void TearDownTestSuite() {
    delete scratch_;
    scratch_ = nullptr;
  }
  static std::string db() { return "sqlite:" + (*scratch_ / "demo.db").string(); }
  static fs::path at(const std::string& name) { return *scratch_ / name; }
  // The demo company's parameters as options, into `output`.
  static std::vector<std::string> demoOptions(const fs::path& output) {
    return {"--database",  db(),        "--output",  output.string(), "--from",
            "01",          "--to",      "06",        "--level-table", "01",
            "--level-var", "NIVEL",     "--hay-var", "HAY",           "--leasing",
            "LEAS:0001",   "--vehicle", "SVEH:0030", "--replace",     "--headers",
            "--quiet"};
  }
  static Finished generate(std::vector<std::string> args) {
    args.insert(args.begin(), "generate");
    return runDorka(args, {.unsetEnvironment = {"DORKA_DATABASE"}});
  }

  static Scratch* scratch_;
};
Scratch* ParametersFiles::scratch_ = nullptr;

TEST_F(ParametersFiles, GoodAndBadFilesGiveTheirStatusAndNameTheLine) {
  const std::string output = at("tabla.txt").string();
  // Five lines: the next is line 6.
  const std::string common =
      "database = " + db() + "\noutput = " + output + "\nreplace = si\nfrom = 01\nto = 06\n";
  const std::string sixtyOne(61, 'x');
  const struct {
    const char* what;
    std::optional<std::string> text;  // none: the file is not there
    std::vector<std::string> more;    // options besides --params
    int status;
    std::vector<std::string> says;  // on standard error (or output for status 0)
  } cases[] = {
      {"comments of both kinds, an inline one, blank lines and spaces",
       "# the month's run\n; another comment\n\n" + common +
           "cutoff = 31.12.2026 ; fin de mes\n  level-table = 01\nlevel-var=NIVEL\n"
           "  ; indented comment\nleasing = LEAS:0001\n",
       {},
       0,
       {"Genero Archivo Correctamente"}},
      {"the date as an ISO date", common + "cutoff = 2026-12-31\n", {}, 0, {"lineas escritas"}},
      {"a date with a two-digit year, which a script should not guess",
       common + "cutoff = 31.12.26\n",
       {},
       2,
       {"linea 6", "cutoff '31.12.26'", "AAAA-MM-DD"}},
      {"an unknown key",
       common + "cutoff = 31.12.2026\noutptu = x.txt\n",
       {},
       2,
       {"linea 7", "'outptu' no existe", "output"}},
      {"a bad date",
       common + "cutoff = 31.13.2026\n",
       {},
       2,
       {"linea 6", "cutoff '31.13.2026'", "no es una fecha", "DD.MM.AAAA"}},
      {"a code too long for its field",
       common + "cutoff = 31.12.2026\nlevel-table = 012\n",
       {},
       2,
       {"linea 7", "level-table '012'", "admite 2"}},
      {"a path too long for the field",
       "cutoff = 31.12.2026\noutput = " + sixtyOne + "\n",
       {},
       2,
       {"linea 2", "61 caracteres", "admite 60"}},
      {"a pair without its colon",
       common + "cutoff = 31.12.2026\nleasing = LEAS\n",
       {},
       2,
       {"linea 7", "leasing 'LEAS'", "ASOCIACION:CONCEPTO"}},
      {"a first number beyond 16 bits",
       common + "cutoff = 31.12.2026\nfirst = 70000\n",
       {},
       2,
       {"linea 7", "0 a 65535"}},
      {"yes or no",
       common + "cutoff = 31.12.2026\nheaders = quizas\n",
       {},
       2,
       {"linea 7", "si o no"}},
      {"a key twice",
       common + "cutoff = 31.12.2026\ncutoff = 30.11.2026\n",
       {},
       2,
       {"linea 7", "ya se dio en la linea 6"}},
      {"a line that is no key = value",
       common + "cutoff = 31.12.2026\nfrom 01\n",
       {},
       2,
       {"linea 7", "clave = valor"}},
      {"a section",
       "[dorka]\n" + common + "cutoff = 31.12.2026\n",
       {},
       2,
       {"linea 2", "seccion [dorka]"}},
      {"a line longer than inih reads",
       common + "workplace = " + std::string(300, 'w') + "\n",
       {},
       2,
       {"linea 6", "mas larga"}},
      {"every fault of a file at once",
       "outptu = a\ncutoff = 1.1\n",
       {},
       2,
       {"linea 1", "linea 2"}},
      {"a missing file", std::nullopt, {}, 2, {"no se puede abrir", "no existe"}},
      {"no output anywhere",
       "cutoff = 31.12.2026\ndatabase = " + db() + "\n",
       {},
       2,
       {"falta la opcion --output", "'output ='"}},
      {"the command line wins over the file",
       "database = " + db() + "\noutput = " + output +
           "\nreplace = si\ncutoff = 31.12.2026\nfrom = 98\nto = 98\n",
       {"--from", "01", "--to", "06"},
       0,
       {"Genero Archivo Correctamente"}},
      {"--no-replace wins over replace = si: the missing file is not created",
       "database = " + db() + "\noutput = " + at("no-creado.txt").string() +
           "\nreplace = si\ncutoff = 31.12.2026\n",
       {"--no-replace"},
       3,
       {"--replace lo crea"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = at("caso" + std::to_string(++n) + ".ini");
    if (c.text) writeBytes(file, *c.text);
    std::vector<std::string> args{"--params", file.string(), "--quiet"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    const Finished r = generate(args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    for (const std::string& words : c.says) {
      EXPECT_TRUE(contains(r.status == 0 ? r.out : r.err, words)) << r.out << r.err;
    }
    if (c.status == 2) {
      EXPECT_TRUE(r.out.empty()) << r.out;
      EXPECT_TRUE(contains(r.err, file.string())) << "the file is named: " << r.err;
    }
  }
  EXPECT_FALSE(fs::exists(at("no-creado.txt")));
}

TEST_F(ParametersFiles, PrintedParametersGiveTheSameBytesAsTheOptions) {
  const struct {
    const char* what;
    std::vector<std::string> more;
  } cases[] = {
      {"the demo's options", {"--cutoff", "2026-12-31"}},
      {"a workplace with blanks at its ends, which need quotes",
       {"--cutoff", "2026-12-31", "--workplace", "  Planta \"Norte\"  "}},
      {"a workplace starting with a quote, and accents",
       {"--cutoff", "2026-12-31", "--workplace", "\"Compañía\" sur"}},
      {"values longer than their fields, cut as the window holds them",
       {"--cutoff", "2026-12-31", "--field-payroll", "PCAMX:00100", "--workplace",
        std::string(45, 'w')}},
      {"another first number and the date as the window shows it",
       {"--first", "65535", "--cutoff", "30.11.2026"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ++n;
    const fs::path direct = at("directo" + std::to_string(n) + ".txt");
    const fs::path viaFile = at("via" + std::to_string(n) + ".txt");
    const fs::path params = at("vuelta" + std::to_string(n) + ".ini");

    std::vector<std::string> options = demoOptions(direct);
    options.insert(options.end(), c.more.begin(), c.more.end());
    ASSERT_EQ(generate(options).status, 0);

    std::vector<std::string> printing = demoOptions(viaFile);
    printing.insert(printing.end(), c.more.begin(), c.more.end());
    printing.push_back("--print-params");
    const Finished printed = generate(printing);
    ASSERT_EQ(printed.status, 0) << printed.err;
    EXPECT_FALSE(fs::exists(viaFile)) << "--print-params only prints";
    writeBytes(params, printed.out);

    const Finished r = generate({"--params", params.string(), "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err << printed.out;
    EXPECT_EQ(readBytes(viaFile), readBytes(direct)) << printed.out;
  }
}

// A run without a level table or variable writes its file, and says at once that the salary
// curve cannot place it.
TEST_F(ParametersFiles, ARunWithoutLevelsWarnsThatTheCurveCannotPlaceIt) {
  const struct {
    std::vector<std::string> more;
    const char* missing;
  } cases[] = {{{}, "sin --level-table ni --level-var"},
               {{"--level-table", "01"}, "sin --level-var"},
               {{"--level-var", "NIVEL"}, "sin --level-table"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.missing);
    std::vector<std::string> args{
        "--database", db(),         "--output",  at("sin-nivel.txt").string(),
        "--cutoff",   "2026-12-31", "--from",    "01",
        "--to",       "06",         "--replace", "--quiet"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    const Finished r = generate(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, std::string("aviso: ") + c.missing)) << r.err;
    EXPECT_TRUE(contains(r.err, "no se puede ubicar en la curva salarial")) << r.err;
  }
  const Finished full =
      generate({"--database", db(), "--output", at("con-nivel.txt").string(), "--cutoff",
                "2026-12-31", "--from", "01", "--to", "06", "--level-table", "01", "--level-var",
                "NIVEL", "--replace", "--quiet"});
  EXPECT_EQ(full.status, 0) << full.err;
  EXPECT_FALSE(contains(full.err, "curva salarial")) << full.err;
}

TEST_F(ParametersFiles, APasswordIsNeverPrinted) {
  const Finished r = generate({"--database", "postgresql://ana:s3cr3t@db.example/nomina",
                               "--output", "x.txt", "--cutoff", "31.12.2026", "--print-params"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(contains(r.out, "s3cr3t")) << r.out;
  EXPECT_TRUE(contains(r.out, "# database:")) << r.out;
  EXPECT_FALSE(contains(r.out, "\ndatabase =")) << r.out;
}

TEST_F(ParametersFiles, AValueThatCannotReadBackIsRefusedWhenPrinted) {
  const Finished r =
      generate({"--output", "x.txt", "--workplace", "sur ; norte", "--print-params"});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(contains(r.err, "comentario")) << r.err;
  EXPECT_TRUE(r.out.empty()) << r.out;
}

// The reader itself: what the window and the command line share.
TEST(ParametersText, ReadsQuotedValuesAndCountsLinesOfCrLfFiles) {
  const ParametersFile file =
      parseParameters("\xEF\xBB\xBFworkplace = \"  dos  \"\r\nfirst = 0\r\nanalysis-typo = si\r\n");
  ASSERT_EQ(file.errors.size(), 1u);
  EXPECT_EQ(file.errors[0].rfind("linea 3: ", 0), 0u) << file.errors[0];
  EXPECT_EQ(file.parameters.workplace, "  dos  ");
  EXPECT_EQ(file.parameters.first, 0);
  EXPECT_EQ(file.given, (std::set<std::string>{"workplace", "first"}));
}

}  // namespace
}  // namespace dorka::testing
