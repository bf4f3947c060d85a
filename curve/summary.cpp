/*
 * Reduces each salary level to one row of figures and prints the rows as an aligned table or as
 * CSV. The per-level summarize sorts a copy of the salaries for the median and percentiles, then
 * goes through the employees by index for what depends on each one's own band. Both printers take
 * their text from cells, whose order must match summaryHeadings and summaryCsvNames, since only
 * position ties a figure to its name.
 */
#include "curve/summary.h"

#include <fmt/format.h>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "curve/text_table.h"
#include "generate/number_text.h"

namespace dorka::curve {

namespace {

std::string fixed(double value, int places) {
  if (std::isnan(value)) return "-";
  return fmt::format("{:.{}f}", value, places);
}

// One row's cells, shared by the table and the CSV so both show the same figures.
std::vector<std::string> cells(const LevelSummary& row) {
  return {row.level,
          std::to_string(row.employees),
          numberText(row.bandMin),
          numberText(row.bandMid),
          numberText(row.bandMax),
          fixed(row.medianSalary, 1),
          fixed(row.meanSalary, 1),
          fixed(row.medianPositionPercent, 2),
          fixed(row.medianCompaRatio, 2),
          std::to_string(row.belowMin),
          std::to_string(row.aboveMax),
          fixed(row.p10Salary, 1),
          fixed(row.q1Salary, 1),
          fixed(row.q3Salary, 1),
          fixed(row.p90Salary, 1)};
}

}  // namespace

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  // The sort works on the parameter's own copy, so the caller's order stays. {10, 1, 3, 2} becomes
  // 1, 2, 3, 10 and gives 2.5.
  return quantileOfSorted(values, 1, 2);
}

LevelSummary summarize(const CurveLevel& level) {
  LevelSummary row;
  row.level = level.label;
  row.employees = level.employees();
  row.bandMin = level.bandMin;
  row.bandMid = level.bandMid();
  row.bandMax = level.bandMax;
  // A sorted copy, because the loops below need level.salaries in employee order: salaries[i]
  // belongs with bandOfEmployee(i).
  std::vector<double> values(level.salaries);
  std::sort(values.begin(), values.end());
  const SalaryDistribution spread = distributionOfSorted(values);
  row.medianSalary = spread.median;
  row.p10Salary = spread.p10;
  row.q1Salary = spread.q1;
  row.q3Salary = spread.q3;
  row.p90Salary = spread.p90;
  // Starting from 0.0 keeps the sum a double; an int start would cut the decimals at each
  // addition. A level without employees gives 0.0 / 0, NaN, shown as "-".
  row.meanSalary = std::accumulate(level.salaries.begin(), level.salaries.end(), 0.0) /
                   static_cast<double>(level.employees());
  // The same buffer, in turn, for the positions and the compa-ratios.
  values.clear();
  for (std::size_t i = 0; i < level.employees(); ++i) values.push_back(level.positionPercent(i));
  // The move hands the buffer to median; the clear that follows brings the moved-from vector back
  // to a known empty state before it is refilled.
  row.medianPositionPercent = median(std::move(values));
  values.clear();
  for (std::size_t i = 0; i < level.employees(); ++i) {
    const LevelBand& own = level.bandOfEmployee(i);
    const double salary = level.salaries[i];
    // Employees whose band has no positive midpoint are left out, so there can be fewer ratios
    // than employees. A salary of 1800 against a midpoint of 1500 gives 1.2.
    if (own.mid() > 0) values.push_back(salary / own.mid());
    // A salary equal to a limit is inside the band: with 1000 to 2000, 999 counts as below, 2001
    // as above, 1000 and 2000 as neither.
    row.belowMin += salary < own.min ? 1 : 0;
    row.aboveMax += salary > own.max ? 1 : 0;
  }
  row.medianCompaRatio = median(std::move(values));
  return row;
}

std::vector<LevelSummary> summarize(const CurveData& data) {
  std::vector<LevelSummary> rows;
  rows.reserve(data.levels.size());
  for (const CurveLevel& level : data.levels) rows.push_back(summarize(level));
  return rows;
}

const std::vector<std::string>& summaryHeadings() {
  // The workbook's level sheet puts its figures at fixed column numbers under these headings, so a
  // new order here has to be followed there.
  static const std::vector<std::string> headings{
      "Nivel",        "Empleados",  "Min. Banda", "Medio Banda", "Max. Banda",
      "Mediana Sal.", "Media Sal.", "Pos. % Max", "Compa",       "Bajo Min",
      "Sobre Max",    "P10 Sal.",   "Q1 Sal.",    "Q3 Sal.",     "P90 Sal."};
  return headings;
}

const std::vector<std::string>& summaryCsvNames() {
  static const std::vector<std::string> names{"nivel",
                                              "empleados",
                                              "minimo",
                                              "medio",
                                              "maximo",
                                              "mediana_salario",
                                              "media_salario",
                                              "posicion_pct_maximo",
                                              "compa_ratio",
                                              "bajo_minimo",
                                              "sobre_maximo",
                                              "percentil_10_salario",
                                              "cuartil_1_salario",
                                              "cuartil_3_salario",
                                              "percentil_90_salario"};
  return names;
}

void printSummaryTable(const std::vector<LevelSummary>& rows, std::ostream& out) {
  std::vector<TableColumn> columns;
  for (const std::string& heading : summaryHeadings()) columns.push_back({heading, true});
  out << "Curva salarial por nivel (salario mensual y banda en miles)\n";
  std::vector<TableRow> table;
  for (const LevelSummary& row : rows) table.push_back(cells(row));
  printTable(out, columns, table);
}

void printSummaryCsv(const std::vector<LevelSummary>& rows, std::ostream& out, CsvCells csv) {
  printCsvRow(out, summaryCsvNames(), csv);
  for (const LevelSummary& row : rows) printCsvRow(out, cells(row), csv);
}

}  // namespace dorka::curve
