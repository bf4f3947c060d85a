// The command line's main jobs run where Qt cannot be loaded: the program needs no Qt library,
// and under a library path where every Qt library is a broken file, generate, show, make-demo,
// demo, the summaries and the workbook still work, while what draws says it cannot load its
// library, with exit status 2.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace dorka::testing {
namespace {

namespace fs = std::filesystem;

// Checks the same independence from Qt twice, once in the executable's own headers and once by
// running it. The run-time half is compiled only when QT_LIBRARY_DIR is defined: BrokenQt fills a
// folder with fakes, and a table of commands runs with the loader pointed at it. The commands
// share one scratch folder and depend on their order: make-demo creates the database that generate
// reads, and generate writes the curve file that the later curve and show commands open.
TEST(WithoutQt, TheProgramNeedsNoQtLibrary) {
  Child readelf({"/usr/bin/readelf", "--dynamic", dorkaExecutable().string()});
  const Finished dynamic = readelf.wait();
  ASSERT_EQ(dynamic.status, 0) << dynamic.err;
  // A dynamic section with no entries would let the search for libQt pass without having looked at
  // anything.
  ASSERT_NE(dynamic.out.find("(NEEDED)"), std::string::npos) << dynamic.out;
  EXPECT_EQ(dynamic.out.find("libQt"), std::string::npos) << dynamic.out;
}

#ifdef QT_LIBRARY_DIR

// Every Qt library's name, holding a few bytes that are no library, first on the search path.
class BrokenQt {
 public:
  BrokenQt() {
    for (const fs::directory_entry& entry : fs::directory_iterator(QT_LIBRARY_DIR)) {
      const std::string name = entry.path().filename().string();
      // The suffix is searched for anywhere in the name, so that a versioned file such as
      // libQt6Core.so.6 gets its fake as well as libQt6Core.so.
      if (name.starts_with("libQt6") && name.find(".so") != std::string::npos) {
        writeBytes(folder_ / name, "no es una biblioteca\n");
        ++libraries_;
      }
    }
  }
  int libraries() const { return libraries_; }
  ChildOptions options() const { return {.environment = {{"LD_LIBRARY_PATH", folder_.path()}}}; }

 private:
  Scratch folder_;
  int libraries_ = 0;
};

TEST(WithoutQt, TheMainJobsRunAndWhatDrawsSaysItCannot) {
  const BrokenQt qt;
  // With too few fakes the loader could go on to a real Qt library, and the rows that expect
  // status 2 would fail for a reason unrelated to the program.
  ASSERT_GT(qt.libraries(), 3) << "no Qt libraries found in " << QT_LIBRARY_DIR;
  const Scratch dir;
  const std::string database = "sqlite:" + (dir / "demo.db").string();
  const std::string file = (dir / "curva.txt").string();
  const std::vector<std::string> generate{"generate",
                                          "--database",
                                          database,
                                          "--output",
                                          file,
                                          "--replace",
                                          "--cutoff",
                                          "2026-12-31",
                                          "--from",
                                          "00",
                                          "--to",
                                          "99",
                                          "--level-var",
                                          "NIVEL",
                                          "--hay-var",
                                          "HAY",
                                          "--level-table",
                                          "01"};

  // A null message leaves the standard error unchecked. The demo row alone pairs status 0 with a
  // message, because there the chart is an extra; a command asked only for a drawing ends with 2.
  const struct {
    const char* what;
    std::vector<std::string> args;
    int status;
    const char* message;  // in the standard error, when set
  } cases[] = {
      {"make-demo", {"make-demo", "--database", database, "--employees", "40"}, 0, nullptr},
      {"generate", generate, 0, nullptr},
      {"show", {"show", file}, 0, nullptr},
      {"summary", {"curve", file, "--summary"}, 0, nullptr},
      {"workbook", {"curve", file, "-o", (dir / "curva.xlsx").string()}, 0, nullptr},
      {"comparison", {"curve", file, "--compare", file, "--summary", "--csv"}, 0, nullptr},
      {"demo, its chart left out",
       {"demo", "--database", (dir / "otra.db").string(), "--output", (dir / "demo.txt").string(),
        "--employees", "30"},
       0,
       "no se puede dibujar el grafico: no se carga la biblioteca de graficos libdorka-chart.so"},
      {"chart",
       {"curve", file, "-o", (dir / "curva.svg").string()},
       2,
       "no se puede dibujar el grafico: no se carga la biblioteca de graficos libdorka-chart.so"},
      {"comparison chart",
       {"curve", file, "--compare", file, "-o", (dir / "curva.png").string()},
       2,
       "o la de Qt 6 que usa (detalle: "},
      {"window's picture",
       {"dialog", "--database", database, "--screenshot", (dir / "ventana.png").string()},
       2,
       "dorka dialog: no se puede abrir la ventana: no se carga la biblioteca libdorka.so"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Finished run = runDorka(c.args, qt.options());
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.message != nullptr) {
      EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
      // Ties the failure to the fakes: the message checked above would read the same if the chart
      // library itself were absent.
      EXPECT_NE(run.err.find("libQt6"), std::string::npos) << "names the library: " << run.err;
    }
  }
  // A refused drawing must not leave even an empty file under the name it was asked for.
  for (const char* drawn : {"curva.svg", "curva.png", "ventana.png", "demo.svg"}) {
    EXPECT_FALSE(fs::exists(dir / drawn)) << drawn;
  }
  // file_size throws when the file is absent, so this covers its existence too.
  EXPECT_GT(fs::file_size(dir / "curva.xlsx"), 0u);

  // The same bytes as a run where Qt is there.
  const std::string withQt = (dir / "con_qt.txt").string();
  std::vector<std::string> again = generate;
  // Index 4 is the value after --output; an argument inserted before it in generate would make
  // this overwrite the wrong one.
  again[4] = withQt;
  ASSERT_EQ(runDorka(again).status, 0);
  EXPECT_EQ(readBytes(file), readBytes(withQt));
  // Two empty files would also compare equal.
  EXPECT_FALSE(readBytes(file).empty());
}

#endif  // QT_LIBRARY_DIR

}  // namespace
}  // namespace dorka::testing
