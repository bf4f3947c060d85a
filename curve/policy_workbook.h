#pragma once
// The pay-policy sheets of the workbook: "Politica", the line's coefficients and R^2 as live
// formulas (LINEST, LOGEST) over the employees' points and salaries taken from "Empleados",
// each employee's value of the line, percent of it and place as formulas, and a native scatter
// chart (every employee with the spreadsheet's own trend line; past the charts' limit, the
// mean of each band of points and the employees beyond the tolerance); with a survey,
// "Mercado"; with an earlier period, "Cambio de linea". Written row after row in
// libxlsxwriter's constant-memory mode: the employees' rows as the files are read again.
#include <cstddef>
#include <functional>
#include <string>

#include "curve/policy.h"
#include "curve/policy_compare.h"
#include "curve/workbook.h"
#include "generate/salary_file.h"

namespace dorka::curve {

namespace policy_sheets {
inline constexpr const char* Policy = "Politica";
inline constexpr const char* Market = "Mercado";
inline constexpr const char* Change = "Cambio de linea";
}  // namespace policy_sheets

// Gives `each` every line of the files again, in the order first read, with its file's index;
// false when they cannot be read again.
using LinesAgain =
    std::function<bool(const std::function<void(std::size_t file, const SalaryLine& line)>& each)>;

// The analysis the sheets show, of the lines "Empleados" holds.
struct PolicyBook {
  const PolicyReport* report = nullptr;
  const PolicyData* data = nullptr;
  const PolicyPeriods* periods = nullptr;  // with an earlier period
  LinesAgain lines;
};

// The rows "Politica" takes.
std::size_t policySheetRows(const PolicyData& data);

// Adds the sheets to `book`. Empty on success, else the reason.
std::string writePolicySheets(lxw_workbook* book, const WorkbookFormats& formats,
                              const PolicyBook& policy, const EmployeeColumns& employees);

}  // namespace dorka::curve
