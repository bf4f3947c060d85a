#include "curve/compare.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <ostream>

#include "curve/chart_texts.h"
#include "curve/summary.h"
#include "curve/text_table.h"
#include "generate/number_text.h"

namespace dorka::curve {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

BandPlace placeIn(double salary, double bandMin, double bandMax) {
  if (!(bandMax > 0)) return BandPlace::NoBand;
  if (salary < bandMin) return BandPlace::Below;
  if (salary > bandMax) return BandPlace::Above;
  return BandPlace::Inside;
}

EmployeeSide sideOf(const SalaryFile& file, const SalaryLine& line) {
  const LineText& record = line.record;
  EmployeeSide side;
  side.file = file.path;
  side.line = line.number;
  side.level = levelLabel(trimmedColumn(record, &Txn::CDGESCNIV));
  side.salary = readDouble(trimmedColumn(record, &Txn::SLRMESACT));
  side.bandMin = readDouble(trimmedColumn(record, &Txn::VLRMINESC));
  side.bandMax = readDouble(trimmedColumn(record, &Txn::VLRMAXESC));
  side.place = placeIn(side.salary, side.bandMin, side.bandMax);
  return side;
}

// A period's sound data lines in file order, with what they are matched by.
struct PeriodLine {
  const SalaryFile* file;
  const SalaryLine* line;
  std::string_view identity;  // empty: no identity (blank, all zeros)
  std::string_view name;
  std::string level;
};

std::vector<PeriodLine> periodLines(const std::vector<SalaryFile>& files) {
  std::vector<PeriodLine> lines;
  for (const SalaryFile& file : files) {
    for (const SalaryLine& line : file.lines) {
      if (!line.inFigures()) continue;
      lines.push_back({&file, &line, identityNumber(line.record),
                       trimmedColumn(line.record, &Txn::NMBEMP),
                       levelLabel(trimmedColumn(line.record, &Txn::CDGESCNIV))});
    }
  }
  return lines;
}

constexpr std::size_t kNoMatch = static_cast<std::size_t>(-1);

// Which earlier line each later line is, by index; kNoMatch for an entry.
struct Matches {
  std::vector<std::size_t> earlierOf;  // per later line
  std::vector<bool> earlierTaken;      // per earlier line
  std::size_t repeatedIdentities = 0;
  std::size_t sharedNameLines = 0;
  std::vector<std::string> sharedNames;

  void pair(std::size_t later, std::size_t earlier) {
    earlierOf[later] = earlier;
    earlierTaken[earlier] = true;
  }
};

// Lines with an identity number: by it, a repeated number in the order of the files.
void matchByIdentity(const std::vector<PeriodLine>& earlier, const std::vector<PeriodLine>& later,
                     Matches& m) {
  std::map<std::string_view, std::deque<std::size_t>> waiting;
  for (std::size_t i = 0; i < earlier.size(); ++i) {
    if (earlier[i].identity.empty()) continue;
    auto& same = waiting[earlier[i].identity];
    m.repeatedIdentities += same.empty() ? 0 : 1;
    same.push_back(i);
  }
  std::map<std::string_view, std::size_t> seenLater;
  for (std::size_t i = 0; i < later.size(); ++i) {
    if (later[i].identity.empty()) continue;
    m.repeatedIdentities += seenLater[later[i].identity]++ == 0 ? 0 : 1;
    auto found = waiting.find(later[i].identity);
    if (found == waiting.end() || found->second.empty()) continue;
    m.pair(i, found->second.front());
    found->second.pop_front();
  }
}

// Lines without an identity number: by name, among the lines without one; where a name is
// shared within a period, by name and level; where that too is shared, not at all.
void matchByName(const std::vector<PeriodLine>& earlier, const std::vector<PeriodLine>& later,
                 Matches& m) {
  struct Named {
    std::vector<std::size_t> earlier, later;
  };
  std::map<std::string_view, Named> byName;
  for (std::size_t i = 0; i < earlier.size(); ++i) {
    if (earlier[i].identity.empty()) byName[earlier[i].name].earlier.push_back(i);
  }
  for (std::size_t i = 0; i < later.size(); ++i) {
    if (later[i].identity.empty()) byName[later[i].name].later.push_back(i);
  }
  for (const auto& [name, named] : byName) {
    if (named.earlier.empty() || named.later.empty()) continue;
    if (named.earlier.size() == 1 && named.later.size() == 1) {
      m.pair(named.later[0], named.earlier[0]);
      continue;
    }
    std::map<std::string_view, Named> byLevel;
    for (std::size_t i : named.earlier) byLevel[earlier[i].level].earlier.push_back(i);
    for (std::size_t i : named.later) byLevel[later[i].level].later.push_back(i);
    std::size_t left = named.earlier.size() + named.later.size();
    for (const auto& [level, same] : byLevel) {
      if (same.earlier.size() != 1 || same.later.size() != 1) continue;
      m.pair(same.later[0], same.earlier[0]);
      left -= 2;
    }
    if (left == 0) continue;
    m.sharedNameLines += left;
    m.sharedNames.emplace_back(name);
  }
}

EmployeeChange changeFor(const PeriodLine& any) {
  EmployeeChange change;
  change.identity = std::string(any.identity);
  change.name = std::string(any.name);
  return change;
}

std::vector<LevelChange> compareLevels(const CurveData& earlier, const CurveData& later) {
  std::map<std::string, LevelChange> levels;
  auto take = [&levels](const CurveData& data, bool isLater) {
    const std::vector<LevelSummary> rows = summarize(data);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      auto [it, fresh] = levels.try_emplace(rows[i].level);
      LevelChange& change = it->second;
      if (fresh) {
        change.level = rows[i].level;
        change.value = data.levels[i].value;
        change.medianBefore = change.medianAfter = kNaN;
        change.bandMidBefore = change.bandMidAfter = kNaN;
        change.bandMinBefore = change.bandMinAfter = change.bandMaxBefore = kNaN;
        change.bandMaxAfter = change.q1Before = change.q1After = kNaN;
        change.q3Before = change.q3After = kNaN;
      }
      (isLater ? change.employeesAfter : change.employeesBefore) = rows[i].employees;
      (isLater ? change.medianAfter : change.medianBefore) = rows[i].medianSalary;
      (isLater ? change.bandMidAfter : change.bandMidBefore) = rows[i].bandMid;
      (isLater ? change.bandMinAfter : change.bandMinBefore) = rows[i].bandMin;
      (isLater ? change.bandMaxAfter : change.bandMaxBefore) = rows[i].bandMax;
      (isLater ? change.q1After : change.q1Before) = rows[i].q1Salary;
      (isLater ? change.q3After : change.q3Before) = rows[i].q3Salary;
    }
  };
  take(earlier, false);
  take(later, true);
  std::vector<LevelChange> result;
  for (auto& [label, change] : levels) result.push_back(std::move(change));
  std::sort(result.begin(), result.end(),
            [](const LevelChange& a, const LevelChange& b) { return a.value < b.value; });
  return result;
}

std::string fixed(double value, int places) {
  if (std::isnan(value)) return "-";
  return fmt::format("{:.{}f}", value, places);
}

std::string amount(double value) {
  if (std::isnan(value)) return "-";
  return numberText(value);
}

}  // namespace

const char* describe(BandPlace place) {
  switch (place) {
    case BandPlace::Below:
      return "bajo el minimo";
    case BandPlace::Inside:
      return "dentro";
    case BandPlace::Above:
      return "sobre el maximo";
    case BandPlace::NoBand:
      return "sin banda";
  }
  return "";
}

const char* describe(Movement movement) {
  switch (movement) {
    case Movement::Stays:
      return "permanece";
    case Movement::Entry:
      return "ingreso";
    case Movement::Exit:
      return "retiro";
  }
  return "";
}

double EmployeeChange::salaryChange() const {
  if (!before || !after) return kNaN;
  return after->salary - before->salary;
}

double EmployeeChange::salaryChangePercent() const {
  if (!before || !after || before->salary == 0) return kNaN;
  return (after->salary - before->salary) / before->salary * 100;
}

bool EmployeeChange::levelChanged() const {
  return before && after && before->level != after->level;
}

bool EmployeeChange::crossedBand() const {
  return before && after && before->place != BandPlace::NoBand &&
         after->place != BandPlace::NoBand && before->place != after->place;
}

double LevelChange::medianChangePercent() const {
  if (std::isnan(medianBefore) || std::isnan(medianAfter) || medianBefore == 0) return kNaN;
  return (medianAfter - medianBefore) / medianBefore * 100;
}

std::size_t CurveComparison::count(Movement movement) const {
  return static_cast<std::size_t>(
      std::count_if(employees.begin(), employees.end(),
                    [movement](const EmployeeChange& e) { return e.movement == movement; }));
}

std::size_t CurveComparison::crossings() const {
  return static_cast<std::size_t>(std::count_if(
      employees.begin(), employees.end(), [](const EmployeeChange& e) { return e.crossedBand(); }));
}

CurveComparison compareCurves(const std::vector<SalaryFile>& earlier, const CurveData& earlierCurve,
                              const std::vector<SalaryFile>& later, const CurveData& laterCurve) {
  CurveComparison comparison;
  for (const SalaryFile& file : earlier) comparison.earlierFiles.push_back(file.path);
  for (const SalaryFile& file : later) comparison.laterFiles.push_back(file.path);
  comparison.levels = compareLevels(earlierCurve, laterCurve);
  comparison.earlierName = periodName(earlierCurve, "");
  comparison.laterName = periodName(laterCurve, "");

  const std::vector<PeriodLine> then = periodLines(earlier);
  const std::vector<PeriodLine> now = periodLines(later);
  Matches m;
  m.earlierOf.assign(now.size(), kNoMatch);
  m.earlierTaken.assign(then.size(), false);
  matchByIdentity(then, now, m);
  matchByName(then, now, m);
  comparison.repeatedKeys = m.repeatedIdentities;
  comparison.sharedNameLines = m.sharedNameLines;
  comparison.sharedNames = std::move(m.sharedNames);

  for (std::size_t i = 0; i < now.size(); ++i) {
    EmployeeChange change = changeFor(now[i]);
    change.after = sideOf(*now[i].file, *now[i].line);
    if (const std::size_t j = m.earlierOf[i]; j != kNoMatch) {
      change.before = sideOf(*then[j].file, *then[j].line);
      change.movement = Movement::Stays;
      ++comparison.matched;
    } else {
      change.movement = Movement::Entry;
    }
    comparison.employees.push_back(std::move(change));
  }
  // The exits in the order of the earlier files.
  for (std::size_t j = 0; j < then.size(); ++j) {
    if (m.earlierTaken[j]) continue;
    EmployeeChange change = changeFor(then[j]);
    change.before = sideOf(*then[j].file, *then[j].line);
    change.movement = Movement::Exit;
    comparison.employees.push_back(std::move(change));
  }
  return comparison;
}

void reportComparison(const CurveComparison& c, std::ostream& err) {
  if (c.repeatedKeys > 0) {
    err << fmt::format(
        "aviso: {} lineas repiten la cedula de otra del mismo periodo; se emparejan en el orden "
        "de los archivos\n",
        c.repeatedKeys);
  }
  if (c.sharedNameLines > 0) {
    constexpr std::size_t kNamesShown = 10;
    const std::size_t shown = std::min(c.sharedNames.size(), kNamesShown);
    err << fmt::format(
        "aviso: {} lineas sin cedula comparten el nombre con otra del mismo periodo y el nivel no "
        "las distingue; no se emparejan y cuentan como ingreso o retiro: {}{}\n",
        c.sharedNameLines,
        fmt::join(c.sharedNames.begin(), c.sharedNames.begin() + static_cast<long>(shown), "; "),
        c.sharedNames.size() > shown
            ? fmt::format(" y {} nombres mas", c.sharedNames.size() - shown)
            : "");
  }
  if (c.matched == 0) {
    err << fmt::format(
        "aviso: ningun empleado de {} aparece en {} (por cedula, o por nombre sin cedula); se "
        "comparan como dos listas: {} ingresos y {} retiros\n",
        fmt::join(c.earlierFiles, ", "), fmt::join(c.laterFiles, ", "), c.count(Movement::Entry),
        c.count(Movement::Exit));
    return;
  }
  err << fmt::format(
      "Comparacion: {} empleados en ambos periodos, {} ingresos, {} retiros, {} cambian de "
      "nivel, {} cruzan su banda\n",
      c.matched, c.count(Movement::Entry), c.count(Movement::Exit),
      std::count_if(c.employees.begin(), c.employees.end(),
                    [](const EmployeeChange& e) { return e.levelChanged(); }),
      c.crossings());
}

const std::vector<ComparisonColumn>& levelChangeColumns() {
  static const std::vector<ComparisonColumn> columns{{"Nivel", "nivel"},
                                                     {"Empleados antes", "empleados_antes"},
                                                     {"Empleados ahora", "empleados_ahora"},
                                                     {"Mediana antes", "mediana_antes"},
                                                     {"Mediana ahora", "mediana_ahora"},
                                                     {"Cambio % mediana", "cambio_pct_mediana"},
                                                     {"Medio banda antes", "medio_banda_antes"},
                                                     {"Medio banda ahora", "medio_banda_ahora"}};
  return columns;
}

const std::vector<ComparisonColumn>& employeeChangeColumns() {
  static const std::vector<ComparisonColumn> columns{{"Cedula", "cedula"},
                                                     {"Apellidos y Nombre", "nombre"},
                                                     {"Movimiento", "movimiento"},
                                                     {"Nivel antes", "nivel_antes"},
                                                     {"Nivel ahora", "nivel_ahora"},
                                                     {"Salario antes", "salario_antes"},
                                                     {"Salario ahora", "salario_ahora"},
                                                     {"Cambio", "cambio"},
                                                     {"Cambio %", "cambio_pct"},
                                                     {"Banda antes", "banda_antes"},
                                                     {"Banda ahora", "banda_ahora"}};
  return columns;
}

std::vector<std::string> levelChangeCells(const LevelChange& change) {
  return {change.level,
          std::to_string(change.employeesBefore),
          std::to_string(change.employeesAfter),
          fixed(change.medianBefore, 1),
          fixed(change.medianAfter, 1),
          fixed(change.medianChangePercent(), 2),
          amount(change.bandMidBefore),
          amount(change.bandMidAfter)};
}

std::vector<std::string> employeeChangeCells(const EmployeeChange& change) {
  auto side = [](const std::optional<EmployeeSide>& s, auto field) -> std::string {
    return s ? field(*s) : std::string("-");
  };
  auto level = [](const EmployeeSide& s) { return s.level; };
  auto salary = [](const EmployeeSide& s) { return numberText(s.salary); };
  auto place = [](const EmployeeSide& s) { return std::string(describe(s.place)); };
  return {change.identity,
          change.name,
          describe(change.movement),
          side(change.before, level),
          side(change.after, level),
          side(change.before, salary),
          side(change.after, salary),
          amount(change.salaryChange()),
          fixed(change.salaryChangePercent(), 2),
          side(change.before, place),
          side(change.after, place)};
}

void printComparison(const CurveComparison& c, bool csv, std::ostream& out, CsvCells cells) {
  std::vector<TableRow> levels, employees;
  for (const LevelChange& change : c.levels) levels.push_back(levelChangeCells(change));
  for (const EmployeeChange& change : c.employees) employees.push_back(employeeChangeCells(change));
  auto print = [&](const std::vector<ComparisonColumn>& columns, const std::vector<TableRow>& rows,
                   bool alignRight) {
    if (csv) {
      std::vector<std::string> names;
      for (const ComparisonColumn& column : columns) names.emplace_back(column.csv);
      printCsvRow(out, names, cells);
      for (const TableRow& row : rows) printCsvRow(out, row, cells);
      return;
    }
    std::vector<TableColumn> table;
    for (const ComparisonColumn& column : columns) table.push_back({column.heading, alignRight});
    printTable(out, table, rows);
  };
  const std::string periods =
      fmt::format("{} frente a {}", fmt::join(c.laterFiles, ", "), fmt::join(c.earlierFiles, ", "));
  if (!csv) out << "Comparacion por nivel (salario mensual y banda en miles): " << periods << "\n";
  print(levelChangeColumns(), levels, true);
  out << (csv ? "\r\n" : "\nComparacion por empleado\n");
  print(employeeChangeColumns(), employees, false);
}

}  // namespace dorka::curve
