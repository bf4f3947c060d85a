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
          std::to_string(row.aboveMax)};
}

}  // namespace

double median(std::vector<double> values) {
  if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  if (values.size() % 2 == 1) return values[middle];
  return (values[middle - 1] + values[middle]) / 2;
}

std::vector<LevelSummary> summarize(const CurveData& data) {
  std::vector<LevelSummary> rows;
  for (const CurveLevel& level : data.levels) {
    LevelSummary row;
    row.level = level.label;
    row.employees = level.points.size();
    row.bandMin = level.bandMin;
    row.bandMid = level.bandMid();
    row.bandMax = level.bandMax;
    std::vector<double> salaries, positions, compaRatios;
    for (const CurvePoint& point : level.points) {
      salaries.push_back(point.salary);
      positions.push_back(point.positionPercent);
      if (point.bandMid() > 0) compaRatios.push_back(point.salary / point.bandMid());
      row.belowMin += point.salary < point.bandMin ? 1 : 0;
      row.aboveMax += point.salary > point.bandMax ? 1 : 0;
    }
    row.medianSalary = median(salaries);
    row.meanSalary = std::accumulate(salaries.begin(), salaries.end(), 0.0) /
                     static_cast<double>(salaries.size());
    row.medianPositionPercent = median(positions);
    row.medianCompaRatio = median(compaRatios);
    rows.push_back(std::move(row));
  }
  return rows;
}

const std::vector<std::string>& summaryHeadings() {
  static const std::vector<std::string> headings{
      "Nivel",      "Empleados",  "Min. Banda", "Medio Banda", "Max. Banda", "Mediana Sal.",
      "Media Sal.", "Pos. % Max", "Compa",      "Bajo Min",    "Sobre Max"};
  return headings;
}

const std::vector<std::string>& summaryCsvNames() {
  static const std::vector<std::string> names{
      "nivel",       "empleados",       "minimo",        "medio",
      "maximo",      "mediana_salario", "media_salario", "posicion_pct_maximo",
      "compa_ratio", "bajo_minimo",     "sobre_maximo"};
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
