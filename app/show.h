#pragma once
// `dorka show FILE [--csv]`: a salary-curve file read back into named columns.
#include <iosfwd>
#include <string>

#include "generate/salary_file.h"

namespace dorka::app {

namespace show_status {
inline constexpr int Sound = 0;       // every line is sound (warnings allowed)
inline constexpr int Faults = 1;      // at least one line has a fault
inline constexpr int Unreadable = 2;  // the file cannot be read (or bad usage)
}  // namespace show_status

// The data lines (header lines left out) under the columns' header labels, aligned; the
// first column is the line's number in the file.
void printColumnsTable(const SalaryFile& file, std::ostream& out);
// The data lines as CSV, a header record of column names first.
void printColumnsCsv(const SalaryFile& file, std::ostream& out);

// Reads, checks and prints the file; faults, warnings and a closing count go to `err`.
int showSalaryFile(const std::string& path, bool csv, std::ostream& out, std::ostream& err);

}  // namespace dorka::app
