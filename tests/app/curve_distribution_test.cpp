// The distribution a chart draws past the point threshold: the same figures as the summary
// prints, and those of Python's statistics over the same salaries.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/curve.h"
#include "curve/chart_layout.h"
#include "curve/summary.h"
#include "tests/app/salary_fixture.h"
#ifdef DORKA_HAS_QT
#include <QtCharts/QAreaSeries>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>

#include "curve/chart.h"
#endif

namespace dorka::app {
namespace {

using namespace curve;
using test::employeeRecord;
using test::fileLine;
using test::headerLine;
using test::ScratchDir;

// Two levels past the threshold together, their salaries scattered over and beyond the band.
struct Level {
  const char* label;
  int count;
  // Salaries run from `base` up to `base + spread - 1`, and the multiplier decides the order in
  // which they are visited.
  int base, spread, multiplier;
  const char* bandMin;
  const char* bandMax;
};
// Level 4 covers 300 to 1299 around a band of 400 to 1000, and level 9 covers 900 to 2899 around
// 1200 to 2400, so both have salaries below, inside and above.
const Level kLevels[] = {{"4", 1700, 300, 1000, 7919, "400", "1000"},
                         {"9", 901, 900, 2000, 104729, "1200", "2400"}};

std::vector<std::vector<int>> salariesOf() {
  std::vector<std::vector<int>> salaries;
  for (const Level& level : kLevels) {
    auto& values = salaries.emplace_back();
    for (int i = 0; i < level.count; ++i) {
      // Neither multiplier shares a factor with its spread, so values repeat only after a full
      // round. At level 4, i = 1 gives 300 + 919 = 1219 and i = 2 gives 300 + 838 = 1138; the
      // salaries are scattered, not sorted.
      values.push_back(level.base +
                       static_cast<int>((static_cast<long>(i) * level.multiplier) % level.spread));
    }
  }
  return salaries;
}

std::string fileOf(const std::vector<std::vector<int>>& salaries) {
  std::string bytes = headerLine();
  int sequence = 0;
  // Walks `kLevels` by index because `salaries` has one row per level in the same order.
  for (std::size_t l = 0; l < std::size(kLevels); ++l) {
    for (const int salary : salaries[l]) {
      bytes += fileLine(employeeRecord(++sequence, "E",
                                       {kLevels[l].label, std::to_string(salary),
                                        kLevels[l].bandMin, kLevels[l].bandMax, " 50.00"}));
    }
  }
  return bytes;
}

// p10, q1, median, q3, p90 of each level, as Python's statistics computes them.
std::vector<std::vector<double>> pythonFigures(const ScratchDir& dir,
                                               const std::vector<std::vector<int>>& salaries) {
  std::ostringstream text;
  for (const auto& level : salaries) {
    for (const int salary : level) text << salary << ' ';
    text << '\n';
  }
  const std::string input = dir.write("salarios.txt", text.str());
  // The inclusive method places a quantile at (n - 1) × p in the sorted salaries. The 901 of level
  // 9 put the first quartile exactly on index 225, while the 1700 of level 4 put it at 424.75,
  // between two salaries. `repr` prints enough digits to read the same double back.
  const std::string script =
      "import statistics as s, sys\n"
      "for line in open(sys.argv[1]):\n"
      "    d = [float(v) for v in line.split()]\n"
      "    q = s.quantiles(d, n=4, method='inclusive')\n"
      "    t = s.quantiles(d, n=10, method='inclusive')\n"
      "    print(repr(t[0]), repr(q[0]), repr(s.median(d)), repr(q[2]), repr(t[8]))\n";
  const std::string scriptPath = dir.write("cuantiles.py", script);
  FILE* pipe = ::popen(("/usr/bin/python3 '" + scriptPath + "' '" + input + "'").c_str(), "r");
  std::vector<std::vector<double>> figures;
  // An empty result makes the caller's check on the number of levels fail, so a missing pipe does
  // not pass unnoticed.
  if (pipe == nullptr) return figures;
  std::string out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  // Called once the output has been read to its end; it waits for Python and gives its exit
  // status.
  EXPECT_EQ(::pclose(pipe), 0) << out;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    auto& row = figures.emplace_back();
    for (double value; fields >> value;) row.push_back(value);
  }
  return figures;
}

TEST(CurveDistribution, TheSummaryGivesPythonsQuartilesAndPercentilesOfEverySalary) {
  ScratchDir dir;
  const auto salaries = salariesOf();
  const std::string path = dir.write("curva.txt", fileOf(salaries));
  const auto python = pythonFigures(dir, salaries);
  ASSERT_EQ(python.size(), std::size(kLevels));

  std::ostringstream err;
  int status = -1;
  const std::optional<CurveData> data = loadCurve({path}, err, status);
  ASSERT_TRUE(data) << err.str();
  // With every employee drawn as a point the chart would show no distribution, so the data must be
  // past the threshold for this test to mean anything.
  ASSERT_FALSE(drawsEveryEmployee(*data)) << "past the threshold";
  const auto rows = summarize(*data);
  ASSERT_EQ(rows.size(), std::size(kLevels));
  for (std::size_t l = 0; l < rows.size(); ++l) {
    SCOPED_TRACE(kLevels[l].label);
    const LevelSummary& r = rows[l];
    // In the order of the columns that the Python script prints, since the two are compared by
    // position.
    const double ours[] = {r.p10Salary, r.q1Salary, r.medianSalary, r.q3Salary, r.p90Salary};
    ASSERT_EQ(python[l].size(), 5u);
    for (std::size_t k = 0; k < 5; ++k) EXPECT_NEAR(ours[k], python[l][k], 1e-9) << k;
  }
}

#ifdef DORKA_HAS_QT

// The chart's box, whiskers and median of each level are the figures of `curve --summary
// --csv` on the same file.
TEST(CurveDistribution, TheChartDrawsTheFiguresTheSummaryPrints) {
  ScratchDir dir;
  const std::string path = dir.write("curva.txt", fileOf(salariesOf()));
  std::ostringstream csv, err;
  ASSERT_EQ(printSummary({path}, true, csv, err), curve_status::Done) << err.str();
  std::vector<std::vector<double>> printed;  // per level: p10, q1, median, q3, p90
  std::istringstream records(csv.str());
  std::string record;
  std::getline(records, record);  // the names
  while (std::getline(records, record)) {
    std::vector<std::string> f;
    std::istringstream fields(record);
    for (std::string field; std::getline(fields, field, ',');) f.push_back(field);
    // Guards the fixed positions used next, which a column added or removed would shift.
    ASSERT_EQ(f.size(), 15u) << record;
    // Picks the columns by position and puts the median, column 5, between the quartiles in
    // columns 12 and 13, to match the order of `drawn`.
    printed.push_back(
        {std::stod(f[11]), std::stod(f[12]), std::stod(f[5]), std::stod(f[13]), std::stod(f[14])});
  }
  ASSERT_EQ(printed.size(), std::size(kLevels));

  int status = -1;
  const std::optional<CurveData> data = loadCurve({path}, err, status);
  ASSERT_TRUE(data);
  ChartSession session;
  const auto chart = buildCurveChart(*data, "");
  // Figures start as NaN, which is near no number, so one that is never drawn fails the comparison
  // at the end.
  std::vector<std::vector<double>> drawn(std::size(kLevels), std::vector<double>(5, NAN));
  std::size_t boxes = 0, whiskers = 0, medians = 0;
  for (QAbstractSeries* series : chart->series()) {
    // Series carry no level, so the nth box, whisker or median is taken as that of the nth level.
    // This relies on the chart adding them in level order; `at` throws if there are more than
    // levels.
    if (series->name() == chart_texts::Quartiles) {
      const auto* box = qobject_cast<QAreaSeries*>(series);
      drawn.at(boxes)[1] = box->lowerSeries()->at(0).y();
      // The counter moves on only with the second edge, so both quartiles land in the same level.
      drawn.at(boxes++)[3] = box->upperSeries()->at(0).y();
    } else if (series->name() == chart_texts::Percentiles) {
      const auto* line = qobject_cast<QXYSeries*>(series);
      drawn.at(whiskers)[0] = line->at(0).y();
      // The whisker's first point is p10 and its last is p90, however many points lie between
      // them.
      drawn.at(whiskers++)[4] = line->at(line->count() - 1).y();
    } else if (series->name() == chart_texts::Median) {
      drawn.at(medians++)[2] = qobject_cast<QXYSeries*>(series)->at(0).y();
    }
  }
  // Checked before the figures, so a missing series is reported as a wrong count and not just as
  // NaN differences.
  ASSERT_EQ(boxes, std::size(kLevels));
  ASSERT_EQ(whiskers, std::size(kLevels));
  ASSERT_EQ(medians, std::size(kLevels));
  for (std::size_t l = 0; l < std::size(kLevels); ++l) {
    for (std::size_t k = 0; k < 5; ++k) {
      // The summary prints one decimal.
      EXPECT_NEAR(drawn[l][k], printed[l][k], 0.05) << kLevels[l].label << " " << k;
    }
  }
}

#endif

}  // namespace
}  // namespace dorka::app
