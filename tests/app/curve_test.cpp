// dorka curve: the band summary per level and the chart, from salary-curve files.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/curve.h"
#include "curve/summary.h"
#include "tests/app/curve_command_run.h"
#include "tests/app/salary_fixture.h"
#ifdef DORKA_HAS_QT
#include <QFile>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QXmlStreamReader>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

#include "curve/chart.h"
#endif

namespace dorka::app {
namespace {

using namespace curve;

using test::CommandRun;
using test::employeeRecord;
using test::fileLine;
using test::headerLine;
using test::offsetOf;
using test::ScaleColumns;
using test::ScratchDir;

// A header line, then ten employees as the run writes them: levels 3, 7 (once written "07")
// and 10, one employee without a level and one whose level has no band.
const ScaleColumns kEmployees[] = {
    {"3", "390", "400", "600", " 65.00"},
    {"7", "600", "625", "937", " 64.00"},
    {"3", "480", "400", "600", " 80.00"},
    {"10", "1250", "1000", "1500", " 83.33"},
    {"", "500", "0", "0", "0"},
    {"3", "540", "400", "600", " 90.00"},
    {"7", "750", "625", "937", " 80.00"},
    {"9", "800", "0", "0", "0"},
    {"07", "950", "625", "937", "101.33"},
    {"3", "630", "400", "600", "105.00"},
};

// Builds the lines of kEmployees in the half-open range [from, to). The employee number and name
// come from the index in the whole table, not from `from`, so a file cut in two pieces holds the
// same records as the file written at once.
std::string knownLines(std::size_t from, std::size_t to) {
  std::string bytes;
  for (std::size_t i = from; i < to; ++i) {
    bytes += fileLine(employeeRecord(static_cast<int>(i + 1), "Empleado " + std::to_string(i + 1),
                                     kEmployees[i]));
  }
  return bytes;
}

std::string knownFile() {
  return headerLine() + knownLines(0, std::size(kEmployees));
}

// What one level must give, held twice: as numbers for the check of summarize, and in `csv` as the
// rounded text of the printed record, so that the arithmetic and the formatting fail separately.
struct ExpectedLevel {
  const char* level;
  std::size_t employees;
  double bandMin, bandMid, bandMax, median, mean, position, compa;
  std::size_t below, above;
  const char* csv;
};

// The rows stand in numeric order, 10 after 7, and "07" counts in level 7. Level 3 worked through:
// salaries 390, 480, 540 and 630 give a median of (480 + 540) / 2 = 510 and a mean of 2040 / 4 =
// 510; the median of 65, 80, 90 and 105 percent is 85; 510 / 500 is 1.02. 390 is below 400 and 630
// above 600. The 10th percentile has rank 3 * 0.1 = 0.3, so 390 + 0.3 * 90 = 417.
const ExpectedLevel kExpected[] = {
    {"3", 4, 400, 500, 600, 510, 510, 85, 1.02, 1, 1,
     "3,4,400,500,600,510.0,510.0,85.00,1.02,1,1,417.0,457.5,562.5,603.0"},
    // The position from the thousands: 750 of 937, not the 80.00 the file's column holds.
    {"7", 3, 625, 781, 937, 750, 2300.0 / 3, 750.0 / 937 * 100, 750.0 / 781, 1, 1,
     "7,3,625,781,937,750.0,766.7,80.04,0.96,1,1,630.0,675.0,850.0,910.0"},
    {"10", 1, 1000, 1250, 1500, 1250, 1250, 1250.0 / 1500 * 100, 1, 0, 0,
     "10,1,1000,1250,1500,1250.0,1250.0,83.33,1.00,0,0,1250.0,1250.0,1250.0,1250.0"},
};

// Splits at LF and drops one CR before it, so the CR LF records of the CSV and the lines of the
// table can be compared by the same code. A line end at the very end of the text adds no empty
// element.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    result.push_back(line);
  }
  return result;
}

// Loads the files and expects complete success. The check is an EXPECT because an ASSERT cannot be
// used in a function that returns a value; on failure the caller gets an empty CurveData and must
// check sizes before it indexes.
CurveData load(const std::vector<std::string>& paths, std::string* report = nullptr) {
  std::ostringstream err;
  // Starts at a value no caller expects, so a loadCurve that returned without setting the status
  // would fail the check below.
  int status = -1;
  std::optional<CurveData> data = loadCurve(paths, err, status);
  // Copied before the status is checked, so the caller has the messages even when the load fails.
  if (report != nullptr) *report = err.str();
  EXPECT_EQ(status, curve_status::Done) << err.str();
  return data ? std::move(*data) : CurveData{};
}

TEST(CurveSummary, GivesTheKnownFiguresOfEachLevel) {
  ScratchDir dir;
  std::string report;
  const CurveData data = load({dir.write("curva.txt", knownFile())}, &report);
  const auto rows = summarize(data);
  // An ASSERT, since the loop uses the same index for rows and kExpected; a missing or extra level
  // would otherwise read past the end of one of them.
  ASSERT_EQ(rows.size(), std::size(kExpected));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ExpectedLevel& e = kExpected[i];
    const LevelSummary& r = rows[i];
    SCOPED_TRACE(e.level);
    EXPECT_EQ(r.level, e.level);
    EXPECT_EQ(r.employees, e.employees);
    EXPECT_DOUBLE_EQ(r.bandMin, e.bandMin);
    EXPECT_DOUBLE_EQ(r.bandMid, e.bandMid);
    EXPECT_DOUBLE_EQ(r.bandMax, e.bandMax);
    EXPECT_DOUBLE_EQ(r.medianSalary, e.median);
    // The mean and the figures after it come from divisions such as 2300 / 3, whose last bits
    // depend on the order of the operations, so they are compared within 1e-9 and not as exact
    // doubles.
    EXPECT_NEAR(r.meanSalary, e.mean, 1e-9);
    EXPECT_NEAR(r.medianPositionPercent, e.position, 1e-9);
    EXPECT_NEAR(r.medianCompaRatio, e.compa, 1e-9);
    EXPECT_EQ(r.belowMin, e.below);
    EXPECT_EQ(r.aboveMax, e.above);
  }
  // The two lines that cannot be placed are counted and named, not dropped.
  ASSERT_EQ(data.unplaced.size(), 2u);
  // Each reason has its own count: the employee with an empty level is NoLevel, while level 9 has
  // a valid number but a maximum of 0 and so is NoBand.
  EXPECT_EQ(data.unplacedFor(UnplacedReason::NoLevel), 1u);
  EXPECT_EQ(data.unplacedFor(UnplacedReason::NoBand), 1u);
  EXPECT_NE(report.find(": linea 6: sin nivel; no se ubica en la curva"), std::string::npos)
      << report;
  EXPECT_NE(report.find(": linea 9: sin banda (maximo 0); no se ubica en la curva"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("2 lineas sin ubicar en la curva (sin nivel: 1, nivel no numerico: 0, "
                        "sin banda (maximo 0): 1)"),
            std::string::npos)
      << report;
}

// Prints the same file in both forms. The third argument of printSummary chooses between them:
// true gives CSV, false the aligned table.
TEST(CurveSummary, PrintsTheFiguresAsCsvAndAsAnAlignedTable) {
  ScratchDir dir;
  const std::string path = dir.write("curva.txt", knownFile());
  std::ostringstream csv, table, err;
  ASSERT_EQ(printSummary({path}, true, csv, err), curve_status::Done) << err.str();
  ASSERT_EQ(printSummary({path}, false, table, err), curve_status::Done) << err.str();

  EXPECT_NE(csv.str().find("\r\n"), std::string::npos) << "CSV records end with CR LF";
  const auto records = lines(csv.str());
  // One heading record and then one per level. The ASSERT protects the indexing of `records`
  // below.
  ASSERT_EQ(records.size(), 1 + std::size(kExpected));
  EXPECT_EQ(records[0],
            "nivel,empleados,minimo,medio,maximo,mediana_salario,media_salario,"
            "posicion_pct_maximo,compa_ratio,bajo_minimo,sobre_maximo,percentil_10_salario,"
            "cuartil_1_salario,cuartil_3_salario,percentil_90_salario");
  for (std::size_t i = 0; i < std::size(kExpected); ++i)
    EXPECT_EQ(records[i + 1], kExpected[i].csv);

  const auto rows = lines(table.str());
  ASSERT_EQ(rows.size(), 3 + std::size(kExpected));  // caption, headings, rule, levels
  EXPECT_NE(rows[1].find("Nivel"), std::string::npos);
  // Right-aligned: every row of the table ends where the headings end.
  for (std::size_t i = 2; i < rows.size(); ++i)
    EXPECT_EQ(rows[i].size(), rows[1].size()) << rows[i];
  // The spaces on both sides make the match a whole cell, so 510.0 cannot be found inside a longer
  // number. rows[3] is the first level because the caption, the headings and the rule take indexes
  // 0 to 2.
  EXPECT_NE(rows[3].find("  510.0  "), std::string::npos) << rows[3];
  // Level 7's mean of 2300 / 3 = 766.67, rounded to one decimal.
  EXPECT_NE(rows[4].find("  766.7  "), std::string::npos) << rows[4];
}

// The cut falls inside level 3: two of its employees are in the first file and two in the second.
// Equal CSV therefore shows that the median and the quartiles are taken over all the salaries
// together, not per file and then combined.
TEST(CurveSummary, SeveralFilesGiveOneCurveOverAllTheirLines) {
  ScratchDir dir;
  const std::string first = dir.write("a.txt", headerLine() + knownLines(0, 4));
  const std::string second = dir.write("b.txt", knownLines(4, std::size(kEmployees)));
  std::ostringstream together, split, err;
  printSummary({dir.write("todo.txt", knownFile())}, true, together, err);
  ASSERT_EQ(printSummary({first, second}, true, split, err), curve_status::Done) << err.str();
  EXPECT_EQ(split.str(), together.str());
  // Both runs write to the same `err`, but only the second run reads this path, so the match can
  // come from no other run.
  EXPECT_NE(err.str().find(second + ": linea 1: sin nivel"), std::string::npos)
      << "unplaced lines are named in their own file: " << err.str();
}

TEST(CurveSummary, ABandPercentageThePictureCouldNotShowIsComputedFromTheThousands) {
  ScratchDir dir;
  // The first employee's percentage column holds only "######", so the figure has to come from the
  // thousands: 12000 / 1000 is 1200 percent and 50 / 1000 is 5 percent. With two employees the
  // median is their mean, 602.5.
  const std::string bytes =
      fileLine(employeeRecord(1, "Alto", {"5", "12000", "100", "1000", "######"})) +
      fileLine(employeeRecord(2, "Bajo", {"5", "50", "100", "1000", "  5.00"}));
  const auto rows = summarize(load({dir.write("curva.txt", bytes)}));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_DOUBLE_EQ(rows[0].medianPositionPercent, (1200.0 + 5.0) / 2);
}

// Two lines carry the band 500 to 700 and one carries 520 to 720. The level takes the first band,
// and otherBands counts the line that differs.
TEST(CurveSummary, ALevelWhoseLinesDisagreeOnTheBandShowsTheCommonestAndSaysSo) {
  ScratchDir dir;
  const std::string bytes = fileLine(employeeRecord(1, "A", {"4", "600", "500", "700", " 85.71"})) +
                            fileLine(employeeRecord(2, "B", {"4", "650", "520", "720", " 90.28"})) +
                            fileLine(employeeRecord(3, "C", {"4", "710", "500", "700", "101.43"}));
  std::string report;
  const CurveData data = load({dir.write("curva.txt", bytes)}, &report);
  ASSERT_EQ(data.levels.size(), 1u);
  EXPECT_DOUBLE_EQ(data.levels[0].bandMin, 500);
  EXPECT_DOUBLE_EQ(data.levels[0].bandMax, 700);
  EXPECT_EQ(data.levels[0].otherBands, 1u);
  EXPECT_NE(report.find("nivel 4: 1 de 3 lineas traen otra banda"), std::string::npos) << report;
  // Each employee is measured against the band of its own line: 710 is above 700 only.
  const auto rows = summarize(data);
  EXPECT_EQ(rows[0].aboveMax, 1u);
  // The three ratios are 600 / 600 = 1, 650 / 620 = 1.048 and 710 / 600 = 1.183, each over the
  // midpoint of the line's own band. Had the level's common band been used for all, the middle one
  // would be 650 / 600 = 1.083.
  EXPECT_NEAR(rows[0].medianCompaRatio, 650.0 / 620, 1e-12);
}

// The values are given unsorted on purpose of the check: {4, 1, 3, 10} gives (3 + 4) / 2 = 3.5,
// which a median taken in input order, (1 + 3) / 2, would miss. An empty list gives NaN and not 0,
// which could pass for a salary.
TEST(CurveSummary, AMedianOfAnEvenCountIsTheMeanOfTheTwoMiddleValues) {
  EXPECT_DOUBLE_EQ(median({7, 1, 3}), 3);
  EXPECT_DOUBLE_EQ(median({4, 1, 3, 10}), 3.5);
  EXPECT_TRUE(std::isnan(median({})));
}

// Answers worked by hand, and checked with Python's statistics.quantiles(method="inclusive")
// and statistics.median: rank (count - 1) * i / n, between the two closest values.
TEST(CurveSummary, QuartilesAndPercentilesLieBetweenTheClosestRanksOfEverySalary) {
  // Two rows traced: with 11 salaries the first quartile has rank 10 / 4 = 2.5, halfway between 30
  // and 40, and the outlier of 1000 does not move the 90th percentile, at rank 9. With five, the
  // 10th percentile has rank 0.4, so 1 + 0.4 * (2 - 1) = 1.4. A single salary has rank 0 for every
  // figure.
  struct Case {
    std::vector<double> salaries;
    double p10, q1, median, q3, p90;
  } cases[] = {
      {{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 1000}, 20, 35, 60, 85, 100},
      {{5, 1, 4, 2, 3}, 1.4, 2, 3, 4, 4.6},
      {{7, 7}, 7, 7, 7, 7, 7},
      {{42}, 42, 42, 42, 42, 42},
  };
  for (const Case& c : cases) {
    CurveLevel level;
    level.label = "1";
    for (std::size_t i = 0; i < c.salaries.size(); ++i) {
      // The band of 1 to 2000 is the same for each employee and holds all the salaries, so only
      // the order figures differ between the cases.
      level.add(c.salaries[i], 1, 2000, static_cast<std::uint32_t>(i));
    }
    // Called once all the employees are in and before the level is summarized, because the level's
    // band depends on the bands its lines carry.
    level.settleBand();
    const LevelSummary row = summarize(level);
    SCOPED_TRACE(::testing::PrintToString(c.salaries));
    EXPECT_DOUBLE_EQ(row.p10Salary, c.p10);
    EXPECT_DOUBLE_EQ(row.q1Salary, c.q1);
    EXPECT_DOUBLE_EQ(row.medianSalary, c.median);
    EXPECT_DOUBLE_EQ(row.q3Salary, c.q3);
    EXPECT_DOUBLE_EQ(row.p90Salary, c.p90);
  }
}

// Input the curve cannot take: a clear message, a non-zero status and no output at all.
struct BadInput {
  const char* what;
  // A plain function pointer, which a lambda without captures converts to. The bytes are built
  // when the test runs and not while the table is being initialized.
  std::string (*bytes)();
  int status;
  const char* message;
};

// Each row ends at a different point: no line can be read, there are no bytes, there are no
// employees after the header, or the lines are sound but none has a place on the curve.
const BadInput kBadInputs[] = {
    {"every employee line damaged",
     [] {
       // The salary is "39O", with a letter O in place of the zero. As this is the only employee
       // line, nothing is left to compute from.
       return headerLine() + fileLine(employeeRecord(1, "A", {"3", "39O", "400", "600", " 65.00"}));
     },
     curve_status::BadInput, "todas sus 1 lineas de empleados tienen errores"},
    {"an empty file", [] { return std::string(); }, curve_status::BadInput,
     "el archivo esta vacio"},
    {"a header line alone", [] { return headerLine(); }, curve_status::BadInput,
     "no tiene lineas de empleados"},
    {"no line that can be placed",
     [] {
       // Nothing is damaged here: the line reads well but has neither a level nor a band, so it
       // must be refused with a message different from that of a damaged line.
       return fileLine(employeeRecord(1, "A", {"", "500", "0", "0", "0"}));
     },
     curve_status::BadInput, "ninguna linea se puede ubicar en la curva"},
};

// GoogleTest finds this overload by the argument's type, so it has to stay in the namespace of
// BadInput. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const BadInput& value, std::ostream* os) {
  *os << value.what;
}

// The instantiated cases run under the name Inputs/CurveBadInput, so the plain tests further down
// can use CurveBadInput as their suite name without a clash.
class CurveBadInput : public testing::TestWithParam<BadInput> {};

// Takes each input through the summary and, where Qt is built in, through the chart as well: both
// must give the same status and message, and neither may leave output behind.
TEST_P(CurveBadInput, GivesAClearMessageAndANonZeroStatus) {
  const BadInput& bad = GetParam();
  ScratchDir dir;
  const std::string path = dir.write("curva.txt", bad.bytes());
  std::ostringstream out, err;
  EXPECT_EQ(printSummary({path}, false, out, err), bad.status) << bad.what;
  EXPECT_NE(err.str().find(bad.message), std::string::npos) << err.str();
  EXPECT_NE(err.str().find(path), std::string::npos) << "the file is named: " << err.str();
  EXPECT_TRUE(out.str().empty()) << out.str();
#ifdef DORKA_HAS_QT
  const std::string chart = dir.file("curva.svg");
  std::ostringstream chartErr;
  EXPECT_EQ(writeCurve({path}, chart, "", chartErr), bad.status);
  EXPECT_NE(chartErr.str().find(bad.message), std::string::npos) << chartErr.str();
  // The input is refused before anything is written, so not even an empty chart file may remain.
  EXPECT_FALSE(std::filesystem::exists(chart));
#endif
}

INSTANTIATE_TEST_SUITE_P(Inputs, CurveBadInput, testing::ValuesIn(kBadInputs),
                         [](const testing::TestParamInfo<BadInput>& info) {
                           // GoogleTest does not accept spaces in the name of a case, so the
                           // description is turned into a valid name first.
                           return test::caseName(info.param.what);
                         });

// A damaged line takes no part in any figure: the summary and the chart are those of the other
// lines, a warning counts the line left out, and the status is 1 as `dorka show` gives.
TEST(CurveBadInput, ADamagedLineIsLeftOutOfTheFiguresWithAWarningAndStatusOne) {
  ScratchDir dir;
  std::string bytes = knownFile();
  bytes.replace(3 * 521 + offsetOf(&Txn::SLRMESACT), 3, "48x");  // level 3, salary 480
  const std::string path = dir.write("curva.txt", bytes);
  std::ostringstream out, err;
  EXPECT_EQ(printSummary({path}, true, out, err), curve_status::BadInput);
  EXPECT_NE(err.str().find("error: " + path + ": linea 4, columna SLRMESACT (posicion 332): " +
                           "\"48x\" no es un numero entero de miles"),
            std::string::npos)
      << err.str();
  EXPECT_NE(err.str().find("aviso: " + path +
                           ": 1 lineas con errores quedan fuera de todas las "
                           "cifras; se usan las otras 9"),
            std::string::npos)
      << err.str();
  // Level 3 without the salary of 480: 390, 540 and 630 against the band 400 to 600.
  const auto rows = lines(out.str());
  ASSERT_EQ(rows.size(), 4u) << out.str();
  // Worked from the three salaries left: the mean is 1560 / 3 = 520, the median 540 and the ratio
  // 540 / 500 = 1.08. The 10th percentile has rank 0.2, so 390 + 0.2 * 150 = 420, and the 90th has
  // rank 1.8, so 540 + 0.8 * 90 = 612.
  EXPECT_EQ(rows[1], "3,3,400,500,600,540.0,520.0,90.00,1.08,1,1,420.0,465.0,585.0,612.0");
  // Level 7 has no damaged line, so its record is the same as in the undamaged file.
  EXPECT_EQ(rows[2], kExpected[1].csv);
#ifdef DORKA_HAS_QT
  const std::string chart = dir.file("curva.svg");
  std::ostringstream chartErr;
  // Status 1 does not mean that nothing was written: the chart of the remaining employees is there
  // too, unlike in the cases where no line could be used.
  EXPECT_EQ(writeCurve({path}, chart, "", chartErr), curve_status::BadInput) << chartErr.str();
  EXPECT_TRUE(std::filesystem::exists(chart));
#endif
}

// One readable file does not save the run: figures over part of the requested files would look
// complete, so standard output stays empty.
TEST(CurveBadInput, AFileThatCannotBeReadIsNamedWithStatusTwo) {
  ScratchDir dir;
  const std::string good = dir.write("curva.txt", knownFile());
  std::ostringstream out, err;
  EXPECT_EQ(printSummary({good, dir.file("falta.txt")}, false, out, err), curve_status::Usage);
  EXPECT_NE(err.str().find("no se puede leer " + dir.file("falta.txt")), std::string::npos)
      << err.str();
  EXPECT_TRUE(out.str().empty());
}

#ifdef DORKA_HAS_QT

struct SvgMarks {
  QString width, height, viewBox;
  int employeeCircles = 0;
  int bandPaths = 0;               // shapes filled in the bands' colour
  std::vector<std::string> texts;  // every text drawn, in order
};

// Reads the whole SVG as XML (so it must be well formed) and counts the circles drawn in the
// employees' colour; legend markers are not circles.
SvgMarks readSvg(const std::string& path) {
  QFile file(QString::fromStdString(path));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&file);
  SvgMarks marks;
  // The empty entry at the bottom stands for the parent of the root, so fills.back() is valid even
  // for the first element.
  std::vector<QString> fills{""};
  const QString employeeFill = employeePointColor().name();
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      const auto attributes = xml.attributes();
      QString fill =
          attributes.hasAttribute("fill") ? attributes.value("fill").toString() : fills.back();
      if (xml.name() == u"svg") {
        marks.width = attributes.value("width").toString();
        marks.height = attributes.value("height").toString();
        marks.viewBox = attributes.value("viewBox").toString();
      } else if (xml.name() == u"circle" && fill == employeeFill) {
        ++marks.employeeCircles;
      } else if (xml.name() == u"path" && fill == bandColor().name()) {
        ++marks.bandPaths;
      } else if (xml.name() == u"text") {
        // readElementText also consumes the end tag, so the loop never sees it. Pushing a fill for
        // a text would leave the stack one entry too deep and give later shapes the wrong colour.
        // An element nested in the text is reported as an error by the reader.
        marks.texts.push_back(xml.readElementText().simplified().toStdString());
        continue;  // read to its end
      }
      fills.push_back(fill);
    } else if (xml.isEndElement()) {
      fills.pop_back();
    }
  }
  // atEnd is also true once the reader meets an error, so leaving the loop does not prove that the
  // whole file was read; this check does.
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return marks;
}

TEST(CurveChart, WritesAnSvgOfTheRequestedSizeWithOnePointPerEmployee) {
  ScratchDir dir;
  const std::string path = dir.file("curva.svg");
  std::ostringstream err;
  ASSERT_EQ(
      writeCurve({dir.write("curva.txt", knownFile())}, path, "Curva de prueba", err, 900, 650),
      curve_status::Done)
      << err.str();
  const SvgMarks marks = readSvg(path);
  EXPECT_EQ(marks.viewBox, "0 0 900 650");
  EXPECT_EQ(marks.width, "900");
  EXPECT_EQ(marks.height, "650");
  // Ten employees less the two that have no place on the curve.
  EXPECT_EQ(marks.employeeCircles, 8);
  EXPECT_NE(err.str().find("2 lineas sin ubicar"), std::string::npos) << err.str();
}

// Compares whole texts, so looking for "1" is not satisfied by "1,000".
bool drawn(const SvgMarks& marks, const std::string& text) {
  return std::find(marks.texts.begin(), marks.texts.end(), text) != marks.texts.end();
}

// What the chart says, read from the SVG's own elements: the title with the file, the period
// and the count, one band per level, each level with its count, salaries grouped by thousands.
TEST(CurveChart, TheSvgSaysWhatItShowsWithEveryLevelAndItsBand) {
  ScratchDir dir;
  std::string bytes = headerLine();
  // Three levels, one with a salary in the thousands, 1,000 employees in level 2.
  bytes += fileLine(employeeRecord(1, "A", {"1", "390", "400", "600", " 65.00"}));
  bytes += fileLine(employeeRecord(2, "B", {"3", "1250", "1000", "1500", " 83.33"}));
  // Numbers 3 to 1002 follow the two employees above. The salaries run from 600 to 799 and repeat
  // every 200, so many employees share one salary, and each must still get its own circle.
  for (int i = 0; i < 1000; ++i) {
    bytes += fileLine(
        employeeRecord(3 + i, "C", {"2", std::to_string(600 + i % 200), "625", "937", " 80.00"}));
  }
  const std::string input = dir.write("curva-marzo.txt", bytes);
  const std::string path = dir.file("curva.svg");
  auto run = test::runCurveCommand({"curve", input, "-o", path});
  ASSERT_EQ(run.status, curve_status::Done) << run.err;
  SvgMarks marks = readSvg(path);
  EXPECT_TRUE(drawn(marks, "Curva salarial: curva-marzo.txt, 03/2010 (1,002 empleados)"))
      << "the period is the latest hire or raise month of the lines";
  EXPECT_EQ(marks.bandPaths, 3) << "one band per level";
  EXPECT_EQ(marks.employeeCircles, 1002);
  for (const char* level : {"1", "2", "3", "1,000", "1,400",
                            "Nivel salarial (y empleados del nivel)", "Salario mensual (miles)"}) {
    EXPECT_TRUE(drawn(marks, level)) << level;
  }
  EXPECT_FALSE(drawn(marks, "1000")) << "counts and salaries are grouped by thousands";
  for (const char* legend :
       {chart_texts::Band, chart_texts::Midpoint, chart_texts::Employees, chart_texts::Median}) {
    EXPECT_TRUE(drawn(marks, legend)) << legend;
  }

  // The label takes the place of the period in the title. The output path is the same, so this
  // also shows that an existing chart is replaced.
  run = test::runCurveCommand({"curve", input, "-o", path, "--label", "Cierre de marzo"});
  ASSERT_EQ(run.status, curve_status::Done) << run.err;
  marks = readSvg(path);
  EXPECT_TRUE(drawn(marks, "Curva salarial: curva-marzo.txt, Cierre de marzo (1,002 empleados)"));
}

TEST(CurveChart, WritesAPngOfTheRequestedSize) {
  ScratchDir dir;
  // The extension is in capitals, so the format must be chosen without regard to case.
  const std::string path = dir.file("curva.PNG");
  std::ostringstream err;
  ASSERT_EQ(writeCurve({dir.write("curva.txt", knownFile())}, path, "", err, 640, 480),
            curve_status::Done)
      << err.str();
  QImageReader reader(QString::fromStdString(path));
  EXPECT_EQ(reader.format(), "png");
  const QImage image = reader.read();
  ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
  EXPECT_EQ(image.size(), QSize(640, 480));
}

TEST(CurveChart, HoldsTheBandsTheMidpointCurveEveryEmployeeAndTheMedians) {
  ScratchDir dir;
  const CurveData data = load({dir.write("curva.txt", knownFile())});
  // Stands before the chart and so is destroyed after it: Qt objects of this kind need the
  // application the session keeps.
  ChartSession session;
  const auto chart = buildCurveChart(data, "Titulo");
  EXPECT_EQ(chart->title(), "Titulo");

  std::vector<QAbstractSeries*> bands;
  const QXYSeries* midpoints = nullptr;
  const QXYSeries* employees = nullptr;
  std::vector<const QXYSeries*> medians;
  // Series are told apart by name. Bands and medians come once per level under one shared name, in
  // level order, so they are collected in lists; the midpoints and the employees are one series
  // each.
  for (QAbstractSeries* series : chart->series()) {
    if (series->name() == chart_texts::Band) bands.push_back(series);
    if (series->name() == chart_texts::Midpoint) midpoints = qobject_cast<QXYSeries*>(series);
    if (series->name() == chart_texts::Employees) employees = qobject_cast<QXYSeries*>(series);
    if (series->name() == chart_texts::Median) medians.push_back(qobject_cast<QXYSeries*>(series));
    EXPECT_NE(series->name(), chart_texts::Quartiles) << "few employees: every one a point";
  }
  // The pointers stay null if a series is missing or of another type, so this has to pass before
  // they are used.
  ASSERT_TRUE(midpoints && employees);
  ASSERT_EQ(bands.size(), 3u);
  EXPECT_EQ(employees->count(), 8);
  ASSERT_EQ(midpoints->count(), 3);
  ASSERT_EQ(medians.size(), 3u);
  // The index is both the row of kExpected and the position on the axis: levels 3, 7 and 10 stand
  // at 0, 1 and 2, not at their own numbers.
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(midpoints->at(i).y(), kExpected[i].bandMid);
    // Each level's median is a short line across its points.
    const QXYSeries* median = medians[static_cast<std::size_t>(i)];
    ASSERT_EQ(median->count(), 2);
    EXPECT_DOUBLE_EQ(median->at(0).y(), kExpected[i].median);
    EXPECT_DOUBLE_EQ(median->at(1).y(), kExpected[i].median);
    EXPECT_DOUBLE_EQ((median->at(0).x() + median->at(1).x()) / 2, i)
        << "levels stand at equal steps in their order";
    const auto* band = qobject_cast<QAreaSeries*>(bands[static_cast<std::size_t>(i)]);
    EXPECT_DOUBLE_EQ(band->upperSeries()->at(0).y(), kExpected[i].bandMax);
    EXPECT_DOUBLE_EQ(band->lowerSeries()->at(0).y(), kExpected[i].bandMin);
  }
  // Each employee stands near its level: 4 at level 3, 3 at level 7, 1 at level 10.
  int nearLevel[3] = {0, 0, 0};
  // Points are spread sideways around their level, so the nearest whole number gives the level
  // back. The spread may reach 0.35 at most, which keeps neighbouring levels apart. The range is
  // asserted before `level` is used as an index.
  for (int i = 0; i < employees->count(); ++i) {
    const double x = employees->at(i).x();
    const long level = std::lround(x);
    ASSERT_TRUE(level >= 0 && level < 3 && std::abs(x - static_cast<double>(level)) <= 0.35);
    ++nearLevel[level];
  }
  EXPECT_EQ(nearLevel[0], 4);
  EXPECT_EQ(nearLevel[1], 3);
  EXPECT_EQ(nearLevel[2], 1);

  // One legend entry per kind of mark, in Spanish without accents (markers show once the
  // chart stands in a scene).
  QGraphicsScene scene;
  // The scene takes ownership of the chart here, while the smart pointer still holds it.
  // removeItem below gives it back; a return between the two would let both delete it, so no
  // ASSERT belongs there.
  scene.addItem(chart.get());
  chart->resize(800, 600);
  // Lets Qt handle the pending layout events, on which the markers' visibility depends.
  QCoreApplication::processEvents();
  std::vector<std::string> legend;
  for (QLegendMarker* marker : chart->legend()->markers()) {
    // Three bands and three medians have markers of their own, but only one of each kind may be
    // visible; otherwise the legend would repeat its entries.
    if (marker->isVisible()) legend.push_back(marker->label().toStdString());
  }
  scene.removeItem(chart.get());
  EXPECT_EQ(legend, (std::vector<std::string>{chart_texts::Band, chart_texts::Midpoint,
                                              chart_texts::Employees, chart_texts::Median}));
  const auto* salaryAxis = qobject_cast<QCategoryAxis*>(chart->axes(Qt::Vertical).at(0));
  ASSERT_NE(salaryAxis, nullptr);
  EXPECT_EQ(salaryAxis->titleText(), chart_texts::SalaryAxis);
  // From where the lowest salary (390) and band (400) start, not from 0, to the highest
  // band (1500), with a little room.
  EXPECT_LE(salaryAxis->min(), 390);
  // The two bounds leave at most 60 below the lowest salary of 390, and those on the maximum at
  // most 60 above the highest band of 1500.
  EXPECT_GE(salaryAxis->min(), 330);
  EXPECT_GE(salaryAxis->max(), 1500);
  EXPECT_LE(salaryAxis->max(), 1560);
  EXPECT_EQ(chart->axes(Qt::Horizontal).at(0)->titleText(), chart_texts::LevelAxis);
}

TEST(CurveChart, PastTheThresholdEachLevelIsItsDistributionWithTheSalariesBeyondTheBand) {
  // Salaries 100 to 219 over a band 100 to 200: those above 200 are beyond it.
  auto employeesOf = [](std::size_t count) {
    CurveData data;
    CurveLevel& level = data.levels.emplace_back();
    level.label = "1";
    for (std::size_t i = 0; i < count; ++i) {
      level.add(100 + static_cast<double>(i % 120), 100, 200, static_cast<std::uint32_t>(i));
    }
    level.settleBand();
    return data;
  };
  ChartSession session;
  // Groups the series by name. An area is not a line series, so its upper edge stands for it,
  // which lets the callers treat every entry alike.
  auto seriesOf = [](const QChart& chart) {
    std::map<std::string, std::vector<const QXYSeries*>> named;
    for (QAbstractSeries* series : chart.series()) {
      const auto* xy = qobject_cast<QXYSeries*>(series);
      const auto* area = qobject_cast<QAreaSeries*>(series);
      named[series->name().toStdString()].push_back(area ? area->upperSeries() : xy);
    }
    return named;
  };
  // Exactly at the threshold each employee is still a point; one more, below, switches to the
  // distribution. The pair fixes which side the limit itself belongs to.
  const auto fewChart = buildCurveChart(employeesOf(kEveryEmployeeUpTo), "");
  const auto few = seriesOf(*fewChart);
  EXPECT_EQ(few.at(chart_texts::Employees).at(0)->count(), static_cast<int>(kEveryEmployeeUpTo));
  EXPECT_FALSE(few.count(chart_texts::Quartiles));

  const CurveData data = employeesOf(kEveryEmployeeUpTo + 1);
  const auto manyChart = buildCurveChart(data, "");
  const auto many = seriesOf(*manyChart);
  EXPECT_FALSE(many.count(chart_texts::Employees));
  ASSERT_EQ(many.at(chart_texts::Quartiles).size(), 1u);
  ASSERT_EQ(many.at(chart_texts::Percentiles).size(), 1u);
  // Only salaries beyond the band are points: at most 150 of them above, the highest kept.
  const QXYSeries* outliers = many.at(chart_texts::Outliers).at(0);
  ASSERT_GT(outliers->count(), 0);
  EXPECT_LE(outliers->count(), 150);
  // Thinning the outliers must not lose the extreme one: 219 is the largest salary the data holds
  // and has to be among the points kept.
  double highest = 0;
  for (int i = 0; i < outliers->count(); ++i) {
    EXPECT_GT(outliers->at(i).y(), 200);
    highest = std::max(highest, outliers->at(i).y());
  }
  EXPECT_DOUBLE_EQ(highest, 219);
}

// The two refusals have different statuses: an unknown extension is a mistake in the call, while a
// missing directory is a failure to write. Both messages begin with the output path, and neither
// leaves a file.
TEST(CurveChart, RefusesAnOutputItCannotWriteOrDoesNotKnow) {
  ScratchDir dir;
  const std::string input = dir.write("curva.txt", knownFile());
  struct Case {
    std::string out;
    int status;
    const char* message;
  } cases[] = {
      {dir.file("curva.pdf"), curve_status::Usage, "se escribe en un archivo .svg o .png"},
      {dir.file("no/existe/curva.svg"), curve_status::Output, "no se puede escribir"},
  };
  for (const Case& c : cases) {
    std::ostringstream err;
    EXPECT_EQ(writeCurve({input}, c.out, "", err), c.status) << c.out;
    EXPECT_NE(err.str().find(c.out + ": "), std::string::npos) << err.str();
    EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    EXPECT_FALSE(std::filesystem::exists(c.out));
  }
}

TEST(CurveChart, ChoosesTheOffscreenPlatformWhenThereIsNoDisplay) {
  // Qt chooses its platform when the application is constructed, so one left alive by an earlier
  // test would make the rest of this test meaningless.
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  std::vector<std::pair<std::string, std::string>> saved;
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    // The value is copied into a string before unsetenv, because the pointer from getenv may not
    // outlive the change.
    if (const char* value = std::getenv(name)) saved.emplace_back(name, value);
    ::unsetenv(name);
  }
  {
    // Lives in a block of its own so that the application is gone before the environment is put
    // back.
    ChartSession session;
    EXPECT_EQ(QGuiApplication::platformName(), "offscreen");
  }
  // The session leaves its choice in the environment, so it is removed before the saved values
  // return. Variables that were not set at the start stay unset.
  EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), "offscreen");
  ::unsetenv("QT_QPA_PLATFORM");
  for (const auto& [name, value] : saved) ::setenv(name.c_str(), value.c_str(), 1);
}

// The command line: FILE..., -o, --title, --width, --height, --summary, --csv.
CommandRun runCommand(const std::vector<std::string>& args) {
  return test::runCurveCommand(args);
}

TEST(CurveCommandLine, RunsTheChartAndTheSummaryFromItsOptions) {
  ScratchDir dir;
  const std::string input = dir.write("curva.txt", knownFile());
  const std::string png = dir.file("grafico.png");

  // Asks for the chart and the summary in one run: the table and the line about the written file
  // must both reach standard output, and the size given must be that of the image.
  CommandRun run = runCommand({"curve", input, "-o", png, "--width", "500", "--height", "300",
                               "--title", "Planta 2026", "--summary"});
  EXPECT_EQ(run.status, curve_status::Done) << run.err;
  EXPECT_EQ(QImage(QString::fromStdString(png)).size(), QSize(500, 300));
  EXPECT_NE(run.out.find("Curva salarial por nivel"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Grafico escrito: " + png + " (8 empleados en 3 niveles, 500x300"),
            std::string::npos)
      << run.out;

  run = runCommand({"curve", input, "--summary", "--csv"});
  EXPECT_EQ(run.status, curve_status::Done) << run.err;
  // Index 1 is the record after the headings, so nothing else may be printed before the CSV.
  EXPECT_EQ(lines(run.out).at(1), kExpected[0].csv);

  // Without -o and without --summary there is nothing to produce, which is an error of usage and
  // not an empty success.
  run = runCommand({"curve", input});
  EXPECT_EQ(run.status, curve_status::Usage);
  EXPECT_NE(run.err.find("indique -o"), std::string::npos) << run.err;

  // In order: --csv without the summary it formats, --title without a chart to carry it, a width
  // too small to accept, and no input file. Each must be refused before anything is printed.
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"curve", input, "--csv"},
        std::vector<std::string>{"curve", input, "--title", "Sin grafico", "--summary"},
        std::vector<std::string>{"curve", input, "-o", png, "--width", "20"},
        std::vector<std::string>{"curve", "-o", png}}) {
    run = runCommand(bad);
    EXPECT_EQ(run.status, curve_status::Usage) << bad.back();
    EXPECT_TRUE(run.out.empty()) << run.out;
  }
}

#endif  // DORKA_HAS_QT

}  // namespace
}  // namespace dorka::app
