#pragma once
// The salary curve as a workbook for the analyst's spreadsheet program (libxlsxwriter):
// "Empleados", every data line with its columns typed; "Niveles", the band summary as formulas
// over "Empleados"; "Curva", a native chart of bands, midpoints, salaries and medians; and,
// with a comparison, "Comparacion".
#include <string>
#include <vector>

#include "curve/compare.h"
#include "curve/data.h"
#include "curve/policy_workbook.h"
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

// By the file name's extension (.xlsx, any case).
bool isWorkbookPath(const std::string& path);

// Writes the workbook of `files` (checked, as placeCurve took them into `curve`) to `path`,
// which is replaced only once the whole workbook is written; `comparison` may be null. Empty
// on success, else the reason. A SIGINT or SIGTERM caught meanwhile (InterruptGuard) leaves
// the target untouched. `notes`, when given, gets what was kept as text. With `policy`, the
// sheets of the pay-policy line follow.
std::string writeWorkbook(const std::vector<SalaryFile>& files, const CurveData& curve,
                          const CurveComparison* comparison, const std::string& path,
                          WorkbookNotes* notes = nullptr, const PolicyBook* policy = nullptr);

}  // namespace dorka::curve
