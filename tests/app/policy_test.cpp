// dorka curve --policy: the pay-policy line through HAY points and salaries, checked against
// hand-worked answers and against numpy's least squares on the same files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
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

struct Employee {
  std::string points;  // TXN:GAI
  std::string salary;  // TXN:SLRMESACT, thousands
  std::string level = "5";
};

std::string policyFile(const std::vector<Employee>& employees, int firstSequence = 1) {
  std::string bytes = headerLine();
  int sequence = firstSequence;
  for (const Employee& e : employees) {
    Txn record = employeeRecord(sequence, "Empleado " + std::to_string(sequence),
                                {e.level, e.salary, "100", "10000", " 50.00"});
    record.GAI.store(e.points);
    bytes += fileLine(record);
    ++sequence;
  }
  return bytes;
}

std::vector<std::vector<std::string>> csvTable(const std::string& text, std::size_t table) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  std::size_t at = 0;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
      ++at;
      continue;
    }
    if (at != table) continue;
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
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
    fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
}

// The fit's row, the levels and the employees of `--policy --summary --csv`.
struct PolicyCsv {
  std::map<std::string, std::string> line;  // the chosen model's row, by column name
  std::vector<std::vector<std::string>> levels, employees;
};

PolicyCsv policyCsv(const test::CommandRun& run, bool market = false) {
  PolicyCsv csv;
  const auto head = csvTable(run.out, 0);
  for (std::size_t r = 1; r < head.size(); ++r) {
    if (head[r][1] != "si") continue;
    for (std::size_t c = 0; c < head[0].size(); ++c) csv.line[head[0][c]] = head[r][c];
  }
  csv.levels = csvTable(run.out, 1);
  csv.employees = csvTable(run.out, market ? 4 : 2);
  return csv;
}

void expectRelative(double got, double want, const std::string& what) {
  EXPECT_LE(std::fabs(got - want), 1e-9 * std::fabs(want)) << what << ": " << got << " vs " << want;
}

// numpy's figures for the file: per model its line, per employee (by line number) its value
// of the line and percent of it.
struct Independent {
  std::map<std::string, std::vector<double>> line;  // model -> a, b, r2, r2 of the fit
  std::map<std::string, std::map<std::string, std::pair<double, double>>> employees;
};

Independent numpyFigures(const std::string& file) {
  Independent figures;
  const auto out =
      test::runTool("/usr/bin/python3 " + test::quoted(test::toolScript("policy_check.py")) + " " +
                    test::quoted(file) + " " + std::to_string(offsetOf(&Txn::GAI)) + " " +
                    std::to_string(offsetOf(&Txn::SLRMESACT)));
  if (!out) return figures;
  std::istringstream in(*out);
  for (std::string record; std::getline(in, record);) {
    std::vector<std::string> f;
    std::istringstream fields(record);
    for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
    if (f.size() == 6 && f[0] == "line") {
      figures.line[f[1]] = {std::stod(f[2]), std::stod(f[3]), std::stod(f[4]), std::stod(f[5])};
    } else if (f.size() == 5 && f[0] == "employee") {
      figures.employees[f[1]][f[2]] = {std::stod(f[3]), std::stod(f[4])};
    }
  }
  return figures;
}

// Every figure of the command for `model` against numpy's, to a relative 1e-9.
void expectNumpyFigures(const std::string& file, const std::string& model) {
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
  ASSERT_EQ(csv.employees.size(), employees.size() + 1) << "every employee numpy took, no other";
  for (std::size_t r = 1; r < csv.employees.size(); ++r) {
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
  EXPECT_NE(demo.out.find("Encuesta salarial del mercado: " + survey), std::string::npos)
      << demo.out;
  const auto run = runCurveCommand({"curve", (dir / "curva.txt").string(), "--policy", "--summary",
                                    "--csv", "--market", survey});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("lineas sin puntos HAY; no entran"), std::string::npos) << run.err;
  const PolicyCsv csv = policyCsv(run, true);
  EXPECT_EQ(csv.line.at("modelo"), "exponencial");
  EXPECT_GT(std::stod(csv.line.at("r2_ajuste")), 0.9);
  ASSERT_EQ(csv.levels.size(), 16u);
  for (std::size_t r = 2; r < csv.levels.size(); ++r) {
    EXPECT_GT(std::stod(csv.levels[r][2]), std::stod(csv.levels[r - 1][2]))
        << "mean points of level " << csv.levels[r][0];
  }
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
  for (int i = 1; i <= 6; ++i) {
    exponential.push_back({std::to_string(100 * i), std::to_string(1000 << i)});
  }
  const std::string file = dir.write("exp.txt", policyFile(exponential));
  const auto run =
      runCurveCommand({"curve", file, "--policy", "--summary", "--csv", "--fit", "auto"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto head = csvTable(run.out, 0);
  ASSERT_EQ(head.size(), 4u) << "each model tried is listed";
  EXPECT_EQ(policyCsv(run).line.at("modelo"), "exponencial");
  const auto text = runCurveCommand({"curve", file, "--policy", "--fit", "auto"});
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tolerance);
    const auto run = runCurveCommand({"curve", file, "--policy", "--summary", "--csv", "--fit",
                                      "lineal", "--tolerance", c.tolerance});
    ASSERT_EQ(run.status, 0) << run.err;
    const PolicyCsv csv = policyCsv(run);
    EXPECT_NEAR(std::stod(csv.line.at("b")), 10, 1e-12);
    EXPECT_NEAR(std::stod(csv.line.at("a")), 0, 1e-9);
    ASSERT_EQ(csv.employees.size(), 7u);
    const double percents[] = {85, 115, 80, 120, 100, 100};
    for (std::size_t i = 0; i < 6; ++i) {
      EXPECT_NEAR(std::stod(csv.employees[i + 1][8]), percents[i], 1e-9);
      EXPECT_EQ(csv.employees[i + 1][9], c.marks[i]) << "employee " << i;
    }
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
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

TEST(PolicyLine, BadOptionsAreRefused) {
  ScratchDir dir;
  const std::string file = dir.write("cinco.txt", policyFile(kHandFive));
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
  const auto lines = csvTable(run.out, 2);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2][0], "p50");
  EXPECT_NEAR(std::stod(lines[2][2]), 10, 1e-12);
  EXPECT_NEAR(std::stod(lines[1][2]), 8, 1e-12);
  EXPECT_NEAR(std::stod(lines[3][2]), 12, 1e-12);
  const auto atSurvey = csvTable(run.out, 3);
  ASSERT_EQ(atSurvey.size(), 4u);
  const double company[] = {1020, 1510, 2000}, market[] = {1000, 2000, 3000};
  for (std::size_t i = 0; i < 3; ++i) {
    expectRelative(std::stod(atSurvey[i + 1][5]), company[i], "company");
    expectRelative(std::stod(atSurvey[i + 1][4]), market[i], "market");
    expectRelative(std::stod(atSurvey[i + 1][6]), company[i] / market[i] * 100, "competitiveness");
  }
  const PolicyCsv csv = policyCsv(run, true);
  ASSERT_EQ(csv.levels.size(), 2u);
  expectRelative(std::stod(csv.levels[1][9]), 3000, "level's market P50 at 300 points");
  expectRelative(std::stod(csv.levels[1][10]), 2000.0 / 3000 * 100, "level's competitiveness");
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
    const std::string survey = dir.write("encuesta.csv", c.survey);
    const auto run = runCurveCommand(
        {"curve", file, "--policy", "--summary", "--csv", "--fit", "lineal", "--market", survey});
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status == 0) {
      const auto lines = csvTable(run.out, 2);
      ASSERT_EQ(lines.size(), 4u);
      EXPECT_NEAR(std::stod(lines[2][2]), 10, 1e-12);
    } else {
      EXPECT_EQ(run.out, "");
      EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
  }
  const auto missing =
      runCurveCommand({"curve", file, "--policy", "--market", dir.file("no-existe.csv")});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("no se puede abrir la encuesta"), std::string::npos) << missing.err;
}

// --- The workbook, read back and recalculated ----------------------------------------------

using test::libreOfficeConvert;
using test::readBook;
using test::readerScript;
using test::runTool;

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
  for (int row = 1; std::getline(in, record); ++row) {
    std::vector<std::string> fields = csvTable(record + "\n", 0).empty()
                                          ? std::vector<std::string>{}
                                          : csvTable(record + "\n", 0)[0];
    for (std::size_t c = 0; c < fields.size(); ++c) {
      char* end = nullptr;
      const double value = std::strtod(fields[c].c_str(), &end);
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
    want[model] = policyCsv(
        runCurveCommand({"curve", file, "--policy", "--summary", "--csv", "--fit", model}));
    wantEdited[model] = policyCsv(
        runCurveCommand({"curve", editedFile, "--policy", "--summary", "--csv", "--fit", model}));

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
    EXPECT_NE(want.at(model).line.at("b"), wantEdited.at(model).line.at("b"))
        << "the edited salary moves the line";
    // The market's P50 line through 10x.
    const auto market =
        sheetNumbers(dir.file(std::string("csv/recalculado-") + model + "-Mercado.csv"));
    ASSERT_EQ(market.count({5, 3}), 1u);
    if (std::string(model) == "lineal") {
      EXPECT_NEAR(market.at({5, 3}), 10, 1e-9);
    }
  }
}

// The earlier period earns 100 less at every point: its line is 430 + 4.9x.
TEST(PolicyPeriods, TheChangeOfTheLineAtTheQuartilesOrAtTheSurveyPoints) {
  ScratchDir dir;
  const std::string later = dir.write("ahora.txt", policyFile(kHandFive));
  std::vector<Employee> earlier = kHandFive;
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
    const std::size_t first = c.market ? 4 : 2;
    const auto lines = csvTable(run.out, first);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1][0], "antes");
    EXPECT_NEAR(std::stod(lines[1][3]), 430, 1e-9);
    EXPECT_NEAR(std::stod(lines[2][3]), 530, 1e-9);
    const auto changes = csvTable(run.out, first + 1);
    ASSERT_EQ(changes.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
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
  for (QAbstractSeries* s : chart.series()) {
    if (s->name() == name) return qobject_cast<Series*>(s);
  }
  return nullptr;
}

TEST(PolicyChart, DrawsEachEmployeeTheLineItsCorridorAndTheMarket) {
  ChartSession session;
  const Analysed a = analysed(kHandFive, PolicyModel::Linear, kStraightSurvey);
  const auto chart = buildPolicyChart(a.report, a.data, nullptr, "Linea de politica salarial");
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

TEST(PolicyChart, PastTheLimitTheCloudIsDrawnAsShadedCells) {
  ChartSession session;
  // 5,000 employees on a line with a spread that repeats: many share a cell.
  std::vector<Employee> many;
  for (int i = 0; i < 5000; ++i) {
    const int points = 100 + (i * 7) % 900;
    many.push_back({std::to_string(points), std::to_string(1000 + 10 * points + (i % 13) * 50)});
  }
  const Analysed a = analysed(many, PolicyModel::Linear);
  const auto chart = buildPolicyChart(a.report, a.data, nullptr, "Grande");
  EXPECT_EQ(seriesNamed<QScatterSeries>(*chart, "Empleados"), nullptr);
  int drawn = 0;
  for (QAbstractSeries* s : chart->series()) {
    if (!s->name().startsWith("Empleados: ")) continue;
    auto* shade = qobject_cast<QScatterSeries*>(s);
    ASSERT_NE(shade, nullptr);
    drawn += shade->count();
  }
  EXPECT_GT(drawn, 100);
  EXPECT_LE(drawn, kPolicyCellsAcross * kPolicyCellsUp);
  EXPECT_LT(drawn, 5000) << "employees who share a cell are one mark";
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
  EXPECT_NE(run.out.find("Grafico escrito: " + svg + " (5 empleados en la linea, 900x600"),
            std::string::npos)
      << run.out;
  const std::string bytes = testing::readBytes(svg);
  for (const char* text : {"Puntos HAY", "Salario mensual (miles)", "Linea antes", "Linea ahora",
                           "Antes: salario = 430 + 4.9"}) {
    EXPECT_NE(bytes.find(text), std::string::npos) << text;
  }
  EXPECT_NE(bytes.find("<svg width=\"900\" height=\"600\""), std::string::npos);
}
#endif  // DORKA_HAS_QT

}  // namespace
}  // namespace dorka::app
