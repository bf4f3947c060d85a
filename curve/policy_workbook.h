#pragma once
// The pay-policy sheets of the workbook: "Politica", the line's coefficients and R^2 as live
// formulas (LINEST, LOGEST) over the employees' points and salaries taken from "Empleados",
// each employee's value of the line, percent of it and place as formulas, and a native scatter
// chart with the spreadsheet's own trend line; with a survey, "Mercado".
#include <xlsxwriter.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "curve/policy.h"
#include "generate/salary_file.h"

namespace dorka::curve {

namespace policy_sheets {
inline constexpr const char* Policy = "Politica";
inline constexpr const char* Market = "Mercado";
}  // namespace policy_sheets

// The analysis the sheets show: the files it was made of, as the workbook holds them.
struct PolicyBook {
  const PolicyReport* report = nullptr;
  const PolicyData* data = nullptr;
};

// Where "Empleados" holds each data line and the columns the policy reads.
struct EmployeeColumns {
  std::function<std::optional<lxw_row_t>(const std::string& file, std::size_t line)> rowOf;
  lxw_col_t points = 0, salary = 0;
};

// The rows "Politica" takes.
std::size_t policySheetRows(const PolicyData& data);

// Adds the sheets to `book`; the first failure of libxlsxwriter, or LXW_NO_ERROR.
lxw_error writePolicySheets(lxw_workbook* book, const PolicyBook& policy,
                            const std::vector<SalaryFile>& files, const EmployeeColumns& employees);

}  // namespace dorka::curve
