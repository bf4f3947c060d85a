#pragma once
// The pay-policy analysis printed: the line and its fit, per level, the market when a survey is
// given, then per employee; as aligned tables for people or as CSV tables (separated by an
// empty record) for programs.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "curve/policy.h"
#include "curve/text_table.h"

namespace dorka::curve {

// What the analysis leaves out, for standard error: each kind of excluded line counted in one
// warning with its first lines named.
void reportExcluded(const PolicyData& data, std::ostream& err);

// Everything before the employees.
void printPolicy(const PolicyReport& report, bool csv, CsvCells cells, std::ostream& out);

// Where an employee stands against the market: "bajo P25", "P25 a P75", "sobre P75".
const char* marketPlace(const MarketLines& lines, double points, double salary);

// The table of employees, printed as the files are read again: give it every data line of
// the files in their order; it prints the lines the analysis took.
class PolicyEmployeeTable {
 public:
  PolicyEmployeeTable(const PolicyReport& report, const PolicyData& data, bool csv, CsvCells cells,
                      std::ostream& out);
  void line(std::uint32_t file, const SalaryLine& line);
  std::size_t printed() const { return next_; }

  // The cells of one employee, for the table and the workbook.
  static std::vector<std::string> cells(const PolicyReport& report, const PolicyData& data,
                                        const PolicySample& sample, const SalaryLine& line);
  static const std::vector<TableColumn>& columns(bool market);
  static const std::vector<std::string>& csvNames(bool market);

 private:
  const PolicyReport& report_;
  const PolicyData& data_;
  bool csv_;
  CsvCells cells_;
  std::ostream& out_;
  std::vector<TableColumn> columns_;
  std::vector<std::size_t> widths_;
  std::size_t next_ = 0;
};

// One cell as the CSV writes numbers: every digit needed to read the same double back.
std::string exactNumber(double value);

}  // namespace dorka::curve
