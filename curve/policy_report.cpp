/*
 * Writes the policy report either as Spanish tables for people or as CSV for programs. printPolicy
 * prints the line's head, the levels and, when there is a survey, the market, with a gap after
 * each section. PolicyEmployeeTable is separate: its constructor prints the headings, and each
 * call to line() then adds at most one employee. Computed figures are rounded for people and keep
 * every digit in CSV, where a value that is not finite becomes an empty cell instead of a dash.
 */
#include "curve/policy_report.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <ostream>

#include "generate/number_text.h"
#include "generate/text.h"

namespace dorka::curve {

namespace {

// The dash covers ratios without a meaningful result, such as a division by zero. The precision is
// itself an argument: fixed(12.5, 2) gives 12.50.
std::string fixed(double value, int places) {
  if (!std::isfinite(value)) return "-";
  return fmt::format("{:.{}f}", value, places);
}

// For the text tables; CSV leaves an unnamed level as an empty cell, so programs can tell it from
// a level with a name.
std::string levelName(const std::string& level) {
  return level.empty() ? "sin nivel" : level;
}

// A figure for people (`places` decimals) or for programs (every digit).
std::string figure(double value, int places, bool csv) {
  return csv ? exactNumber(value) : fixed(value, places);
}

// columns and csvNames describe the same cells for the two formats, so both must follow the order
// of each row's cells.
void printRows(std::ostream& out, bool csv, CsvCells cells, const std::vector<TableColumn>& columns,
               const std::vector<std::string>& csvNames, const std::vector<TableRow>& rows) {
  if (csv) {
    printCsvRow(out, csvNames, cells);
    for (const TableRow& row : rows) printCsvRow(out, row, cells);
  } else {
    printTable(out, columns, rows);
  }
}

// Between two tables: an empty line, or an empty CSV record.
void gap(std::ostream& out, bool csv) {
  out << (csv ? "\r\n" : "\n");
}

void printLineHead(const PolicyReport& report, bool csv, CsvCells cells, std::ostream& out) {
  const PolicyLine& line = report.line;
  if (csv) {
    printCsvRow(out,
                {"modelo", "elegido", "a", "b", "r2", "r2_ajuste", "empleados", "tolerancia_pct",
                 "bajo_linea", "dentro", "sobre_linea"},
                cells);
    // After an automatic choice there is one CSV row per model tried; otherwise just the row of
    // the line in use.
    const std::vector<PolicyLine> lines = report.automatic ? report.tried : std::vector{line};
    for (const PolicyLine& l : lines) {
      // The tolerance and the three counts come from the report, not from l, so they repeat on
      // every row. On a row marked "no" they still describe the chosen line, not that model.
      const bool chosen = l.model == line.model;
      printCsvRow(out,
                  {modelName(l.model), chosen ? "si" : "no", exactNumber(l.a), exactNumber(l.b),
                   exactNumber(l.r2), exactNumber(l.r2Fitted), std::to_string(l.employees),
                   exactNumber(report.tolerance), std::to_string(report.places[0]),
                   std::to_string(report.places[1]), std::to_string(report.places[2])},
                  cells);
    }
    return;
  }
  out << "Linea de politica salarial: salario mensual (miles) frente a puntos HAY\n";
  out << "Modelo: " << modelName(line.model);
  if (report.automatic) {
    std::vector<std::string> each;
    for (const PolicyLine& l : report.tried) {
      each.push_back(fmt::format("{} {}", modelName(l.model), fixed(l.r2, 4)));
    }
    out << fmt::format(" (elegido por el mayor R2 sobre el salario: {})", fmt::join(each, ", "));
  }
  out << "\n";
  out << "Ecuacion: salario = " << line.equation() << "\n";
  out << "R2: " << fixed(line.r2, 4) << " sobre el salario";
  // The linear model is fitted on the salary itself, so a second R2 would add nothing. The two
  // curves are solved on the logarithm, where R2 can differ from the one on the salary.
  if (line.model != PolicyModel::Linear) {
    out << " (" << fixed(line.r2Fitted, 4) << " sobre el logaritmo del salario, como LOGEST)";
  }
  out << "\n";
  out << fmt::format(
      "Empleados en la linea: {}; puntos de {} a {}; tolerancia +-{} %: {} bajo la linea, {} "
      "dentro, {} sobre la linea\n",
      line.employees, numberText(report.minPoints), numberText(report.maxPoints),
      numberText(report.tolerance), report.places[0], report.places[1], report.places[2]);
}

// The market columns are added under the same flag in three places: the headings, the CSV names
// and each row. A column added to one must be added to the others at the same position, or the
// cells shift under the wrong heading.
void printLevels(const PolicyReport& report, bool csv, CsvCells cells, std::ostream& out) {
  const bool market = report.market.has_value();
  std::vector<TableColumn> columns = {
      {"Nivel", true},         {"Empleados", true}, {"Puntos medios", true},
      {"Salario medio", true}, {"Linea", true},     {"% de la linea", true},
      {"Bajo la linea", true}, {"Dentro", true},    {"Sobre la linea", true}};
  std::vector<std::string> names = {"nivel",         "empleados", "puntos_medios",
                                    "salario_medio", "linea",     "pct_linea",
                                    "bajo_linea",    "dentro",    "sobre_linea"};
  if (market) {
    columns.insert(columns.end(), {{"Mercado P50", true},
                                   {"Competitividad %", true},
                                   {"Bajo P25", true},
                                   {"Sobre P75", true}});
    names.insert(names.end(), {"mercado_p50", "competitividad_pct", "bajo_p25", "sobre_p75"});
  }
  std::vector<TableRow> rows;
  for (const LevelPolicy& level : report.levels) {
    // The percentage sets the level's mean salary against its line value: 4500 against 5000 gives
    // 90.00. If the line value were 0, the quotient would not be finite and the cell would show a
    // dash, or stay empty in CSV.
    TableRow row = {csv ? level.level : levelName(level.level),
                    std::to_string(level.employees),
                    figure(level.meanPoints, 1, csv),
                    figure(level.meanSalary, 1, csv),
                    figure(level.lineAtMean, 1, csv),
                    figure(level.meanSalary / level.lineAtMean * 100, 2, csv),
                    std::to_string(level.places[0]),
                    std::to_string(level.places[1]),
                    std::to_string(level.places[2])};
    if (market) {
      row.insert(row.end(),
                 {figure(level.marketAtMean, 1, csv), figure(level.competitiveness(), 2, csv),
                  std::to_string(level.belowP25), std::to_string(level.aboveP75)});
    }
    rows.push_back(std::move(row));
  }
  if (!csv) {
    out << "Por nivel (a los puntos medios del nivel; salario medio en % de la linea"
        << (market ? "; competitividad: la linea de la empresa en % de la del mercado P50" : "")
        << ")\n";
  }
  printRows(out, csv, cells, columns, names, rows);
}

// Requires report.market to be set, since it is dereferenced unchecked; printPolicy tests it
// first.
void printMarket(const PolicyReport& report, bool csv, CsvCells cells, std::ostream& out) {
  const MarketReport& market = *report.market;
  if (!csv) {
    out << fmt::format("Mercado ({}, modelo {}):\n", market.survey.path,
                       modelName(report.line.model));
    const std::pair<const char*, const PolicyLine*> lines[] = {
        {"P25", &market.lines.p25}, {"P50", &market.lines.p50}, {"P75", &market.lines.p75}};
    for (const auto& [name, line] : lines) {
      out << fmt::format("  {}: salario = {}  (R2 {})\n", name, line->equation(),
                         fixed(line->r2, 4));
    }
    out << fmt::format("  Empleados bajo la linea P25 del mercado: {}; sobre la linea P75: {}\n\n",
                       market.belowP25, market.aboveP75);
  } else {
    printCsvRow(out, {"percentil", "a", "b", "r2", "r2_ajuste", "bajo_p25", "sobre_p75"}, cells);
    const std::pair<const char*, const PolicyLine*> lines[] = {
        {"p25", &market.lines.p25}, {"p50", &market.lines.p50}, {"p75", &market.lines.p75}};
    // The two employee counts belong to the whole market section, so they repeat on each
    // percentile's row.
    for (const auto& [name, line] : lines) {
      printCsvRow(out,
                  {name, exactNumber(line->a), exactNumber(line->b), exactNumber(line->r2),
                   exactNumber(line->r2Fitted), std::to_string(market.belowP25),
                   std::to_string(market.aboveP75)},
                  cells);
    }
    // The next table has other columns, so an empty record marks where it begins. The text branch
    // gets its empty line from the double newline above.
    gap(out, csv);
  }
  const std::vector<TableColumn> columns = {{"Puntos", true},
                                            {"P25", true},
                                            {"P50", true},
                                            {"P75", true},
                                            {"Mercado P50 (linea)", true},
                                            {"Linea de la empresa", true},
                                            {"Competitividad %", true}};
  const std::vector<std::string> names = {
      "puntos", "p25", "p50", "p75", "mercado_p50", "linea_empresa", "competitividad_pct"};
  std::vector<TableRow> rows;
  // The survey's own values go through numberText in both formats; the computed ones go through
  // figure, so their rounding depends on the format.
  for (const SurveyComparison& at : market.atSurvey) {
    rows.push_back({numberText(at.survey.points), numberText(at.survey.p25),
                    numberText(at.survey.p50), numberText(at.survey.p75), figure(at.market, 1, csv),
                    figure(at.company, 1, csv), figure(at.competitiveness(), 2, csv)});
  }
  if (!csv) out << "En los puntos de la encuesta\n";
  printRows(out, csv, cells, columns, names, rows);
}

}  // namespace

std::string exactNumber(double value) {
  if (!std::isfinite(value)) return "";
  return fmt::format("{}", value);
}

// Both limits count as inside: with P25 at 4000 and P75 at 6000 for these points, a salary of 4000
// is "P25 a P75" and 3999 is "bajo P25". The lines are fitted independently, so should they cross,
// the P25 test wins because it comes first.
const char* marketPlace(const MarketLines& lines, double points, double salary) {
  if (salary < lines.p25.at(points)) return "bajo P25";
  if (salary > lines.p75.at(points)) return "sobre P75";
  return "P25 a P75";
}

// Goes through the reasons by their numeric value, which is also the index into data.excluded.
// firstExcluded may name fewer lines than were counted; the message then ends in ", ...", as with
// 12 counted and 5 named.
void reportExcluded(const PolicyData& data, std::ostream& err) {
  for (std::size_t kind = 0; kind < kPolicyExclusions; ++kind) {
    const std::size_t count = data.excluded[kind];
    if (count == 0) continue;
    const auto reason = static_cast<PolicyExclusion>(kind);
    std::vector<std::string> named;
    for (const ExcludedLine& e : data.firstExcluded) {
      if (e.reason == reason) named.push_back(fmt::format("{}:{}", data.files[e.file], e.line));
    }
    err << fmt::format("aviso: {} lineas {}; no entran en la linea de politica ({}{})\n", count,
                       describe(reason), fmt::join(named, ", "),
                       count > named.size() ? ", ..." : "");
  }
}

void printPolicy(const PolicyReport& report, bool csv, CsvCells cells, std::ostream& out) {
  printLineHead(report, csv, cells, out);
  gap(out, csv);
  printLevels(report, csv, cells, out);
  gap(out, csv);
  if (report.market) {
    printMarket(report, csv, cells, out);
    // The trailing gap separates the report from whatever the caller prints next on the same
    // stream.
    gap(out, csv);
  }
}

// Both lists are built on first use and live until the program ends, so the returned reference
// stays valid. plain must be declared first because withMarket copies it.
const std::vector<TableColumn>& PolicyEmployeeTable::columns(bool market) {
  static const std::vector<TableColumn> plain = {
      {"Archivo", false},      {"Linea", true},    {"Cedula", false}, {"Nombre", false},
      {"Nivel", true},         {"Puntos", true},   {"Salario", true}, {"Valor de la linea", true},
      {"% de la linea", true}, {"Posicion", false}};
  static const std::vector<TableColumn> withMarket = [] {
    std::vector<TableColumn> columns = plain;
    columns.push_back({"Mercado", false});
    return columns;
  }();
  return market ? withMarket : plain;
}

// One name per heading of columns() and per cell of cells(), in the same order; a change to one of
// the three has to be made in all.
const std::vector<std::string>& PolicyEmployeeTable::csvNames(bool market) {
  static const std::vector<std::string> plain = {"archivo",   "linea",   "cedula",  "nombre",
                                                 "nivel",     "puntos",  "salario", "valor_linea",
                                                 "pct_linea", "posicion"};
  static const std::vector<std::string> withMarket = [] {
    std::vector<std::string> names = plain;
    names.emplace_back("mercado");
    return names;
  }();
  return market ? withMarket : plain;
}

// s and line must describe the same employee: the figures come from the sample, the identity
// number and name from the record. The position is decided from the same unrounded percent that
// goes into the row.
std::vector<std::string> PolicyEmployeeTable::cells(const PolicyReport& report,
                                                    const PolicyData& data, const PolicySample& s,
                                                    const SalaryLine& line) {
  const double value = report.line.at(s.points);
  const double percent = percentOfLine(report.line, s.points, s.salary);
  std::vector<std::string> cells = {data.files[s.file],
                                    std::to_string(s.line),
                                    std::string(trimmedColumn(line.record, &Txn::CDLEMP)),
                                    std::string(trimmedColumn(line.record, &Txn::NMBEMP)),
                                    data.levels[s.level],
                                    numberText(s.points),
                                    numberText(s.salary),
                                    exactNumber(value),
                                    exactNumber(percent),
                                    describe(placeAgainstLine(percent, report.tolerance))};
  // Added last, where columns(true) and csvNames(true) place the market heading.
  if (report.market) cells.emplace_back(marketPlace(report.market->lines, s.points, s.salary));
  return cells;
}

PolicyEmployeeTable::PolicyEmployeeTable(const PolicyReport& report, const PolicyData& data,
                                         bool csv, CsvCells cells, std::ostream& out)
    : report_(report), data_(data), csv_(csv), cells_(cells), out_(out) {
  const bool market = report.market.has_value();
  // CSV needs no widths, so the names are all it has to prepare.
  if (csv_) {
    printCsvRow(out_, csvNames(market), cells_);
    return;
  }
  columns_ = columns(market);
  std::size_t fileWidth = 0;
  for (const std::string& file : data.files) fileWidth = std::max(fileWidth, text::length(file));
  // Nine characters fit "sin nivel", which line() writes for an empty level.
  std::size_t levelWidth = 9;
  for (const std::string& level : data.levels) {
    levelWidth = std::max(levelWidth, text::length(level));
  }
  // Rows are printed as they arrive, so widths must be settled before the first one. File names
  // and levels can be measured now; the other columns get fixed widths. The order is that of
  // columns().
  widths_ = {fileWidth, 6, 12, 30, levelWidth, 8, 10, 17, 13, 14};
  // Nine is the length of "P25 a P75" and "sobre P75", the longest texts marketPlace returns.
  if (market) widths_.push_back(9);
  for (std::size_t i = 0; i < widths_.size(); ++i) {
    // A heading may be wider than its data: "Archivo" needs 7 where a file called a.csv needs 5.
    widths_[i] = std::max(widths_[i], text::length(columns_[i].heading));
  }
  out_ << "Por empleado (salario en % del valor de la linea en sus puntos)\n";
  printTableHeadings(out_, columns_, widths_);
}

void PolicyEmployeeTable::line(std::uint32_t file, const SalaryLine& line) {
  // Once the last employee is printed, further lines are ignored and sample() is not asked past
  // the end.
  if (next_ >= data_.employees()) return;
  const PolicySample s = data_.sample(next_);
  if (s.file != file || s.line != line.number) return;
  ++next_;
  std::vector<std::string> row = cells(report_, data_, s, line);
  if (csv_) {
    printCsvRow(out_, row, cells_);
    return;
  }
  // Cells 7 and 8 hold the line's value and the percentage with every digit; people get them
  // rounded. The position in cell 9 was decided before rounding, so a percentage very near the
  // tolerance may look as if it were exactly on it.
  row[1 + 6] = fixed(report_.line.at(s.points), 1);
  row[1 + 7] = fixed(percentOfLine(report_.line, s.points, s.salary), 2);
  if (row[4].empty()) row[4] = levelName(row[4]);
  printTableRow(out_, columns_, widths_, row);
}

}  // namespace dorka::curve
