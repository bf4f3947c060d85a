// dorka generate --analysis: the workbook and the chart beside the file are what `dorka curve`
// writes from that file, a failed or empty run writes neither, and an analysis that cannot be
// written keeps the file with a status of its own.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "suite/demo_database.h"
#include "suite/engine.h"
#include "tests/support/process.h"

namespace dorka::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kAnalysisFailed = 6;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Both workbooks hold the same parts, but the time each was made.
bool sameWorkbook(const fs::path& a, const fs::path& b) {
  const std::string command = "/usr/bin/python3 " + std::string(DORKA_SOURCE_DIR) +
                              "/tests/app/read_workbook.py same " + a.string() + " " + b.string();
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) && WEXITSTATUS(raw) == 0;
}

class Analysis : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new Scratch;
    auto engine =
        suite::connect("sqlite:" + (*scratch_ / "demo.db").string(), suite::OpenMode::ReadWrite);
    suite::buildDemoDatabase(*engine, {.employees = 80, .seed = 5});
  }
  static void TearDownTestSuite() {
    delete scratch_;
    scratch_ = nullptr;
  }
  static fs::path at(const std::string& name) { return *scratch_ / name; }
  // The demo's month: its parameters and the cut-off date, into `output`.
  static std::string month(const fs::path& output, const std::string& cutoff) {
    return "database = sqlite:" + at("demo.db").string() + "\noutput = " + output.string() +
           "\ncutoff = " + cutoff +
           "\nfrom = 01\nto = 06\nlevel-table = 01\nlevel-var = NIVEL\nhay-var = HAY\n"
           "replace = si\nheaders = si\n";
  }
  static Finished generate(std::vector<std::string> args) {
    args.insert(args.begin(), {"generate", "--quiet"});
    return runDorka(args, {.unsetEnvironment = {"DORKA_DATABASE"}});
  }

  static Scratch* scratch_;
};
Scratch* Analysis::scratch_ = nullptr;

TEST_F(Analysis, TheWorkbookAndTheChartAreWhatDorkaCurveWritesFromTheFile) {
  // November, then December with November as the previous period (from the parameters file).
  const fs::path november = at("curva_nov.txt"), december = at("curva_dic.txt");
  writeBytes(at("nov.ini"), month(november, "30.11.2026"));
  Finished r = generate({"--params", at("nov.ini").string(), "--analysis"});
  ASSERT_EQ(r.status, 0) << r.err;
  writeBytes(at("dic.ini"), month(december, "31.12.2026") +
                                "analysis = si\nprevious = " + november.string() + "\n");
  r = generate({"--params", at("dic.ini").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "Genero Archivo Correctamente")) << r.out;
  EXPECT_TRUE(contains(r.out, at("curva_dic.xlsx").string())) << r.out;
  EXPECT_TRUE(contains(r.out, at("curva_dic.svg").string())) << r.out;

  const struct {
    const char* what;
    fs::path file;
    std::vector<std::string> compare;
  } periods[] = {{"alone", november, {}}, {"compared", december, {"--compare", november.string()}}};
  for (const auto& p : periods) {
    SCOPED_TRACE(p.what);
    fs::path book = p.file, chart = p.file;
    book.replace_extension(".xlsx");
    chart.replace_extension(".svg");
    ASSERT_TRUE(fs::exists(book));
    ASSERT_TRUE(fs::exists(chart));
    for (const fs::path& reference : {at("ref.xlsx"), at("ref.svg")}) {
      std::vector<std::string> curve{"curve", p.file.string(), "-o", reference.string()};
      curve.insert(curve.end(), p.compare.begin(), p.compare.end());
      const Finished c = runDorka(curve);
      ASSERT_EQ(c.status, 0) << c.err;
    }
    EXPECT_TRUE(sameWorkbook(book, at("ref.xlsx")));
    EXPECT_EQ(readBytes(chart), readBytes(at("ref.svg")));
  }
  // The comparison is in December's, not in November's.
  EXPECT_TRUE(contains(r.out, "Comparacion")) << r.out;
}

TEST_F(Analysis, AFailedOrEmptyRunWritesNoAnalysis) {
  const struct {
    const char* what;
    std::string name;
    std::vector<std::string> more;
    int status;
  } cases[] = {
      {"nobody selected", "nadie", {"--from", "98", "--to", "98"}, 1},
      {"the file cannot be made", "sin-carpeta", {}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = c.status == 3 ? at("no-such-folder") : *scratch_ / ".";
    const fs::path file = folder / (c.name + ".txt");
    writeBytes(at(c.name + ".ini"), month(file, "31.12.2026") + "analysis = si\n");
    std::vector<std::string> args{"--params", at(c.name + ".ini").string()};
    args.insert(args.end(), c.more.begin(), c.more.end());
    const Finished r = generate(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_FALSE(fs::exists(folder / (c.name + ".xlsx")));
    EXPECT_FALSE(fs::exists(folder / (c.name + ".svg")));
  }
}

TEST_F(Analysis, AnAnalysisThatCannotBeWrittenKeepsTheFileWithStatus6) {
  const fs::path file = at("bloqueado.txt");
  // A folder where the workbook would go: it cannot take its place.
  fs::create_directories(at("bloqueado.xlsx"));
  writeBytes(at("bloqueado.ini"), month(file, "31.12.2026"));
  const Finished r = generate({"--params", at("bloqueado.ini").string(), "--analysis", "--report",
                               at("bloqueado.json").string()});
  EXPECT_EQ(r.status, kAnalysisFailed) << r.out << r.err;
  // A monitor reads the same status in the report, which the schema still holds.
  const auto report = nlohmann::json::parse(readBytes(at("bloqueado.json")), nullptr, false);
  EXPECT_EQ(report.value("exit_code", -1), kAnalysisFailed) << report.dump();
  EXPECT_EQ(report.value("status", ""), "analisis") << report.dump();
  const std::string validate = "python3 " + std::string(DORKA_SOURCE_DIR) +
                               "/tests/app/validate_report.py " + std::string(DORKA_SOURCE_DIR) +
                               "/docs/report.schema.json " + at("bloqueado.json").string();
  const int valid = std::system(validate.c_str());
  EXPECT_TRUE(WIFEXITED(valid) && WEXITSTATUS(valid) == 0) << validate;
  EXPECT_TRUE(contains(r.out, "Genero Archivo Correctamente")) << r.out;
  EXPECT_TRUE(contains(r.err, "bloqueado.xlsx")) << r.err;
  EXPECT_TRUE(contains(r.err, "se genero bien")) << r.err;

  // The file is whole and the same as a run without the analysis writes.
  const fs::path plain = at("sin-analisis.txt");
  writeBytes(at("sin-analisis.ini"), month(plain, "31.12.2026"));
  ASSERT_EQ(generate({"--params", at("sin-analisis.ini").string()}).status, 0);
  EXPECT_EQ(readBytes(file), readBytes(plain));
  EXPECT_TRUE(fs::is_directory(at("bloqueado.xlsx")));
  EXPECT_TRUE(fs::exists(at("bloqueado.svg"))) << "the chart is written all the same";
  EXPECT_FALSE(fs::exists(at("sin-analisis.xlsx")));
}

}  // namespace
}  // namespace dorka::testing
