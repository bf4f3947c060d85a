#pragma once
// Two periods of the salary curve side by side: the files of now against the files of an
// earlier period, per level and per employee. Employees are matched by identity number
// (TXN:CDLEMP); a line with none (blank or all zeros, as the run writes a blank number) by name
// (TXN:NMBEMP) among the lines with none, and where a period has the name more than once, by
// name and level; lines that even so cannot be told apart are not matched, and said so.
#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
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
  std::string file;
  std::size_t line = 0;
  std::string level;  // the level as a number in its shortest form; as written when not one
  double salary = 0;
  double bandMin = 0, bandMax = 0;
  BandPlace place = BandPlace::NoBand;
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

struct CurveComparison {
  std::vector<std::string> earlierFiles, laterFiles;
  // How the chart names each period: a label given, else the files and their latest month.
  std::string earlierName, laterName;
  std::vector<LevelChange> levels;        // by level value, lowest first
  std::vector<EmployeeChange> employees;  // in the order of the later files, then the exits
  std::size_t matched = 0;                // employees found in both periods
  std::size_t repeatedKeys = 0;           // lines whose identity number repeats in a period
  std::size_t sharedNameLines = 0;        // lines without one left unmatched: name and level shared
  std::vector<std::string> sharedNames;   // their names, once each

  std::size_t count(Movement movement) const;
  std::size_t crossings() const;
};

// The curves are those of the same files (placeCurve), so that the levels agree with the
// summary of each period.
CurveComparison compareCurves(const std::vector<SalaryFile>& earlier, const CurveData& earlierCurve,
                              const std::vector<SalaryFile>& later, const CurveData& laterCurve);

// What the comparison found, for standard error: matches, entries, exits, and the two lists
// when no employee is in both periods.
void reportComparison(const CurveComparison& comparison, std::ostream& err);

// The comparison per level, then per employee, as aligned tables or as two CSV tables
// separated by an empty record.
void printComparison(const CurveComparison& comparison, bool csv, std::ostream& out,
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
