#pragma once
// Two periods of the salary curve side by side: the files of now against the files of an
// earlier period, per level and per employee. Employees are matched by identity number
// (TXN:CDLEMP); a line with none (blank or all zeros, as the run writes a blank number) by name
// (TXN:NMBEMP) among the lines with none, and where a period has the name more than once, by
// name and level; lines that even so cannot be told apart are not matched, and said so.
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "curve/data.h"
#include "curve/text_table.h"
#include "generate/salary_file.h"

namespace dorka::curve {

// Where a salary stands against the band of its own line.
enum class BandPlace { Below, Inside, Above, NoBand };

// "bajo el minimo", "dentro", "sobre el maximo", "sin banda".
const char* describe(BandPlace place);

// One employee in one period: the figures of the line, amounts in thousands.
struct EmployeeSide {
  std::string level;  // the level as a number in its shortest form; as written when not one
  double salary = 0;
  BandPlace place = BandPlace::NoBand;  // against the band of its own line
};

enum class Movement { Stays, Entry, Exit };

// "permanece", "ingreso", "retiro".
const char* describe(Movement movement);

struct EmployeeChange {
  std::string identity;  // TXN:CDLEMP without blanks; empty for none (matched by name)
  std::string name;      // TXN:NMBEMP
  Movement movement = Movement::Stays;
  std::optional<EmployeeSide> before, after;

  double salaryChange() const;         // now less then; NaN unless in both
  double salaryChangePercent() const;  // NaN unless in both with a salary then
  bool levelChanged() const;
  bool crossedBand() const;  // in both, each with a band, standing elsewhere against it
};

struct LevelChange {
  std::string level;
  double value = 0;
  std::size_t employeesBefore = 0, employeesAfter = 0;
  double medianBefore = 0, medianAfter = 0;    // NaN where the level has nobody
  double bandMidBefore = 0, bandMidAfter = 0;  // NaN where the level has nobody
  // For the chart: each period's band and quartiles; NaN where the level has nobody.
  double bandMinBefore = 0, bandMinAfter = 0, bandMaxBefore = 0, bandMaxAfter = 0;
  double q1Before = 0, q1After = 0, q3Before = 0, q3After = 0;
  bool sameBand() const { return bandMinBefore == bandMinAfter && bandMaxBefore == bandMaxAfter; }
  double medianChangePercent() const;  // NaN unless both medians exist and the earlier one is not 0
};

using EmployeeVisitor = std::function<void(const EmployeeChange&)>;

// What the rows print of a line of the later files, each column without the blanks around it.
struct LaterColumns {
  std::string_view identity;  // TXN:CDLEMP as written (identityNumber() tells whether it is one)
  std::string_view name;      // TXN:NMBEMP
  std::string_view salary;    // TXN:SLRMESACT
};

// Gives every line of the later files (by the index of its file and its number, 1 the file's
// first), in the order of the files; false, with `error` set, when they cannot be read.
using LaterLineVisitor =
    std::function<void(std::size_t file, std::size_t line, const LaterColumns& columns)>;
using LaterLines = std::function<bool(const LaterLineVisitor& each, std::string& error)>;

struct CurveComparison {
  std::vector<std::string> earlierFiles, laterFiles;
  // How the chart names each period: a label given, else the files and their latest month.
  std::string earlierName, laterName;
  std::vector<LevelChange> levels;       // by level value, lowest first
  std::size_t matched = 0;               // employees found in both periods
  std::size_t entries = 0, exits = 0;    // lines only in the later, only in the earlier period
  std::size_t levelChanges = 0;          // employees of both periods whose level changed
  std::size_t crossingCount = 0;         // employees of both periods who crossed their band
  std::size_t repeatedKeys = 0;          // lines whose identity number repeats in a period
  std::size_t sharedNameLines = 0;       // lines without one left unmatched: name and level shared
  std::vector<std::string> sharedNames;  // their names, once each
  // The employees, one at a time, in the order of the tables (see forEachEmployee).
  std::function<bool(const EmployeeVisitor& each, std::string& error)> rows;

  std::size_t count(Movement movement) const;
  std::size_t crossings() const { return crossingCount; }
  std::size_t employeeRows() const { return matched + entries + exits; }
  // Gives each employee to `each`: the lines of the later files in their order, then the exits
  // in the order of the earlier files. A comparison of files read line by line reads the later
  // files again: false, with `error` set, when they can no longer be read as they were.
  bool forEachEmployee(const EmployeeVisitor& each, std::string& error) const;
};

class EmployeeMatcher;

// The comparison of the lines given to `matcher` (compare_match.h), whose rows read the later
// lines again through `laterLines`. The curves are those of the same lines (placeCurve), so that
// the levels agree with the summary of each period.
CurveComparison compareCurves(EmployeeMatcher& matcher, const CurveData& earlierCurve,
                              const CurveData& laterCurve, LaterLines laterLines);

// The later lines read again from the files, a block at a time: only the columns the rows print
// are decoded, as readSalaryLines() decodes them.
LaterLines readLaterLinesAgain(std::vector<std::string> paths);

// The comparison of held files; it holds its rows, not the files.
CurveComparison compareCurves(const std::vector<SalaryFile>& earlier, const CurveData& earlierCurve,
                              const std::vector<SalaryFile>& later, const CurveData& laterCurve);

// What the comparison found, for standard error: matches, entries, exits, and the two lists
// when no employee is in both periods.
void reportComparison(const CurveComparison& comparison, std::ostream& err);

// The comparison per level, then per employee, as aligned tables or as two CSV tables
// separated by an empty record. Empty, or why the rows could not be given (forEachEmployee).
std::string printComparison(const CurveComparison& comparison, bool csv, std::ostream& out,
                            CsvCells cells = CsvCells::Escaped);

// The columns of the two tables: a heading for people (the table, the workbook) and a name for
// programs (the CSV).
struct ComparisonColumn {
  const char* heading;
  const char* csv;
};
const std::vector<ComparisonColumn>& levelChangeColumns();
const std::vector<ComparisonColumn>& employeeChangeColumns();

// The cells of one row of each table as the tables and the CSV show them.
std::vector<std::string> levelChangeCells(const LevelChange& change);
std::vector<std::string> employeeChangeCells(const EmployeeChange& change);

}  // namespace dorka::curve
