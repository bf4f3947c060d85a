// dorka curve --policy: the pay-policy line through HAY points and salaries, checked against
// hand-worked answers and against numpy's least squares on the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#ifdef DORKA_HAS_QT
#include <QtCharts/QAreaSeries>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>

#include "curve/chart.h"
#include "curve/policy_chart.h"
#endif
#include "curve/policy.h"
#include "curve/policy_market.h"
#include "tests/app/curve_command_run.h"
#include "tests/app/salary_fixture.h"
#include "tests/app/spreadsheet_tools.h"
#include "tests/support/process.h"

namespace dorka::app {
namespace {

using test::employeeRecord;
using test::fileLine;
using test::headerLine;
using test::offsetOf;
using test::runCurveCommand;
using test::ScratchDir;

// The fields stay raw text, so a test can store values that are no usable number, such as "abc", a
// negative or a decimal comma. The tests give points, salary and optionally level in that order,
// so a new field belongs at the end.
struct Employee {
  std::string points;  // TXN:GAI
  std::string salary;  // TXN:SLRMESACT, thousands
  std::string level = "5";
};

// `edit`, when given, changes each record (by its place among the employees) before it is
// written.
std::string policyFile(const std::vector<Employee>& employees, int firstSequence = 1,
                       const std::function<void(std::size_t, Txn&)>& edit = {}) {
  std::string bytes = headerLine();
  int sequence = firstSequence;
  for (const Employee& e : employees) {
    Txn record = employeeRecord(sequence, "Empleado " + std::to_string(sequence),
                                {e.level, e.salary, "100", "10000", " 50.00"});
    record.GAI.store(e.points);
    // The edit gets the place from zero, whatever sequence the file starts at, and runs after the
    // points are stored, so it may overwrite any field, GAI included.
    if (edit) edit(static_cast<std::size_t>(sequence - firstSequence), record);
    bytes += fileLine(record);
    ++sequence;
  }
  return bytes;
}

// Returns one of several tables printed one after another, counted from zero and parted by blank
// lines; the header stays as row 0. A table that is not there gives an empty result. The text is
// split into lines before quotes are looked at, so a quoted field must not contain a line break.
std::vector<std::vector<std::string>> csvTable(const std::string& text, std::size_t table) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  std::size_t at = 0;
  for (std::string line; std::getline(in, line);) {
    // getline leaves the carriage return of a CRLF ending in the line. With it a separating line
    // would not look empty, so the tables would run together, and the last field of each row would
    // carry the extra character.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
      // Each blank line counts, so two in a row would enclose an empty table and shift the index
      // of those after it.
      ++at;
      continue;
    }
    if (at != table) continue;
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    // A quote only switches the state and is not kept, so a comma between quotes belongs to the
    // field: "1000,0",100 gives the two fields 1000,0 and 100.
    for (char c : line) {
      if (c == '"') {
        quoted = !quoted;
      } else if (c == ',' && !quoted) {
        fields.push_back(field);
        field.clear();
      } else {
        field += c;
      }
    }
    // No comma follows the last field, so it is added here; a line that ends in a comma gets an
    // empty last field and keeps its number of columns.
    fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
}

// The fit's row, the levels and the employees of `--policy --summary --csv`.
struct PolicyCsv {
  std::map<std::string, std::string> line;  // the chosen model's row, by column name
  // Both keep their header as row 0, so data starts at index 1 and a size is the number of rows
  // plus one.
  std::vector<std::vector<std::string>> levels, employees;
};

// Pass market as true when the run had --market: the market's lines and the survey points are then
// printed as tables 2 and 3, which pushes the employees from table 2 to table 4. Output of
// --compare has further tables before the employees, so the test of two periods reads its tables
// with csvTable directly.
PolicyCsv policyCsv(const test::CommandRun& run, bool market = false) {
  PolicyCsv csv;
  const auto head = csvTable(run.out, 0);
  for (std::size_t r = 1; r < head.size(); ++r) {
    // The first table has a row for each model tried, and the second column says "si" on the
    // chosen one. If no row says so, the map stays empty and a later at() throws, which fails the
    // test.
    if (head[r][1] != "si") continue;
    for (std::size_t c = 0; c < head[0].size(); ++c) csv.line[head[0][c]] = head[r][c];
  }
  csv.levels = csvTable(run.out, 1);
  csv.employees = csvTable(run.out, market ? 4 : 2);
  return csv;
}

// The allowance scales with the wanted value: for 2000 it is 0.000002. For a wanted value of 0 it
// shrinks to nothing, so a figure that should be zero, like the intercept of y = 10x, is checked
// with EXPECT_NEAR instead.
void expectRelative(double got, double want, const std::string& what) {
  EXPECT_LE(std::fabs(got - want), 1e-9 * std::fabs(want)) << what << ": " << got << " vs " << want;
}

// numpy's figures for the file: per model its line, per employee (by line number) its value
// of the line and percent of it.
struct Independent {
  std::map<std::string, std::vector<double>> line;  // model -> a, b, r2, r2 of the fit
  // The inner key is the line number as text, in the same form as the command's CSV prints it, so
  // the two can be matched without converting.
  std::map<std::string, std::map<std::string, std::pair<double, double>>> employees;
  std::vector<double> quartiles;             // of the points
  std::map<int, std::vector<double>> bands;  // band from 1 -> employees, mean points, salary
};

Independent numpyFigures(const std::string& file) {
  Independent figures;
  // The script gets the offsets of the two fields within a record from Txn itself, so a change of
  // the record's layout reaches it without an edit here.
  const auto out =
      test::runTool("/usr/bin/python3 " + test::quoted(test::toolScript("policy_check.py")) + " " +
                    test::quoted(file) + " " + std::to_string(offsetOf(&Txn::GAI)) + " " +
                    std::to_string(offsetOf(&Txn::SLRMESACT)));
  // When the tool cannot run, the figures come back empty. Callers must check that what they need
  // is present before comparing, as expectNumpyFigures does with the model's count, or a loop over
  // the figures would pass without comparing anything.
  if (!out) return figures;
  std::istringstream in(*out);
  for (std::string record; std::getline(in, record);) {
    std::vector<std::string> f;
    std::istringstream fields(record);
    for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
    // The first field names the kind of record and the number of fields guards the indexing. The
    // employee and band records both have five fields, so the name is what tells them apart; a
    // line that fits no kind is skipped.
    if (f.size() == 6 && f[0] == "line") {
      figures.line[f[1]] = {std::stod(f[2]), std::stod(f[3]), std::stod(f[4]), std::stod(f[5])};
    } else if (f.size() == 5 && f[0] == "employee") {
      figures.employees[f[1]][f[2]] = {std::stod(f[3]), std::stod(f[4])};
    } else if (f.size() == 3 && f[0] == "quartile") {
      // The quartiles are kept in the order the script prints them and the second field is not
      // read, so positions 0, 1 and 2 depend on that order.
      figures.quartiles.push_back(std::stod(f[2]));
    } else if (f.size() == 5 && f[0] == "band") {
      figures.bands[std::stoi(f[1])] = {std::stod(f[2]), std::stod(f[3]), std::stod(f[4])};
    }
  }
  return figures;
}

// Every figure of the command for `model` against numpy's, to a relative 1e-9.
void expectNumpyFigures(const std::string& file, const std::string& model) {
  // The trace puts the model's name into each failure below. A failed ASSERT leaves only this
  // function, so a caller that loops over the models still goes on to the next one.
  SCOPED_TRACE(model);
  const auto run =
      runCurveCommand({"curve", file, "--policy", "--summary", "--csv", "--fit", model});
  ASSERT_EQ(run.status, 0) << run.err;
  const PolicyCsv csv = policyCsv(run);
  const Independent numpy = numpyFigures(file);
  ASSERT_EQ(numpy.line.count(model), 1u);
  const std::vector<double>& want = numpy.line.at(model);
  expectRelative(std::stod(csv.line.at("a")), want[0], "a");
  expectRelative(std::stod(csv.line.at("b")), want[1], "b");
  expectRelative(std::stod(csv.line.at("r2")), want[2], "r2");
  expectRelative(std::stod(csv.line.at("r2_ajuste")), want[3], "r2 of the fit");
  const auto& employees = numpy.employees.at(model);
  // The extra one is the CSV's header. Equal sizes together with the lookup of each row by its
  // line number show that the command and numpy left out the same lines, not just equally many.
  ASSERT_EQ(csv.employees.size(), employees.size() + 1) << "every employee numpy took, no other";
  for (std::size_t r = 1; r < csv.employees.size(); ++r) {
    // In this table column 1 is the line in the file, 7 the value of the policy line at the
    // employee's points and 8 the salary as a percent of that value. Rows are matched by line
    // number, so their order does not matter.
    const auto& row = csv.employees[r];
    const auto found = employees.find(row[1]);
    ASSERT_NE(found, employees.end()) << "line " << row[1];
    expectRelative(std::stod(row[7]), found->second.first, "line value, line " + row[1]);
    expectRelative(std::stod(row[8]), found->second.second, "percent, line " + row[1]);
  }
}

// Five employees whose straight line is worked by hand: mean points 300, mean salary 2000,
// Sxy 490000, Sxx 100000, so b = 4.9 and a = 2000 - 4.9 * 300 = 530; residuals -20, -10, 100,
// -90, 20 give R2 = 1 - 19000 / 2420000.
const std::vector<Employee> kHandFive = {
    {"100", "1000"}, {"200", "1500"}, {"300", "2100"}, {"400", "2400"}, {"500", "3000"}};

TEST(PolicyLine, TheHandWorkedStraightLine) {
  ScratchDir dir;
  const std::string file = dir.write("cinco.txt", policyFile(kHandFive));
  const auto run =
      runCurveCommand({"curve", file, "--policy", "--summary", "--csv", "--fit", "lineal"});
  ASSERT_EQ(run.status, 0) << run.err;
  const PolicyCsv csv = policyCsv(run);
  EXPECT_NEAR(std::stod(csv.line.at("a")), 530, 1e-9);
  EXPECT_NEAR(std::stod(csv.line.at("b")), 4.9, 1e-12);
  // 19000 / 2420000 is about 0.00785, so R2 is about 0.99215, which the text output checked below
  // shows with four decimals as 0.9921.
  EXPECT_NEAR(std::stod(csv.line.at("r2")), 1 - 19000.0 / 2420000, 1e-12);
  EXPECT_EQ(csv.line.at("empleados"), "5");
  // The text names the model, the equation and R2.
  const auto text = runCurveCommand({"curve", file, "--policy", "--fit", "lineal"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("Modelo: lineal"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Ecuacion: salario = 530 + 4.9 * puntos"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("R2: 0.9921 sobre el salario"), std::string::npos) << text.out;
}

TEST(PolicyLine, EachModelAgreesWithNumpyOnTheHandFive) {
  ScratchDir dir;
  const std::string file = dir.write("cinco.txt", policyFile(kHandFive));
  for (const char* model : {"lineal", "exponencial", "potencial"}) expectNumpyFigures(file, model);
}

// The demo command first writes its salary file into the scratch directory; each model is then
// fitted on that file by the command and by numpy. If the demo fails, the test stops here, as
// there would be no file to compare.
TEST(PolicyLine, EachModelAgreesWithNumpyOnTheDemo) {
  testing::Scratch dir;
  const auto demo = testing::runDorka(
      {"demo", "--database", (dir / "demo.db").string(), "--output", (dir / "curva.txt").string()});
  ASSERT_EQ(demo.status, 0) << demo.err;
  for (const char* model : {"lineal", "exponencial", "potencial"}) {
    expectNumpyFigures((dir / "curva.txt").string(), model);
  }
}

// What the demo shows: points that rise with the level, a pay policy that the exponential
// follows, a few employees without points and a few well off the line, and a survey beside the
// database that the market reads.
TEST(PolicyLine, TheDemoSpeaksIt) {
  testing::Scratch dir;
  const auto demo = testing::runDorka(
      {"demo", "--database", (dir / "demo.db").string(), "--output", (dir / "curva.txt").string()});
  ASSERT_EQ(demo.status, 0) << demo.err;
  const std::string survey = (dir / "encuesta.csv").string();
  // The survey's path is not given to the demo: it must appear as encuesta.csv in the database's
  // directory, and the output must name that full path. The run below reads it from there.
  EXPECT_NE(demo.out.find("Encuesta salarial del mercado: " + survey), std::string::npos)
      << demo.out;
  // No --fit is passed, so it is the command's own choice of model that must come out as
  // exponencial.
  const auto run = runCurveCommand({"curve", (dir / "curva.txt").string(), "--policy", "--summary",
                                    "--csv", "--market", survey});
  ASSERT_EQ(run.status, 0) << run.err;
  // Lines without points are only a warning on the error stream; the status stays 0 and the rest
  // of the file is still fitted.
  EXPECT_NE(run.err.find("lineas sin puntos HAY; no entran"), std::string::npos) << run.err;
  const PolicyCsv csv = policyCsv(run, true);
  EXPECT_EQ(csv.line.at("modelo"), "exponencial");
  EXPECT_GT(std::stod(csv.line.at("r2_ajuste")), 0.9);
  // Fifteen levels and the header. The loop below starts at row 2 because it compares each level
  // with the one before it, and row 1 has only the header above it.
  ASSERT_EQ(csv.levels.size(), 16u);
  for (std::size_t r = 2; r < csv.levels.size(); ++r) {
    EXPECT_GT(std::stod(csv.levels[r][2]), std::stod(csv.levels[r - 1][2]))
        << "mean points of level " << csv.levels[r][0];
  }
  // The percents are taken against the fitted line, so 100 is on it. Below 60 or above 160 counts
  // as far off, and from 4 to 29 such employees are accepted, enough to be seen without spoiling
  // the fit.
  std::size_t farBelow = 0, farAbove = 0;
  for (std::size_t r = 1; r < csv.employees.size(); ++r) {
    const double percent = std::stod(csv.employees[r][8]);
    farBelow += percent < 60 ? 1 : 0;
    farAbove += percent > 160 ? 1 : 0;
  }
  EXPECT_GT(farBelow + farAbove, 3u) << "employees evaluated four levels off their pay";
  EXPECT_LT(farBelow + farAbove, 30u);
  const auto market = csvTable(run.out, 3);
  EXPECT_EQ(market.size(), 9u) << "the survey's eight points";
}

TEST(PolicyLine, AutoTakesTheHighestR2OnTheSalaryAndSaysSo) {
  ScratchDir dir;
  // Salaries that double every 100 points: the exponential fits exactly.
  std::vector<Employee> exponential;
  // The shift makes the salary 1000 times 2 to the power i: 2000 at 100 points, 4000 at 200, up to
  // 64000 at 600. The logarithm of the salary is then linear in the points, and neither the
  // straight line nor the power line can match it.
  for (int i = 1; i <= 6; ++i) {
    exponential.push_back({std::to_string(100 * i), std::to_string(1000 << i)});
  }
  const std::string file = dir.write("exp.txt", policyFile(exponential));
  const auto run =
      runCurveCommand({"curve", file, "--policy", "--summary", "--csv", "--fit", "auto"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto head = csvTable(run.out, 0);
  // The header and one row for each of the three models. With auto the models that lost are listed
  // too, so policyCsv has to pick the row marked as chosen.
  ASSERT_EQ(head.size(), 4u) << "each model tried is listed";
  EXPECT_EQ(policyCsv(run).line.at("modelo"), "exponencial");
  const auto text = runCurveCommand({"curve", file, "--policy", "--fit", "auto"});
  // The expected text ends at the first model's name, so the test fixes the reason given and the
  // order in which the models are listed but not their printed R2 figures.
  EXPECT_NE(text.out.find("Modelo: exponencial (elegido por el mayor R2 sobre el salario: lineal"),
            std::string::npos)
      << text.out;
}

// A line through the means of symmetric pairs: at 100 points 850 and 1150 around 1000, at 200
// points 1600 and 2400 around 2000, at 300 points 3000 twice: y = 10 x exactly.
TEST(PolicyLine, PercentsAndMarksOfAHandWorkedTable) {
  ScratchDir dir;
  const std::vector<Employee> employees = {
      {"100", "850", "1"},  {"100", "1150", "1"}, {"200", "1600", "2"}, {"200", "2400", "2"},
      {"300", "3000", "3"}, {"300", "3000", "3"}, {"", "2000", "2"},    {"abc", "2000", "2"},
      {"0", "2000", "2"},   {"150,0", "-5", "1"}, {"-40", "1000", "1"}, {"200", "0", "2"}};
  const std::string file = dir.write("pares.txt", policyFile(employees));
  const struct {
    const char* tolerance;
    std::vector<std::string> marks;  // of the six employees taken
    const char* levels;              // below, within, above of levels 1, 2, 3
  } cases[] = {
      {"15",
       {"dentro", "dentro", "bajo la linea", "sobre la linea", "dentro", "dentro"},
       "0 2 0|1 0 1|0 2 0"},
      {"20", {"dentro", "dentro", "dentro", "dentro", "dentro", "dentro"}, "0 2 0|0 2 0|0 2 0"},
      {"14.99",
       {"bajo la linea", "sobre la linea", "bajo la linea", "sobre la linea", "dentro", "dentro"},
       "1 0 1|1 0 1|0 2 0"},
  };
  // The line gives 1000, 2000 and 3000, so the percents are 85, 115, 80, 120, 100 and 100. With a
  // tolerance of 15 the corridor runs from 85 to 115 and both limits belong to it; 14.99 puts the
  // first two employees outside, and 20 takes in 80 and 120 as well.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tolerance);
    const auto run = runCurveCommand({"curve", file, "--policy", "--summary", "--csv", "--fit",
                                      "lineal", "--tolerance", c.tolerance});
    ASSERT_EQ(run.status, 0) << run.err;
    const PolicyCsv csv = policyCsv(run);
    EXPECT_NEAR(std::stod(csv.line.at("b")), 10, 1e-12);
    EXPECT_NEAR(std::stod(csv.line.at("a")), 0, 1e-9);
    // The header and the six employees taken; a line left out has no row here, nor does it count
    // in its level below.
    ASSERT_EQ(csv.employees.size(), 7u);
    const double percents[] = {85, 115, 80, 120, 100, 100};
    for (std::size_t i = 0; i < 6; ++i) {
      EXPECT_NEAR(std::stod(csv.employees[i + 1][8]), percents[i], 1e-9);
      EXPECT_EQ(csv.employees[i + 1][9], c.marks[i]) << "employee " << i;
    }
    // Columns 6, 7 and 8 of a level count its employees below, within and above the corridor. They
    // are joined into one string so that a single comparison covers the three levels: "1 0 1" for
    // level 2 means one below, none within and one above.
    std::string levels;
    for (std::size_t r = 1; r < csv.levels.size(); ++r) {
      levels +=
          (r > 1 ? "|" : "") + csv.levels[r][6] + " " + csv.levels[r][7] + " " + csv.levels[r][8];
    }
    EXPECT_EQ(levels, c.levels);
  }
  // Each kind of line left out is counted in one warning that names its first lines.
  const auto run = runCurveCommand({"curve", file, "--policy", "--fit", "lineal"});
  for (const char* warning : {"aviso: 1 lineas sin puntos HAY; no entran en la linea de politica (",
                              "aviso: 1 lineas puntos HAY no numericos;",
                              "aviso: 2 lineas puntos HAY en cero o negativos;",
                              "aviso: 2 lineas salario en cero o negativo;"}) {
    EXPECT_NE(run.err.find(warning), std::string::npos) << warning << "\n" << run.err;
  }
  EXPECT_NE(run.err.find("pares.txt:8"), std::string::npos) << "the blank points' line";
}

TEST(PolicyLine, TwoFilesMakeOneLineAndTheTableNamesEachFile) {
  ScratchDir dir;
  const std::string first = dir.write("a.txt", policyFile({kHandFive[0], kHandFive[1]}));
  // The hand five are split over two files, the second numbered from 10 so that no sequence
  // repeats. The slope is again 4.9 only if both files enter one fit: the first two employees
  // alone would give (1500 - 1000) / 100 = 5.
  const std::string second =
      dir.write("b.txt", policyFile({kHandFive[2], kHandFive[3], kHandFive[4]}, 10));
  const auto run = runCurveCommand(
      {"curve", first, second, "--policy", "--summary", "--csv", "--fit", "lineal"});
  ASSERT_EQ(run.status, 0) << run.err;
  const PolicyCsv csv = policyCsv(run);
  EXPECT_NEAR(std::stod(csv.line.at("b")), 4.9, 1e-12);
  ASSERT_EQ(csv.employees.size(), 6u);
  EXPECT_EQ(csv.employees[1][0], first);
  EXPECT_EQ(csv.employees[3][0], second);
  EXPECT_EQ(csv.employees[3][1], "2");
}

TEST(PolicyLine, NoLineWithoutTwoDistinctPoints) {
  ScratchDir dir;
  const struct {
    const char* what;
    std::vector<Employee> employees;
    const char* message;
  } cases[] = {
      {"one distinct point",
       {{"300", "1000"}, {"300", "1500"}, {"", "900"}},
       "los 2 empleados utilizables tienen los mismos puntos HAY (300); la linea necesita al "
       "menos dos puntajes distintos"},
      {"no points at all",
       {{"", "1000"}, {"x", "1500"}},
       "ninguna linea tiene puntos HAY y salario positivos"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = dir.write("f.txt", policyFile(c.employees));
    const auto run = runCurveCommand({"curve", file, "--policy"});
    // Status 1 means that the files were read but give no line; a wrong option, or a survey that
    // cannot be opened, ends with 2 in the tests below.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

TEST(PolicyLine, BadOptionsAreRefused) {
  ScratchDir dir;
  const std::string file = dir.write("cinco.txt", policyFile(kHandFive));
  // An unknown model, a negative tolerance and --fit without --policy. The last list has just four
  // arguments, so args[3] in the failure message is the highest index that exists in each of them.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"curve", file, "--policy", "--fit", "cuadratico"},
        {"curve", file, "--policy", "--tolerance", "-1"},
        {"curve", file, "--fit", "lineal"}}) {
    EXPECT_EQ(runCurveCommand(args).status, 2) << args[3];
  }
}

// A survey on straight lines through the origin (P25 8x, P50 10x, P75 12x), fitted exactly,
// against the hand-worked company line 530 + 4.9x.
const char* kStraightSurvey =
    "puntos,p25,p50,p75\r\n100,800,1000,1200\r\n200,1600,2000,2400\r\n"
    "300,2400,3000,3600\r\n";

TEST(PolicyMarket, TheHandWorkedCompetitivenessAndCounts) {
  ScratchDir dir;
  const std::string file = dir.write("cinco.txt", policyFile(kHandFive));
  const std::string survey = dir.write("encuesta.csv", kStraightSurvey);
  const auto run = runCurveCommand(
      {"curve", file, "--policy", "--summary", "--csv", "--fit", "lineal", "--market", survey});
  ASSERT_EQ(run.status, 0) << run.err;
  // With --market table 2 holds the market's fitted lines in the order P25, P50, P75, with the
  // slope in column 2, and table 3 compares the company with the market at each point of the
  // survey.
  const auto lines = csvTable(run.out, 2);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2][0], "p50");
  EXPECT_NEAR(std::stod(lines[2][2]), 10, 1e-12);
  EXPECT_NEAR(std::stod(lines[1][2]), 8, 1e-12);
  EXPECT_NEAR(std::stod(lines[3][2]), 12, 1e-12);
  const auto atSurvey = csvTable(run.out, 3);
  ASSERT_EQ(atSurvey.size(), 4u);
  // The company line at 100 points is 530 + 490 = 1020 against a market P50 of 1000, so the
  // competitiveness is 102 %. At 200 points it is 1510 of 2000, or 75.5 %, and at 300 it is 2000
  // of 3000, or 66.7 %.
  const double company[] = {1020, 1510, 2000}, market[] = {1000, 2000, 3000};
  for (std::size_t i = 0; i < 3; ++i) {
    expectRelative(std::stod(atSurvey[i + 1][5]), company[i], "company");
    expectRelative(std::stod(atSurvey[i + 1][4]), market[i], "market");
    expectRelative(std::stod(atSurvey[i + 1][6]), company[i] / market[i] * 100, "competitiveness");
  }
  const PolicyCsv csv = policyCsv(run, true);
  // The five employees share the default level, so there is one row under the header. Its mean of
  // 300 points is where the market line is read.
  ASSERT_EQ(csv.levels.size(), 2u);
  expectRelative(std::stod(csv.levels[1][9]), 3000, "level's market P50 at 300 points");
  expectRelative(std::stod(csv.levels[1][10]), 2000.0 / 3000 * 100, "level's competitiveness");
  // P25 at 200, 300, 400 and 500 points is 1600, 2400, 3200 and 4000, above the salaries 1500,
  // 2100, 2400 and 3000. The first employee earns 1000, between P25 at 800 and P75 at 1200. The
  // survey ends at 300 points, so for the last two employees the market's line is carried on
  // beyond it.
  EXPECT_EQ(csv.levels[1][11], "4") << "below P25: everybody but the first";
  EXPECT_EQ(csv.levels[1][12], "0");
  ASSERT_EQ(csv.employees.size(), 6u);
  EXPECT_EQ(csv.employees[1][10], "P25 a P75");
  EXPECT_EQ(csv.employees[2][10], "bajo P25");
  const auto text =
      runCurveCommand({"curve", file, "--policy", "--fit", "lineal", "--market", survey});
  EXPECT_NE(text.out.find("Empleados bajo la linea P25 del mercado: 4; sobre la linea P75: 0"),
            std::string::npos)
      << text.out;
}

TEST(PolicyMarket, SurveysAreReadWithEitherDecimalMarkAndBadOnesNamed) {
  ScratchDir dir;
  const std::string file = dir.write("cinco.txt", policyFile(kHandFive));
  const struct {
    const char* what;
    std::string survey;
    int status;
    const char* message;  // empty: read; the P50 line's slope is 10
  } cases[] = {
      {"semicolons and decimal commas",
       "\xEF\xBB\xBFPuntos;P25;P50;P75\n100;800,0;1000,0;1200\n\n300;2400;3000,0;3600\n", 0, ""},
      {"quoted decimal commas, columns in another order",
       "p50,puntos,p75,p25\n\"1000,0\",100,1200,800\n3000,300,3600,2400\n", 0, ""},
      {"a column missing", "puntos;p25;p50\n100;1;2\n", 1,
       "fila 1: el encabezado no tiene la columna p75"},
      {"a value that is no number", "puntos,p25,p50,p75\n100,800,1000,1200\n200,1600,2O00,2400\n",
       1, "fila 3, columna p50: '2O00' no es un numero positivo"},
      {"an unquoted decimal comma", "puntos,p25,p50,p75\n100,800,1000,1200,5\n300,1,2,3\n", 1, ""},
      {"a negative value", "puntos,p25,p50,p75\n-100,800,1000,1200\n", 1,
       "fila 2, columna puntos: '-100' no es un numero positivo"},
      {"percentiles out of order", "puntos,p25,p50,p75\n100,1000,800,1200\n", 1,
       "fila 2: los percentiles deben crecer"},
      {"one distinct point", "puntos,p25,p50,p75\n100,800,1000,1200\n100,800,1000,1200\n", 1,
       "al menos dos puntajes distintos"},
      {"nothing under the header", "puntos,p25,p50,p75\n", 1, "no tiene filas de datos"},
      {"empty", "", 1, "la encuesta esta vacia"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case overwrites the same survey file. The rows named in the messages count the header
    // as row 1, so the faulty value in the second row of data is reported as row 3.
    const std::string survey = dir.write("encuesta.csv", c.survey);
    const auto run = runCurveCommand(
        {"curve", file, "--policy", "--summary", "--csv", "--fit", "lineal", "--market", survey});
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status == 0) {
      const auto lines = csvTable(run.out, 2);
      ASSERT_EQ(lines.size(), 4u);
      // Both readable surveys hold P50 at 1000 for 100 points and 3000 for 300, so the slope is
      // 2000 / 200 = 10. It comes out so only if the decimal commas are read as such and the
      // columns are found by their names, as the second survey has P50 first.
      EXPECT_NEAR(std::stod(lines[2][2]), 10, 1e-12);
    } else {
      EXPECT_EQ(run.out, "");
      EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
  }
  const auto missing =
      runCurveCommand({"curve", file, "--policy", "--market", dir.file("no-existe.csv")});
  // A survey that cannot be opened ends with status 2, unlike one that opens but has bad contents,
  // which ends with 1.
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("no se puede abrir la encuesta"), std::string::npos) << missing.err;
}

// --- The workbook, read back and recalculated ----------------------------------------------

using test::libreOfficeConvert;
using test::readBook;
using test::readerScript;
using test::runTool;

// Builds only the command line; the caller runs it with runTool. The change has the form
// Sheet!Cell=value and is appended without quoting, unlike the two paths, so it must not contain
// spaces.
std::string bookCopy(const std::string& book, const std::string& copy,
                     const std::string& change = {}) {
  return "/usr/bin/python3 " + test::quoted(readerScript()) + " copy " + test::quoted(book) + " " +
         test::quoted(copy) + (change.empty() ? "" : " " + change);
}

// The numbers of a CSV that LibreOffice wrote of one sheet, by (row, column), 1-based.
std::map<std::pair<int, int>, double> sheetNumbers(const std::string& path) {
  std::map<std::pair<int, int>, double> numbers;
  std::ifstream in(path);
  std::string record;
  // Each line of the file advances the row, blank ones too, so that the keys stay equal to the
  // sheet's own row numbers.
  for (int row = 1; std::getline(in, record); ++row) {
    // Each line is parsed as a text of its own. Given the whole file, csvTable would stop at the
    // first blank row and the rows after it would be lost; here a blank row simply has no fields.
    std::vector<std::string> fields = csvTable(record + "\n", 0).empty()
                                          ? std::vector<std::string>{}
                                          : csvTable(record + "\n", 0)[0];
    for (std::size_t c = 0; c < fields.size(); ++c) {
      char* end = nullptr;
      const double value = std::strtod(fields[c].c_str(), &end);
      // A cell counts only if strtod uses up its whole text, so a number followed by other text is
      // left out, and so are empty cells. Tests can therefore use count() to ask whether a formula
      // gave a number at all.
      if (!fields[c].empty() && end != nullptr && *end == '\0') {
        numbers[{row, static_cast<int>(c) + 1}] = value;
      }
    }
  }
  return numbers;
}

// The fourth of the hand five earns 2400; the edited copy says 2900.
constexpr const char* kEditedSalary = "2900";

TEST(PolicyWorkbook, LiveFormulasThatLibreOfficeRecalculatesToTheCommandsFigures) {
  ScratchDir dir;
  const std::string file = dir.write("cinco.txt", policyFile(kHandFive));
  // The same edit is made twice: here in the salary file, which the command then fits, and later
  // in a cell of the workbook, which LibreOffice recalculates. The two must give the same figures.
  std::vector<Employee> edited = kHandFive;
  edited[3].salary = kEditedSalary;
  const std::string editedFile = dir.write("editado.txt", policyFile(edited));
  const std::string survey = dir.write("encuesta.csv", kStraightSurvey);

  std::vector<std::string> copies;
  std::map<std::string, PolicyCsv> want, wantEdited;
  for (const char* model : {"lineal", "exponencial", "potencial"}) {
    SCOPED_TRACE(model);
    const std::string book = dir.file(std::string(model) + ".xlsx");
    const auto run = runCurveCommand(
        {"curve", file, "--policy", "--fit", model, "--market", survey, "-o", book});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Libro escrito: " + book), std::string::npos) << run.out;
    // The wanted figures come from runs without --market, so the employees are in table 2, where
    // policyCsv looks by default.
    want[model] = policyCsv(
        runCurveCommand({"curve", file, "--policy", "--summary", "--csv", "--fit", model}));
    wantEdited[model] = policyCsv(
        runCurveCommand({"curve", editedFile, "--policy", "--summary", "--csv", "--fit", model}));

    // The dump holds each sheet's cells by row and column, from 1, with a kind: 'f' for a formula,
    // whose text is the value, 'n' for a number and 's' for text.
    const test::BookDump dump = readBook(book);
    const auto& cells = dump.cells;
    ASSERT_EQ(cells.count("Politica"), 1u);
    ASSERT_EQ(cells.count("Mercado"), 1u);
    const auto& policy = cells.at("Politica");
    // The coefficients and R2 are formulas, LOGEST for the exponential, LINEST otherwise.
    const std::string b = policy.at({6, 2}).value;
    EXPECT_EQ(policy.at({5, 2}).kind, 'f');
    EXPECT_EQ(policy.at({6, 2}).kind, 'f');
    EXPECT_NE(b.find(std::string(model) == "exponencial" ? "LOGEST(" : "LINEST("),
              std::string::npos)
        << b;
    EXPECT_EQ(policy.at({7, 2}).kind, 'f');
    // Each employee's points and salary come from "Empleados"; the line, the percent and the
    // place are formulas.
    const auto salary = policy.at({35, 7});
    ASSERT_EQ(salary.kind, 'f');
    EXPECT_EQ(salary.value.rfind("=Empleados!", 0), 0u) << salary.value;
    EXPECT_EQ(policy.at({35, 6}).kind, 'f');
    for (int col : {8, 9, 10, 11}) EXPECT_EQ(policy.at({35, col}).kind, 'f') << col;
    EXPECT_EQ(policy.at({35, 1}).kind, 's');
    EXPECT_EQ(policy.at({35, 2}).kind, 'n');
    // The chart: the employees' points (with the spreadsheet's trend line), the line, its
    // corridor and the market's three lines.
    std::vector<std::string> series;
    // The dump lists the series of the charts together, so only those whose ranges lie in
    // "Politica" are kept. The corridor takes two of the seven series expected below, one for each
    // limit.
    for (const std::string& one : dump.series) {
      if (one.find(" Politica!") != std::string::npos) series.push_back(one);
    }
    ASSERT_EQ(series.size(), 7u);
    EXPECT_EQ(series[0], "Empleados Politica!$F$35:$F$39 Politica!$G$35:$G$39 points");

    const std::string copy = dir.file(std::string("recalculado-") + model + ".xlsx");
    const std::string changed = dir.file(std::string("editado-") + model + ".xlsx");
    // The salary's cell in "Empleados", as the formula names it: the fourth employee, on the
    // file's fifth line, is its fifth row.
    const std::string salaryColumn = salary.value.substr(11, salary.value.size() - 12);
    ASSERT_TRUE(runTool(bookCopy(book, copy)));
    ASSERT_TRUE(
        runTool(bookCopy(book, changed, "Empleados!" + salaryColumn + "5=" + kEditedSalary)));
    // The copies of the three models are gathered and converted in one LibreOffice run after the
    // loop. Each sheet is then read from the csv directory under the book's name, a hyphen and the
    // sheet's name.
    copies.push_back(copy);
    copies.push_back(changed);
  }
  ASSERT_TRUE(libreOfficeConvert(
      dir.file("perfil"),
      "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1",
      dir.file("csv"), copies));

  for (const char* model : {"lineal", "exponencial", "potencial"}) {
    SCOPED_TRACE(model);
    for (const bool changed : {false, true}) {
      const std::string name = std::string(changed ? "editado-" : "recalculado-") + model;
      const auto policy = sheetNumbers(dir.file("csv/" + name + "-Politica.csv"));
      // The untouched copy must give the figures of the original file and the changed copy those
      // of the edited file, so a figure written as a plain number would be caught in the second
      // round.
      const PolicyCsv& expected = changed ? wantEdited.at(model) : want.at(model);
      ASSERT_EQ(policy.count({5, 2}), 1u) << name;
      expectRelative(policy.at({5, 2}), std::stod(expected.line.at("a")), name + " a");
      expectRelative(policy.at({6, 2}), std::stod(expected.line.at("b")), name + " b");
      expectRelative(policy.at({7, 2}), std::stod(expected.line.at("r2")), name + " r2");
      expectRelative(policy.at({8, 2}), std::stod(expected.line.at("r2_ajuste")),
                     name + " r2 of the fit");
      EXPECT_EQ(policy.at({9, 2}), 5);
      for (int r = 0; r < 5; ++r) {
        expectRelative(policy.at({35 + r, 8}), std::stod(expected.employees[r + 1][7]),
                       name + " line value");
        expectRelative(policy.at({35 + r, 9}), std::stod(expected.employees[r + 1][8]),
                       name + " percent");
      }
    }
    // For the straight line the edit adds 100 * 500 to Sxy, so b goes from 4.9 to 5.4 and a from
    // 530 to 480. Without a visible change here, the comparison with the edited figures would
    // prove nothing about the formulas.
    EXPECT_NE(want.at(model).line.at("b"), wantEdited.at(model).line.at("b"))
        << "the edited salary moves the line";
    // The market's P50 line through 10x.
    const auto market =
        sheetNumbers(dir.file(std::string("csv/recalculado-") + model + "-Mercado.csv"));
    ASSERT_EQ(market.count({5, 3}), 1u);
    // Only for the straight line is the cell's value known by hand; for the other two models the
    // check is just that it recalculates to a number.
    if (std::string(model) == "lineal") {
      EXPECT_NEAR(market.at({5, 3}), 10, 1e-9);
    }
  }
}

// Gives a line's value from its coefficients, on its own and not through the command. For the
// exponential, b is the rate of the natural exponential: salaries that double every 100 points
// have b = ln 2 / 100, about 0.00693. Any name but the first two is taken as the power line.
double lineAt(const std::string& model, double a, double b, double x) {
  if (model == "lineal") return a + b * x;
  if (model == "exponencial") return a * std::exp(b * x);
  return a * std::pow(x, b);
}

// The Empleados column a formula of "Politica" names ("=Empleados!AB2" gives "AB").
std::string employeesColumn(const std::string& formula) {
  std::string column;
  // Reading starts after the prefix, which is not checked, and stops at the first character that
  // is no capital letter, so the row may have any number of digits. The result is empty if no
  // letter follows.
  for (std::size_t i = std::string("=Empleados!").size(); i < formula.size(); ++i) {
    if (formula[i] < 'A' || formula[i] > 'Z') break;
    column += formula[i];
  }
  return column;
}

// Past the charts' limit: 2,400 employees on an exponential line with a spread of +-10 %, every
// 97th half again above it and every 101st at 60 % of it.
std::vector<Employee> manyEmployees() {
  std::vector<Employee> many;
  for (int i = 0; i < 2400; ++i) {
    // 37 and 901 share no factor, so 901 employees in a row take each value from 100 to 1000 once,
    // and 2,400 of them cover the range evenly without any random numbers.
    const int points = 100 + (i * 37) % 901;
    // (i * 13) % 21 runs from 0 to 20, so the factor lies between 0.90 and 1.10, inside a corridor
    // of 15 %. The factors 1.5 and 0.6 below lead well out of it even when combined with this
    // spread: 1.5 * 0.9 = 1.35 and 0.6 * 1.1 = 0.66.
    double salary = 1500 * std::exp(0.0015 * points) * (1 + ((i * 13) % 21 - 10) / 100.0);
    if (i % 97 == 5) salary *= 1.5;
    if (i % 101 == 7) salary *= 0.6;
    many.push_back({std::to_string(points), std::to_string(std::lround(salary)),
                    std::to_string(1 + points / 100)});
  }
  return many;
}

TEST(PolicyWorkbook, PastTheLimitTheChartDrawsEachBandsMeanAndTheOutliersAsLiveFormulas) {
  ScratchDir dir;
  const std::vector<Employee> many = manyEmployees();
  // Stops the test if the limit is ever raised beyond this sample, since the workbook would then
  // draw each employee and the rest would check the wrong chart.
  ASSERT_GT(many.size(), curve::kEveryEmployeeUpTo);
  const std::string file = dir.write("muchos.txt", policyFile(many));
  std::vector<Employee> edited = many;
  edited[0].salary = "99999";  // the first employee, at 100 points: the first band
  const std::string editedFile = dir.write("editado.txt", policyFile(edited));
  const std::string book = dir.file("muchos.xlsx");
  const auto run = runCurveCommand({"curve", file, "--policy", "-o", book});
  ASSERT_EQ(run.status, 0) << run.err;

  const test::BookDump dump = readBook(book);
  std::vector<std::string> series;
  for (const std::string& one : dump.series) {
    if (one.find(" Politica!") != std::string::npos) series.push_back(one);
  }
  // The outliers, the means of the bands, the policy line and the two limits of its corridor; no
  // market was given. The means take rows 12 to 31, one for each of the 20 bands, while the last
  // row of the outliers is left open because it depends on the data.
  ASSERT_EQ(series.size(), 5u);
  EXPECT_EQ(series[1],
            "Media del tramo de puntos Politica!$K$12:$K$31 Politica!$L$12:$L$31 points");
  ASSERT_EQ(series[0].rfind("Fuera de tolerancia Politica!$M$35:$M$", 0), 0u) << series[0];
  for (const std::string& one : series) {
    EXPECT_EQ(one.find("Empleados"), std::string::npos) << "no employee drawn one by one: " << one;
  }
  const auto& policy = dump.cells.at("Politica");
  const auto salary = policy.at({35, 7});
  ASSERT_EQ(salary.kind, 'f');
  const std::string salaryColumn = employeesColumn(salary.value);
  ASSERT_FALSE(salaryColumn.empty()) << salary.value;
  // The sheet still lists the employees one by one below the chart's data, the last of the 2,400
  // on row 2434. Only the drawing is condensed.
  EXPECT_EQ(policy.at({35 + 2399, 7}).kind, 'f') << "every employee has a row";
  for (int col : {10, 11, 12}) EXPECT_EQ(policy.at({12, col}).kind, 'f') << col;

  const std::string copy = dir.file("recalculado.xlsx");
  const std::string changed = dir.file("cambiado.xlsx");
  ASSERT_TRUE(runTool(bookCopy(book, copy)));
  // Row 2 of "Empleados" is the first employee, so this is the same edit as the one made in the
  // salary file above.
  ASSERT_TRUE(runTool(bookCopy(book, changed, "Empleados!" + salaryColumn + "2=99999")));
  ASSERT_TRUE(libreOfficeConvert(
      dir.file("perfil"),
      "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1",
      dir.file("csv"), {copy, changed}));

  for (const bool edit : {false, true}) {
    SCOPED_TRACE(edit ? "edited" : "as written");
    const auto sheet =
        sheetNumbers(dir.file(edit ? "csv/cambiado-Politica.csv" : "csv/recalculado-Politica.csv"));
    const Independent numpy = numpyFigures(edit ? editedFile : file);
    // Besides checking that numpy ran, this keeps the loop over the bands from passing with
    // nothing to compare.
    ASSERT_EQ(numpy.bands.size(), 20u);
    ASSERT_EQ(sheet.count({5, 2}), 1u);
    expectRelative(sheet.at({5, 2}), numpy.line.at("exponencial")[0], "a");
    expectRelative(sheet.at({6, 2}), numpy.line.at("exponencial")[1], "b");
    for (const auto& [band, figures] : numpy.bands) {
      // Bands count from 1, so band 1 is on row 12 and band 20 on row 31. Columns 9 to 12 hold the
      // band's number, its employees, their mean points and their mean salary.
      const int row = 11 + band;
      ASSERT_EQ(sheet.count({row, 9}), 1u) << band;
      EXPECT_EQ(sheet.at({row, 9}), band);
      EXPECT_EQ(sheet.at({row, 10}), figures[0]) << band;
      expectRelative(sheet.at({row, 11}), figures[1],
                     "mean points of band " + std::to_string(band));
      expectRelative(sheet.at({row, 12}), figures[2],
                     "mean salary of band " + std::to_string(band));
    }
    // The map below is built from the salaries as first written, so the points drawn are only
    // checked for the unedited copy.
    if (edit) continue;
    // Each point drawn is an employee beyond the tolerance, by numpy's percent of the line.
    std::map<std::pair<double, double>, double> percentOf;
    for (std::size_t i = 0; i < many.size(); ++i) {
      // Two employees may share points and salary, but the percent depends on nothing else, so the
      // later one overwrites the entry with an equal value. The employee at index i is on line i +
      // 2 of the file, which is the key of numpy's figures.
      percentOf[{std::stod(many[i].points), std::stod(many[i].salary)}] =
          numpy.employees.at("exponencial").at(std::to_string(i + 2)).second;
    }
    int drawn = 0;
    // The outliers are listed without gaps from row 35, points in column 13 and salary in column
    // 14, so the first row without a number ends the list.
    for (int row = 35; sheet.count({row, 13}) == 1; ++row, ++drawn) {
      const auto found = percentOf.find({sheet.at({row, 13}), sheet.at({row, 14})});
      ASSERT_NE(found, percentOf.end()) << "row " << row;
      // No --tolerance was passed, so this also fixes the default of 15 %.
      EXPECT_TRUE(found->second < 85 || found->second > 115) << found->second;
    }
    EXPECT_GT(drawn, 20);
    EXPECT_LE(drawn, static_cast<int>(curve::kEveryEmployeeUpTo));
  }
}

// The earlier period's line moves by another amount at each point.
const std::vector<Employee> kEarlierFive = {
    {"100", "900"}, {"200", "1400"}, {"300", "1800"}, {"400", "2300"}, {"500", "2500"}};

TEST(PolicyWorkbook, TheSheetOfTwoPeriodsFollowsAnEditAsNumpyComputesIt) {
  ScratchDir dir;
  const std::string later = dir.write("ahora.txt", policyFile(kHandFive));
  // The earlier straight line is 550 + 4.1x: mean salary 1780, Sxy 410000. Against 530 + 4.9x the
  // gap is 60 at 100 points and 380 at 500, so a change read at the wrong points would show.
  const std::string earlier = dir.write("antes.txt", policyFile(kEarlierFive));
  std::vector<Employee> edited = kHandFive;
  edited[3].salary = kEditedSalary;
  const std::string editedLater = dir.write("editado.txt", policyFile(edited));
  const std::string survey = dir.write("encuesta.csv", kStraightSurvey);
  struct Case {
    std::string name, model;
    bool market;
  };
  // The first two cases measure the change at the quartiles of the points and the third at the
  // survey's points, which are read from another sheet.
  const std::vector<Case> cases = {{"lineal-cuartiles", "lineal", false},
                                   {"exponencial-cuartiles", "exponencial", false},
                                   {"exponencial-encuesta", "exponencial", true}};
  std::vector<std::string> copies;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string book = dir.file(c.name + ".xlsx");
    std::vector<std::string> args = {"curve",     later,   "--policy", "--fit", c.model,
                                     "--compare", earlier, "-o",       book};
    if (c.market) args.insert(args.end(), {"--market", survey});
    const auto run = runCurveCommand(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("aviso"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("Cambio de linea"), std::string::npos) << run.out;
    const test::BookDump dump = readBook(book);
    ASSERT_EQ(dump.cells.count("Cambio de linea"), 1u);
    const auto& change = dump.cells.at("Cambio de linea");
    // Rows 4 and 5 hold the earlier and the present line, a in column 3 and b in column 4. The
    // earlier one is fixed numbers, while the present one refers to "Politica", so an edited
    // salary moves row 5 and leaves row 4 as it was.
    EXPECT_EQ(change.at({4, 3}).kind, 'n') << "the earlier line is numbers";
    EXPECT_EQ(change.at({5, 3}).value, "=Politica!$B$5");
    EXPECT_EQ(change.at({5, 4}).value, "=Politica!$B$6");
    EXPECT_EQ(change.at({9, 1}).value,
              c.market ? "=Mercado!$A$9" : "=QUARTILE(Politica!$F$35:$F$39,1)");
    for (int col : {2, 3, 4}) EXPECT_EQ(change.at({9, col}).kind, 'f') << col;
    const std::string salaryColumn = employeesColumn(dump.cells.at("Politica").at({35, 7}).value);
    copies.push_back(dir.file("recalculado-" + c.name + ".xlsx"));
    ASSERT_TRUE(runTool(bookCopy(book, copies.back())));
    copies.push_back(dir.file("editado-" + c.name + ".xlsx"));
    ASSERT_TRUE(
        runTool(bookCopy(book, copies.back(), "Empleados!" + salaryColumn + "5=" + kEditedSalary)));
  }
  ASSERT_TRUE(libreOfficeConvert(
      dir.file("perfil"),
      "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1",
      dir.file("csv"), copies));

  const Independent before = numpyFigures(earlier);
  for (const Case& c : cases) {
    for (const bool edit : {false, true}) {
      const std::string name = (edit ? "editado-" : "recalculado-") + c.name;
      SCOPED_TRACE(name);
      const auto sheet = sheetNumbers(dir.file("csv/" + name + "-Cambio de linea.csv"));
      // Only the later period is edited, so the earlier figures are computed once, before the
      // loops.
      const Independent now = numpyFigures(edit ? editedLater : later);
      const std::vector<double>& then = before.line.at(c.model);
      const std::vector<double>& line = now.line.at(c.model);
      ASSERT_EQ(sheet.count({4, 3}), 1u);
      expectRelative(sheet.at({4, 3}), then[0], "a before");
      expectRelative(sheet.at({4, 4}), then[1], "b before");
      expectRelative(sheet.at({5, 3}), line[0], "a now");
      expectRelative(sheet.at({5, 4}), line[1], "b now");
      // For the points 100 to 500 the quartiles are 200, 300 and 400. The edit changes a salary
      // and no points, so they are the same in both rounds.
      const std::vector<double> at = c.market ? std::vector<double>{100, 200, 300} : now.quartiles;
      ASSERT_EQ(at.size(), 3u);
      for (int k = 0; k < 3; ++k) {
        const int row = 9 + k;
        ASSERT_EQ(sheet.count({row, 4}), 1u) << row;
        const double x = at[static_cast<std::size_t>(k)];
        const double was = lineAt(c.model, then[0], then[1], x);
        const double is = lineAt(c.model, line[0], line[1], x);
        expectRelative(sheet.at({row, 1}), x, "points");
        expectRelative(sheet.at({row, 2}), was, "line before");
        expectRelative(sheet.at({row, 3}), is, "line now");
        // The change is a percent of the earlier line. For the straight lines at 200 points, 1510
        // against 1370 gives about 10.22; with the edited salary it is 1560 against 1370, about
        // 13.87.
        expectRelative(sheet.at({row, 4}), (is / was - 1) * 100, "change");
      }
    }
  }
}

TEST(PolicyWorkbook, SaysWhichDatesItKeptAsText) {
  ScratchDir dir;
  const std::string file =
      dir.write("fechas.txt", policyFile(kHandFive, 1, [](std::size_t i, Txn& r) {
                  if (i == 1) r.FCHNAC.store("20230230");
                }));
  const std::string book = dir.file("fechas.xlsx");
  const auto run = runCurveCommand({"curve", file, "--policy", "-o", book});
  // Such a date does not stop the export: the status stays 0, the cell keeps the text, and the
  // warnings name the single case as well as the total.
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find(": linea 3, columna FCHNAC: \"20230230\" no es una fecha que exista"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("aviso: 1 fechas que no existen (o anteriores a 1900) quedan como texto "
                         "en la hoja Empleados"),
            std::string::npos)
      << run.err;
}

// The earlier period earns 100 less at every point: its line is 430 + 4.9x.
TEST(PolicyPeriods, TheChangeOfTheLineAtTheQuartilesOrAtTheSurveyPoints) {
  ScratchDir dir;
  const std::string later = dir.write("ahora.txt", policyFile(kHandFive));
  std::vector<Employee> earlier = kHandFive;
  // Taking the same amount from each salary leaves the slope alone and lowers a by that amount,
  // from 530 to 430.
  for (Employee& e : earlier) e.salary = std::to_string(std::stoi(e.salary) - 100);
  const std::string before = dir.write("antes.txt", policyFile(earlier));
  const std::string survey = dir.write("encuesta.csv", kStraightSurvey);
  const struct {
    const char* what;
    bool market;
    std::vector<double> at;  // the quartiles of 100..500, or the survey's points
  } cases[] = {{"quartiles", false, {200, 300, 400}}, {"survey", true, {100, 200, 300}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"curve", later,    "--policy",  "--summary", "--csv",
                                     "--fit", "lineal", "--compare", before};
    if (c.market) args.insert(args.end(), {"--market", survey});
    const auto run = runCurveCommand(args);
    ASSERT_EQ(run.status, 0) << run.err;
    // The tables of the two periods come after those of the market, if there are any: the two
    // lines at this index, the changes at the next one and the employees after them.
    const std::size_t first = c.market ? 4 : 2;
    const auto lines = csvTable(run.out, first);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1][0], "antes");
    EXPECT_NEAR(std::stod(lines[1][3]), 430, 1e-9);
    EXPECT_NEAR(std::stod(lines[2][3]), 530, 1e-9);
    const auto changes = csvTable(run.out, first + 1);
    ASSERT_EQ(changes.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
      // At 200 points the line goes from 1410 to 1510, a rise of about 7.09 %. Although the gap is
      // 100 everywhere, the percent falls as the points rise, so it has to be computed at each
      // point.
      const double x = c.at[i], then = 430 + 4.9 * x, now = 530 + 4.9 * x;
      EXPECT_NEAR(std::stod(changes[i + 1][0]), x, 1e-9);
      expectRelative(std::stod(changes[i + 1][1]), then, "before");
      expectRelative(std::stod(changes[i + 1][2]), now, "after");
      expectRelative(std::stod(changes[i + 1][3]), (now / then - 1) * 100, "change");
    }
    EXPECT_EQ(csvTable(run.out, first + 2).size(), 6u) << "then the employees";
  }
  const auto text =
      runCurveCommand({"curve", later, "--policy", "--fit", "auto", "--compare", before});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("Cambio de la linea de politica (modelo "), std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("En los cuartiles de los puntos de ahora"), std::string::npos);
}

#ifdef DORKA_HAS_QT
// --- The chart -------------------------------------------------------------------------------

using namespace curve;

struct Analysed {
  PolicyData data;
  PolicyReport report;
};

// Takes the employees through the same steps as the command but without its output: written to a
// file, read back, collected and fitted with a tolerance of 15. They must allow a line, so at
// least two distinct points are needed. The market is added last because it extends a finished
// report.
Analysed analysed(const std::vector<Employee>& employees, PolicyModel model,
                  const char* survey = nullptr) {
  ScratchDir dir;
  std::string error;
  auto file = readSalaryFile(dir.write("f.txt", policyFile(employees)), error);
  EXPECT_TRUE(file) << error;
  Analysed a;
  a.data = collectPolicy({*file});
  a.report = *analyzePolicy(a.data, {.model = model, .tolerance = 15}, error);
  if (survey != nullptr) {
    auto parsed = parseSurvey(survey, "encuesta.csv", error);
    EXPECT_TRUE(parsed && addMarket(a.report, a.data, *parsed, error)) << error;
  }
  return a;
}

template <class Series>
Series* seriesNamed(QChart& chart, const QString& name) {
  // Returns the first series of that name, which matters where several share one, such as the
  // boxes of the bands. The result is null if there is none or if the first one found is of
  // another type, so callers check it before use.
  for (QAbstractSeries* s : chart.series()) {
    if (s->name() == name) return qobject_cast<Series*>(s);
  }
  return nullptr;
}

TEST(PolicyChart, DrawsEachEmployeeTheLineItsCorridorAndTheMarket) {
  // Declared before the chart, so it exists while the chart is built and is destroyed after it;
  // the order of these declarations must stay.
  ChartSession session;
  const Analysed a = analysed(kHandFive, PolicyModel::Linear, kStraightSurvey);
  const auto chart = buildPolicyChart(a.report, policyDrawingOf(a.report, a.data), nullptr,
                                      "Linea de politica salarial");
  // The equation with R2 under the title, in the suite's number style.
  EXPECT_TRUE(chart->title().contains("salario = 530 + 4.9 × puntos (R² 0.9921)"))
      << chart->title().toStdString();
  EXPECT_TRUE(chart->title().contains("Mercado P50: salario = ")) << chart->title().toStdString();
  auto* employees = seriesNamed<QScatterSeries>(*chart, "Empleados");
  ASSERT_NE(employees, nullptr);
  ASSERT_EQ(employees->count(), 5);
  EXPECT_EQ(employees->at(3), QPointF(400, 2400));
  auto* line = seriesNamed<QLineSeries>(*chart, "Linea lineal");
  ASSERT_NE(line, nullptr);
  auto* corridor = seriesNamed<QAreaSeries>(*chart, "Tolerancia ±15 %");
  ASSERT_NE(corridor, nullptr);
  // The limits are compared with the line by index, so they need as many points as it has. At 100
  // points the line is 1020 and the corridor runs from 867 to 1173.
  ASSERT_EQ(corridor->upperSeries()->count(), line->count());
  for (int i = 0; i < line->count(); i += 17) {
    const QPointF p = line->at(i);
    EXPECT_NEAR(p.y(), 530 + 4.9 * p.x(), 1e-9);
    EXPECT_NEAR(corridor->upperSeries()->at(i).y(), p.y() * 1.15, 1e-9);
    EXPECT_NEAR(corridor->lowerSeries()->at(i).y(), p.y() * 0.85, 1e-9);
  }
  // The line runs over every employee's and every survey point.
  EXPECT_DOUBLE_EQ(line->at(0).x(), 100);
  EXPECT_DOUBLE_EQ(line->at(line->count() - 1).x(), 500);
  for (const char* name : {"Mercado P25", "Mercado P50", "Mercado P75"}) {
    auto* market = seriesNamed<QLineSeries>(*chart, name);
    ASSERT_NE(market, nullptr) << name;
    // Character 9 of the name is the first digit of the percentile: 2, 5 or 7, for the slopes 8,
    // 10 and 12.
    const double slope = name[9] == '2' ? 8 : name[9] == '5' ? 10 : 12;
    EXPECT_NEAR(market->at(5).y(), slope * market->at(5).x(), 1e-9) << name;
  }
  // Axes titled, the thousands of their ticks grouped as the suite writes them.
  const auto axes = chart->axes();
  ASSERT_EQ(axes.size(), 2);
  EXPECT_EQ(axes[0]->titleText(), "Puntos HAY");
  EXPECT_EQ(axes[1]->titleText(), "Salario mensual (miles)");
  auto* salaries = qobject_cast<QCategoryAxis*>(axes[1]);
  ASSERT_NE(salaries, nullptr);
  EXPECT_TRUE(salaries->categoriesLabels().contains("2,000")) << "a tick at 2,000";
}

// Past the limit: 20 bands of points from 100 to 1,000, 45 points wide. Each band holds 201
// employees earning base + 0 to base + 200, so its percentiles are known by hand; band 10
// holds only employees far off the line: 3 below it and 60 above it.
TEST(PolicyChart, PastTheLimitEachBandIsDrawnAsItsDistributionWithTheOutliers) {
  ChartSession session;
  std::vector<Employee> many;
  // Bands 0 and 19 sit on the ends, 100 and 1000, so that the range divides into 20 parts of (1000
  // - 100) / 20 = 45. The others lie 20 above their band's start, away from any edge: band 1
  // covers 145 to 190 and its employees have 165.
  auto pointsOf = [](int band) {
    return band == 0 ? 100 : band == 19 ? 1000 : 100 + 45 * band + 20;
  };
  auto baseOf = [&](int band) { return 1000 + 10 * pointsOf(band); };
  for (int band = 0; band < 20; ++band) {
    if (band == 10) continue;
    for (int k = 0; k <= 200; ++k) {
      many.push_back({std::to_string(pointsOf(band)), std::to_string(baseOf(band) + k)});
    }
  }
  // 570 points fall in band 10, which runs from 550 to 595. The employees around it earn about 10
  // per point plus 1000, some 6700 there, so 1000 to 1002 is far below the line and 15000 to 15590
  // far above it.
  for (int k = 0; k < 3; ++k) many.push_back({"570", std::to_string(1000 + k)});
  for (int k = 0; k < 60; ++k) many.push_back({"570", std::to_string(15000 + 10 * k)});
  ASSERT_GT(many.size(), kEveryEmployeeUpTo);
  const Analysed a = analysed(many, PolicyModel::Linear);
  const PolicyDrawing drawing = policyDrawingOf(a.report, a.data);
  ASSERT_FALSE(drawing.everyEmployee);
  ASSERT_EQ(drawing.bands.size(), 20u);
  for (int band = 0; band < 20; ++band) {
    SCOPED_TRACE(band);
    const PolicyBand& b = drawing.bands[static_cast<std::size_t>(band)];
    EXPECT_DOUBLE_EQ(b.from, 100 + 45 * band);
    EXPECT_DOUBLE_EQ(b.to, 145 + 45 * band);
    if (band == 10) {
      EXPECT_EQ(b.employees, 63u);
      continue;
    }
    EXPECT_EQ(b.employees, 201u);
    const double base = baseOf(band);
    // The 201 salaries are base + 0 to base + 200 in steps of one, so a fraction p of the way lies
    // at base + 200p: 20 for the tenth percentile, 50 for the first quartile and 180 for the
    // ninetieth.
    EXPECT_DOUBLE_EQ(b.spread.p10, base + 20);
    EXPECT_DOUBLE_EQ(b.spread.q1, base + 50);
    EXPECT_DOUBLE_EQ(b.spread.median, base + 100);
    EXPECT_DOUBLE_EQ(b.spread.q3, base + 150);
    EXPECT_DOUBLE_EQ(b.spread.p90, base + 180);
  }
  // The points: only those beyond the tolerance, at most 50 a side in a band, the most
  // extreme kept.
  std::size_t below = 0, above = 0;
  for (const auto& [x, y] : drawing.points) {
    // Each point drawn must be from band 10: the employees of the other bands stay within the
    // tolerance and appear only in their band's distribution.
    EXPECT_EQ(x, 570);
    (y < 2000 ? below : above) += 1;
  }
  EXPECT_EQ(below, 3u);
  EXPECT_EQ(above, kPolicyOutliersPerSide);
  // 15590 is the highest salary, 15000 + 10 * 59. Of the 60 above the line only the limit per side
  // is drawn, and this one must survive the cut because it is the farthest out.
  EXPECT_NE(std::find(drawing.points.begin(), drawing.points.end(), std::pair(570.0, 15590.0)),
            drawing.points.end());

  const auto chart = buildPolicyChart(a.report, drawing, nullptr, "Grande");
  EXPECT_EQ(seriesNamed<QScatterSeries>(*chart, "Empleados"), nullptr);
  auto* outliers = seriesNamed<QScatterSeries>(*chart, "Fuera de tolerancia");
  ASSERT_NE(outliers, nullptr);
  // The 3 below the line and the 50 kept above it.
  EXPECT_EQ(outliers->count(), 53);
  int boxes = 0, medians = 0;
  for (QAbstractSeries* s : chart->series()) {
    if (s->name() == "Cuartiles 1 a 3") ++boxes;
    if (s->name() == "Mediana del tramo") ++medians;
  }
  // Band 10 gets a box and a median as well, though its employees are all outliers.
  EXPECT_EQ(boxes, 20);
  EXPECT_EQ(medians, 20);
  auto* box = seriesNamed<QAreaSeries>(*chart, "Cuartiles 1 a 3");
  ASSERT_NE(box, nullptr);
  // The first box is that of band 0, whose base is 1000 + 10 * 100 = 2000, so it reaches from 2050
  // to 2150.
  EXPECT_DOUBLE_EQ(box->upperSeries()->at(0).y(), baseOf(0) + 150);
  EXPECT_DOUBLE_EQ(box->lowerSeries()->at(0).y(), baseOf(0) + 50);
}

TEST(PolicyChart, TheCommandWritesTheChartOfBothPeriods) {
  ScratchDir dir;
  const std::string later = dir.write("ahora.txt", policyFile(kHandFive));
  std::vector<Employee> earlier = kHandFive;
  for (Employee& e : earlier) e.salary = std::to_string(std::stoi(e.salary) - 100);
  const std::string before = dir.write("antes.txt", policyFile(earlier));
  const std::string svg = dir.file("politica.svg");
  const auto run = runCurveCommand({"curve", later, "--policy", "--fit", "lineal", "--compare",
                                    before, "-o", svg, "--width", "900", "--height", "600"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The five employees are those of the later file; the earlier period adds a line to the chart
  // but is not counted.
  EXPECT_NE(run.out.find("Grafico escrito: " + svg + " (5 empleados en la linea, 900x600"),
            std::string::npos)
      << run.out;
  const std::string bytes = testing::readBytes(svg);
  // The labels are searched in the raw bytes of the SVG, so they must be written there as text and
  // not as drawn outlines. The earlier equation has 430 because each salary was lowered by 100.
  for (const char* text : {"Puntos HAY", "Salario mensual (miles)", "Linea antes", "Linea ahora",
                           "Antes: salario = 430 + 4.9"}) {
    EXPECT_NE(bytes.find(text), std::string::npos) << text;
  }
  EXPECT_NE(bytes.find("<svg width=\"900\" height=\"600\""), std::string::npos);
}
#endif  // DORKA_HAS_QT

}  // namespace
}  // namespace dorka::app
