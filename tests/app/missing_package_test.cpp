// The command-line package installed alone: the program copied where no library of its own lies
// beside it (nor in the system's folders). What draws names the package to install, with an exit
// status of its own (7), and the rest runs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tests/app/fault_fixture.h"

namespace dorka::testing {
namespace {

namespace fs = std::filesystem;

TEST(MissingPackage, WhatDrawsNamesThePackageToInstall) {
  Scratch dir;
  fs::create_directories(dir / "bin");
  const fs::path alone = dir / "bin" / "dorka";
  fs::copy_file(dorkaExecutable(), alone);
  Company company = companyOf(5);  // every employee at a level of a band, for the curve
  for (int i = 0; i < 5; ++i) {
    company.variable(fmt::format("E{:06}", i), "NIVEL", "7");
    company.variable(fmt::format("E{:06}", i), "HAY", std::to_string(300 + 50 * i));
  }
  company.band("01", 7, 625000, 1937500);
  writeSqlite(dir / "suite.db", company);
  const fs::path file = dir / "curva.txt";
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), alone.string());
    Child child(args);
    return child.wait();
  };
  ASSERT_EQ(run(runArguments("sqlite:" + (dir / "suite.db").string(), file,
                             {"--replace", "--level-table", "01", "--level-var", "NIVEL",
                              "--hay-var", "HAY"}))
                .status,
            0);
  const struct {
    const char* what;
    std::vector<std::string> args;
    const char* package;
  } cases[] = {
      {"chart", {"curve", file.string(), "-o", (dir / "curva.svg").string()}, "libdorka-chart0"},
      {"pay-policy chart",
       {"curve", file.string(), "--policy", "-o", (dir / "politica.svg").string()},
       "libdorka-chart0"},
      {"window",
       {"dialog", "--database", "sqlite:" + (dir / "suite.db").string(), "--screenshot",
        (dir / "ventana.png").string()},
       "libdorka0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Finished r = run(c.args);
    EXPECT_EQ(r.status, 7) << r.err;
    EXPECT_NE(r.err.find(std::string("instale el paquete ") + c.package), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("no esta instalada"), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(dir / "curva.svg"));
  EXPECT_FALSE(fs::exists(dir / "politica.svg"));
  EXPECT_FALSE(fs::exists(dir / "ventana.png"));
  EXPECT_EQ(run({"curve", file.string(), "--summary"}).status, 0);

  // dorka check of a run whose parameters ask for the analysis: without the charts' package
  // its chart could not be drawn (the run's status for a good file without its analysis); the
  // previous period's file must be readable. With the package (the build's own program), ok.
  const fs::path params = dir / "curva.ini";
  writeBytes(params, fmt::format("database = sqlite:{}\noutput = {}\ncutoff = 2026-12-31\n"
                                 "from = 01\nto = 01\nreplace = si\nanalysis = si\n",
                                 (dir / "suite.db").string(), (dir / "otra.txt").string()));
  const Finished withoutCharts = run({"check", "--params", params.string()});
  EXPECT_EQ(withoutCharts.status, 6) << withoutCharts.out;
  EXPECT_NE(withoutCharts.out.find("error  analisis: el grafico"), std::string::npos)
      << withoutCharts.out;
  EXPECT_NE(withoutCharts.out.find("instale el paquete libdorka-chart0"), std::string::npos)
      << withoutCharts.out;
  Child built({dorkaExecutable().string(), "check", "--params", params.string()});
  const Finished withCharts = built.wait();
  EXPECT_EQ(withCharts.status, 0) << withCharts.out;
  EXPECT_NE(withCharts.out.find("ok     analisis"), std::string::npos) << withCharts.out;
  writeBytes(params, readBytes(params) + "previous = " + (dir / "no-such.txt").string() + "\n");
  Child previous({dorkaExecutable().string(), "check", "--params", params.string()});
  const Finished noPrevious = previous.wait();
  EXPECT_EQ(noPrevious.status, 6) << noPrevious.out;
  EXPECT_NE(noPrevious.out.find("periodo anterior"), std::string::npos) << noPrevious.out;
  EXPECT_FALSE(fs::exists(dir / "otra.txt"));
}

}  // namespace
}  // namespace dorka::testing
