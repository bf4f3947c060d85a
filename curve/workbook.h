#pragma once
// The salary curve as a workbook for the analyst's spreadsheet program (libxlsxwriter):
// "Empleados", every data line with its columns typed; "Niveles", the band summary as formulas
// over "Empleados"; "Curva", a native chart of bands, midpoints, salaries and medians; and,
// with a comparison, "Comparacion".
#include <xlsxwriter.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "curve/compare.h"
#include "curve/data.h"
#include "curve/workbook_formats.h"
#include "generate/salary_file.h"

namespace dorka::curve {

namespace workbook_sheets {
inline constexpr const char* Employees = "Empleados";
inline constexpr const char* Levels = "Niveles";
inline constexpr const char* Chart = "Curva";
inline constexpr const char* Comparison = "Comparacion";
}  // namespace workbook_sheets

// What the workbook kept as text although its column holds dates: a date that names no real
// day (20230230, a month 13), or one before 1900, which spreadsheets do not count.
struct TextDate {
  std::string file;
  std::size_t line = 0;
  std::string column;
  std::string value;
};
struct WorkbookNotes {
  std::vector<TextDate> textDates;
};

// Where "Empleados" holds the columns other sheets read: row 2 and on are the lines in the
// figures, in the order they were added.
struct EmployeeColumns {
  lxw_col_t points = 0, salary = 0;
};

// Sheets written after the workbook's own, once those are (the pay-policy line's).
struct MoreSheets {
  std::size_t rows = 0;  // the most rows one of them takes
  // Empty on success, else the reason.
  std::function<std::string(lxw_workbook*, const WorkbookFormats&, const EmployeeColumns&)> write;
};

// By the file name's extension (.xlsx, any case).
bool isWorkbookPath(const std::string& path);

// Writes the workbook as the lines are read, in libxlsxwriter's constant-memory mode: each
// line goes to "Empleados" when given, and only the curve is held for the other sheets. The
// target is replaced only once the whole workbook is written (finish); a writer dropped before
// leaves it untouched. A SIGINT or SIGTERM caught meanwhile (InterruptGuard) leaves the target
// untouched too.
class WorkbookWriter {
 public:
  // Creates the workbook beside `path`; a reason in error() when it cannot.
  explicit WorkbookWriter(const std::string& path);
  ~WorkbookWriter();
  WorkbookWriter(const WorkbookWriter&) = delete;
  WorkbookWriter& operator=(const WorkbookWriter&) = delete;

  const std::string& error() const { return error_; }
  // What was kept as text although its column holds dates.
  const WorkbookNotes& notes() const;
  // A line of `path` as read: a row of "Empleados" when it is in the figures.
  void add(const std::string& path, const SalaryLine& line);
  // "Niveles", "Curva" (its chart titled `title`, or the curve's own title when empty) and,
  // with a comparison, "Comparacion", of the curve of the lines given (placeCurve or
  // loadCurve, over the same lines in the same order); then the workbook takes its place.
  // Empty on success, else the reason. Past a sheet's rows nothing is written.
  // With `more`, its sheets follow.
  std::string finish(const CurveData& curve, const CurveComparison* comparison,
                     const std::string& title = {}, const MoreSheets* more = nullptr);

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::string error_;
};

// The workbook of held files, as WorkbookWriter writes it; `comparison` may be null. `notes`,
// when given, gets what was kept as text.
std::string writeWorkbook(const std::vector<SalaryFile>& files, const CurveData& curve,
                          const CurveComparison* comparison, const std::string& path,
                          WorkbookNotes* notes = nullptr, const std::string& title = {});

}  // namespace dorka::curve
