#pragma once
// `dorka show FILE [--csv|--csv-raw]`: a salary-curve file read back into named columns.
#include <iosfwd>
#include <string>

#include "curve/text_table.h"
#include "generate/salary_file.h"

namespace dorka::app {

namespace show_status {
inline constexpr int Sound = 0;       // every line is sound (warnings allowed)
inline constexpr int Faults = 1;      // at least one line has a fault, or there is none
inline constexpr int Unreadable = 2;  // the file cannot be read (or bad usage)
}  // namespace show_status

// Reads, checks and prints the file line by line, as it reads it: the data lines (header lines
// left out) under the columns' header labels, aligned, the first column the line's number in
// the file, or as CSV with a header record of column names; faults and warnings go to `err`
// beside their line, and a closing count after the last. `cells` says how a CSV cell that a
// spreadsheet would run is written.
int showSalaryFile(const std::string& path, bool csv, std::ostream& out, std::ostream& err,
                   curve::CsvCells cells = curve::CsvCells::Escaped);

}  // namespace dorka::app
