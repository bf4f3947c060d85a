/*
 * Measures how far the policy line moved between two periods and prints the result as text or CSV.
 * comparePolicies chooses the points, evaluates both fitted lines there and stores the changes
 * with the earlier report. The later report is not stored, so printPolicyChange must be given the
 * same one that was compared.
 */
#include "curve/policy_compare.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <ostream>

#include "curve/policy_report.h"
#include "curve/text_table.h"
#include "generate/number_text.h"

namespace dorka::curve {

// Takes a copy because it sorts. For 10, 20, 30, 40 the first quartile has rank 0.75, giving 10 +
// 10 * 0.75 = 17.5; the others are 25 and 32.5.
std::vector<double> quartiles(std::vector<double> values) {
  // Without this return, size() - 1 would wrap around on an empty list.
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  std::vector<double> out;
  for (double q : {0.25, 0.5, 0.75}) {
    const double rank = q * static_cast<double>(values.size() - 1);
    const auto low = static_cast<std::size_t>(std::floor(rank));
    // The clamp matters for a single value, where low + 1 would be past the end; the three
    // quartiles are then that value.
    const std::size_t high = std::min(low + 1, values.size() - 1);
    out.push_back(values[low] + (values[high] - values[low]) * (rank - static_cast<double>(low)));
  }
  return out;
}

PolicyPeriods comparePolicies(PolicyReport earlier, const PolicyData& earlierData,
                              const PolicyReport& later, const PolicyData& laterData) {
  PolicyPeriods periods;
  periods.earlierFiles = earlierData.files;
  periods.laterFiles = laterData.files;
  std::vector<double> at;
  // Only the later report's survey decides the points. Without one, an empty later period yields
  // no changes.
  if (later.market) {
    periods.atSurvey = true;
    for (const SurveyRow& row : later.market->survey.rows) at.push_back(row.points);
  } else {
    at = quartiles(laterData.points);
  }
  for (double points : at) {
    periods.changes.push_back({points, earlier.line.at(points), later.line.at(points)});
  }
  // Moved only after the loop, which still reads earlier.line.
  periods.earlier = std::move(earlier);
  return periods;
}

void printPolicyChange(const PolicyPeriods& periods, const PolicyReport& later, bool csv,
                       CsvCells cells, std::ostream& out) {
  const auto figure = [csv](double value, int places) {
    return csv ? exactNumber(value) : fmt::format("{:.{}f}", value, places);
  };
  if (csv) {
    printCsvRow(out, {"periodo", "archivos", "modelo", "a", "b", "r2", "empleados"}, cells);
    const std::pair<const char*, const PolicyReport*> sides[] = {{"antes", &periods.earlier},
                                                                 {"ahora", &later}};
    for (const auto& [name, report] : sides) {
      // The side is told by the report's address, not by its name.
      const auto& files = report == &later ? periods.laterFiles : periods.earlierFiles;
      printCsvRow(out,
                  {name, fmt::format("{}", fmt::join(files, " ")), modelName(report->line.model),
                   exactNumber(report->line.a), exactNumber(report->line.b),
                   exactNumber(report->line.r2), std::to_string(report->line.employees)},
                  cells);
    }
    // The two tables differ in width, seven columns against four, so an empty record parts them.
    out << "\r\n";
    printCsvRow(out, {"puntos", "linea_antes", "linea_ahora", "cambio_pct"}, cells);
  } else {
    // The heading names the later model for both periods, so both reports must have been fitted
    // with the same one.
    out << fmt::format("Cambio de la linea de politica (modelo {} en los dos periodos)\n",
                       modelName(later.line.model));
    out << fmt::format("  Antes ({}): salario = {}  (R2 {:.4f}, {} empleados)\n",
                       fmt::join(periods.earlierFiles, ", "), periods.earlier.line.equation(),
                       periods.earlier.line.r2, periods.earlier.line.employees);
    out << fmt::format("  Ahora ({}): salario = {}  (R2 {:.4f}, {} empleados)\n",
                       fmt::join(periods.laterFiles, ", "), later.line.equation(), later.line.r2,
                       later.line.employees);
    out << (periods.atSurvey ? "En los puntos de la encuesta\n"
                             : "En los cuartiles de los puntos de ahora\n");
  }
  std::vector<TableRow> rows;
  for (const LineChange& change : periods.changes) {
    // The text table rounds points to one decimal, 123.456 to 123.5; CSV skips that rounding.
    rows.push_back(
        {csv ? exactNumber(change.points) : numberText(std::round(change.points * 10) / 10),
         figure(change.before, 1), figure(change.after, 1), figure(change.changePercent(), 2)});
  }
  if (csv) {
    for (const TableRow& row : rows) printCsvRow(out, row, cells);
  } else {
    printTable(out,
               {{"Puntos", true}, {"Linea antes", true}, {"Linea ahora", true}, {"Cambio %", true}},
               rows);
  }
  out << (csv ? "\r\n" : "\n");
}

}  // namespace dorka::curve
