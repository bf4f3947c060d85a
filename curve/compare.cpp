/*
 * Compares two periods of a salary curve, by level from their summaries and by employee through an
 * EmployeeMatcher, and writes the outcome as notices, text tables or CSV. The matcher is first fed
 * the lines of both periods, and its finish then completes the comparison. The employees are
 * reached through a function that passes them one at a time to a visitor, so each listing is a new
 * round that can fail with a reason. Figures that do not exist are NaN throughout and become "-"
 * only when cells are made.
 */
#include "curve/compare.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <ostream>
#include <system_error>

#include "curve/chart_texts.h"
#include "curve/compare_match.h"
#include "curve/summary.h"
#include "curve/text_table.h"
#include "generate/number_text.h"
#include "generate/text.h"

namespace dorka::curve {

namespace {

// Stands for a figure that does not exist, which keeps it apart from a real zero. NaN is not equal
// even to itself, so tests for it must go through std::isnan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Joins the two summaries by the level's label, so that a level found in one period alone still
// gets its row: one that is new in the later curve keeps NaN in its amounts of before.
std::vector<LevelChange> compareLevels(const CurveData& earlier, const CurveData& later) {
  std::map<std::string, LevelChange> levels;
  auto take = [&levels](const CurveData& data, bool isLater) {
    const std::vector<LevelSummary> rows = summarize(data);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // try_emplace leaves an existing row alone, so the second period finds the row made by the
      // first. The NaN filling is done for a fresh row alone; repeated, it would wipe the figures
      // of the earlier period.
      auto [it, fresh] = levels.try_emplace(rows[i].level);
      LevelChange& change = it->second;
      if (fresh) {
        change.level = rows[i].level;
        // The same index is used for the summary and the data, so summarize must give its rows in
        // the order of data.levels. A label held by both periods keeps the value of the earlier
        // one, which is taken first.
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
  // The map is ordered by label as text, where "10" comes before "2"; the level's value gives the
  // real order.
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

// An entry or an exit has one side alone, and so no change to give.
double EmployeeChange::salaryChange() const {
  if (!before || !after) return kNaN;
  return after->salary - before->salary;
}

double EmployeeChange::salaryChangePercent() const {
  // From 2,000 to 2,100 the change is 100 / 2,000 * 100 = 5 percent. A former salary of 0 gives no
  // percentage, as it would divide by zero.
  if (!before || !after || before->salary == 0) return kNaN;
  return (after->salary - before->salary) / before->salary * 100;
}

bool EmployeeChange::levelChanged() const {
  return before && after && before->level != after->level;
}

// Both periods must have a band: going from Inside to Above is a crossing, while going from NoBand
// to Inside is not, since the employee did not move past any limit.
bool EmployeeChange::crossedBand() const {
  return before && after && before->place != BandPlace::NoBand &&
         after->place != BandPlace::NoBand && before->place != after->place;
}

double LevelChange::medianChangePercent() const {
  if (std::isnan(medianBefore) || std::isnan(medianAfter) || medianBefore == 0) return kNaN;
  return (medianAfter - medianBefore) / medianBefore * 100;
}

std::size_t CurveComparison::count(Movement movement) const {
  switch (movement) {
    case Movement::Stays:
      return matched;
    case Movement::Entry:
      return entries;
    case Movement::Exit:
      return exits;
  }
  return 0;
}

bool CurveComparison::forEachEmployee(const EmployeeVisitor& each, std::string& error) const {
  // A comparison without a row source has no employees to give, which counts as success and leaves
  // `error` as it was.
  if (!rows) return true;
  return rows(each, error);
}

// The matcher must already have the lines of both periods, since finish works from them.
// `laterLines` is handed over to it and may be kept, so whatever that function refers to must last
// as long as the comparison's rows are read.
CurveComparison compareCurves(EmployeeMatcher& matcher, const CurveData& earlierCurve,
                              const CurveData& laterCurve, LaterLines laterLines) {
  CurveComparison comparison;
  comparison.levels = compareLevels(earlierCurve, laterCurve);
  comparison.earlierName = periodName(earlierCurve, "");
  comparison.laterName = periodName(laterCurve, "");
  matcher.finish(comparison, std::move(laterLines));
  return comparison;
}

namespace {

// Strips spaces and no other blanks. The result is a view into the text given, which must outlive
// it.
std::string_view withoutBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Splits a file into lines as the reader does (a line ends at LF, a CR before it belongs to
// the line end, the last line may have none) and gives each line's printed columns.
class ColumnsReader {
 public:
  ColumnsReader(std::size_t file, const LaterLineVisitor& each) : file_(file), each_(each) {}

  // A line can be spread over several blocks, so its pieces are gathered until the LF comes. Given
  // "ab" and then "c\nd", the first call keeps "ab", and the second completes "abc" and keeps "d"
  // for what follows.
  void add(std::string_view bytes) {
    while (!bytes.empty()) {
      const std::size_t newline = bytes.find('\n');
      keep(bytes.substr(0, newline));
      if (newline == std::string_view::npos) return;
      endLine(true);
      bytes.remove_prefix(newline + 1);
    }
  }
  void finish() {
    // A file that ends in LF has nothing pending here, so it gets no extra empty line. Empty lines
    // within the file do go through endLine and are counted, which keeps the numbers true to the
    // file.
    if (length_ > 0) endLine(false);
  }

 private:
  // Only the record's characters are kept of a line: the columns lie within them.
  void keep(std::string_view part) {
    if (current_.size() < kTxnLength) current_.append(part.substr(0, kTxnLength - current_.size()));
    // The last character and the full length are followed even past the part that is kept, so that
    // endLine can recognise a CR at the end of a line longer than the record.
    if (!part.empty()) last_ = part.back();
    length_ += part.size();
  }
  void endLine(bool newline) {
    ++number_;
    std::size_t length = length_;
    // For "abc\r\n" the length goes from 4 to 3 and the CR is cut off. On a line longer than the
    // kept text the cut has no effect there, as substr stops at the end of that text. A final line
    // without LF keeps its CR.
    if (newline && length > 0 && last_ == '\r') --length;
    const std::string_view line = std::string_view(current_).substr(0, length);
    const CurveColumns& c = curveColumns();
    identity_ = decodedColumn(line, c.identity);
    name_ = decodedColumn(line, c.name);
    salary_ = decodedColumn(line, c.salary);
    // The decoded columns are stored in members because withoutBlanks returns mere views, which
    // need text that lives through the call. The next line overwrites them, so a visitor must not
    // hold on to views of them.
    each_(file_, number_, {withoutBlanks(identity_), withoutBlanks(name_), withoutBlanks(salary_)});
    current_.clear();
    length_ = 0;
    last_ = 0;
  }

  std::size_t file_;
  const LaterLineVisitor& each_;
  std::size_t number_ = 0;
  std::string current_;
  std::size_t length_ = 0;
  char last_ = 0;
  std::string identity_, name_, salary_;
};

}  // namespace

LaterLines readLaterLinesAgain(std::vector<std::string> paths) {
  // The function owns its copy of the paths and opens the files anew at each call, so it can run
  // more than once and after the caller's list is gone. The index it gives as the file is the
  // position in that list, which must match the order the matcher was given.
  return [paths = std::move(paths)](const LaterLineVisitor& each, std::string& error) {
    std::vector<char> block(1 << 20);
    for (std::size_t file = 0; file < paths.size(); ++file) {
      std::ifstream in(paths[file], std::ios::binary);
      // A reader for each file, so that line numbers start again at 1 and an unfinished last line
      // does not run into the next file.
      ColumnsReader lines(file, each);
      while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got == 0) break;
        lines.add(std::string_view(block.data(), got));
      }
      // Reading up to the end sets eof, while a file that cannot be opened or a failed read leaves
      // it unset. By then the visitor may have received lines of this file and of those before it.
      if (!in.eof()) {
        error = fmt::format("no se puede leer de nuevo {}: {}", paths[file],
                            std::generic_category().message(errno));
        return false;
      }
      lines.finish();
    }
    return true;
  };
}

CurveComparison compareCurves(const std::vector<SalaryFile>& earlier, const CurveData& earlierCurve,
                              const std::vector<SalaryFile>& later, const CurveData& laterCurve) {
  std::vector<std::string> earlierPaths, laterPaths;
  for (const SalaryFile& file : earlier) earlierPaths.push_back(file.path);
  for (const SalaryFile& file : later) laterPaths.push_back(file.path);
  // The index `f` stands for the same file in these path lists, in the lines added below and in
  // heldLines, so all of them must go through the files in the same order.
  EmployeeMatcher matcher(earlierPaths, laterPaths);
  for (std::size_t f = 0; f < later.size(); ++f) {
    for (const SalaryLine& line : later[f].lines) matcher.addLater(f, line);
  }
  for (std::size_t f = 0; f < earlier.size(); ++f) {
    for (const SalaryLine& line : earlier[f].lines) matcher.addEarlier(f, line);
  }
  // Refers to the caller's `later` without copying it, so it must not be called after this
  // function returns.
  auto heldLines = [&later](const LaterLineVisitor& each, std::string&) {
    const CurveColumns& c = curveColumns();
    for (std::size_t f = 0; f < later.size(); ++f) {
      for (const SalaryLine& line : later[f].lines) {
        each(f, line.number,
             {trimmedColumn(line.record, c.identity), trimmedColumn(line.record, c.name),
              trimmedColumn(line.record, c.salary)});
      }
    }
    return true;
  };
  CurveComparison comparison = compareCurves(matcher, earlierCurve, laterCurve, heldLines);
  // The files are the caller's: the rows are kept apart from them.
  auto held = std::make_shared<std::vector<EmployeeChange>>();
  std::string error;
  // This round reads through the rows set up by the matcher, so it has to come before they are
  // replaced.
  comparison.forEachEmployee([&held](const EmployeeChange& e) { held->push_back(e); }, error);
  // The vector is shared by the function and its copies, so a copied comparison reads the same
  // list and the list lives as long as any of them.
  comparison.rows = [held](const EmployeeVisitor& each, std::string&) {
    for (const EmployeeChange& e : *held) each(e);
    return true;
  };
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
    // With 12 shared names, the first 10 are joined by "; " and " y 2 nombres mas" closes the
    // line.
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
    // The notice has already given the entries and exits, so the closing summary is left out.
    return;
  }
  err << fmt::format(
      "Comparacion: {} empleados en ambos periodos, {} ingresos, {} retiros, {} cambian de "
      "nivel, {} cruzan su banda\n",
      c.matched, c.count(Movement::Entry), c.count(Movement::Exit), c.levelChanges, c.crossings());
}

// Cells are tied to columns by position alone: a column added or moved here needs the same change
// in levelChangeCells.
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

// Goes with employeeChangeCells in the same way, position by position, in the CSV as well as in
// the text table.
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
  // Gives a field of one side, or "-" when the employee is not in that period: an entry has no
  // level, salary or band place before, an exit none after.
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

// Writes the levels first and the employees after them, as CSV or as text tables. Returns the
// reason when the employees cannot be read, else an empty string; what was written until then
// stays in `out`.
std::string printComparison(const CurveComparison& c, bool csv, std::ostream& out, CsvCells cells) {
  auto names = [](const std::vector<ComparisonColumn>& columns) {
    std::vector<std::string> names;
    for (const ComparisonColumn& column : columns) names.emplace_back(column.csv);
    return names;
  };
  auto headings = [](const std::vector<ComparisonColumn>& columns, bool alignRight) {
    std::vector<TableColumn> table;
    for (const ComparisonColumn& column : columns) table.push_back({column.heading, alignRight});
    return table;
  };
  std::vector<TableRow> levels;
  for (const LevelChange& change : c.levels) levels.push_back(levelChangeCells(change));
  const std::string periods =
      fmt::format("{} frente a {}", fmt::join(c.laterFiles, ", "), fmt::join(c.earlierFiles, ", "));
  if (csv) {
    printCsvRow(out, names(levelChangeColumns()), cells);
    for (const TableRow& row : levels) printCsvRow(out, row, cells);
    // An empty line parts the two CSV tables, which have different columns: 8 for the levels and
    // 11 for the employees.
    out << "\r\n";
  } else {
    out << "Comparacion por nivel (salario mensual y banda en miles): " << periods << "\n";
    printTable(out, headings(levelChangeColumns(), true), levels);
    out << "\nComparacion por empleado\n";
  }
  // The employees are given one at a time, never held: the table's widths take a first round.
  std::string error;
  if (csv) {
    printCsvRow(out, names(employeeChangeColumns()), cells);
    c.forEachEmployee(
        [&](const EmployeeChange& change) { printCsvRow(out, employeeChangeCells(change), cells); },
        error);
    return error;
  }
  const std::vector<TableColumn> columns = headings(employeeChangeColumns(), false);
  std::vector<std::size_t> widths;
  for (const TableColumn& column : columns) widths.push_back(text::length(column.heading));
  // The widths start from the headings and grow to the longest cell of each column. A failure in
  // this round returns before the headings of the employees' table are written.
  if (!c.forEachEmployee(
          [&](const EmployeeChange& change) {
            const TableRow row = employeeChangeCells(change);
            for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i) {
              widths[i] = std::max(widths[i], text::length(row[i]));
            }
          },
          error)) {
    return error;
  }
  printTableHeadings(out, columns, widths);
  // The cells are made again from a second round, which has to give the same employees as the
  // first for the widths to fit. A failure here leaves its reason in `error`, returned below.
  c.forEachEmployee(
      [&](const EmployeeChange& change) {
        printTableRow(out, columns, widths, employeeChangeCells(change));
      },
      error);
  return error;
}

}  // namespace dorka::curve
