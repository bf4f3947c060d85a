#pragma once
// Aligned tables for the terminal and RFC 4180 CSV, for the commands that print columns.
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace dorka::curve {

struct TableColumn {
  std::string heading;
  bool alignRight = false;
};

using TableRow = std::vector<std::string>;

// Each column as wide as its widest cell in characters, two blanks between columns, a rule of
// dashes under the headings; no blanks at the end of a line.
void printTable(std::ostream& out, const std::vector<TableColumn>& columns,
                const std::vector<TableRow>& rows);

// A table printed row by row, its widths chosen beforehand (a cell wider than its column
// pushes the rest of its row to the right): the headings and their rule, then each row.
void printTableHeadings(std::ostream& out, const std::vector<TableColumn>& columns,
                        const std::vector<std::size_t>& widths);
void printTableRow(std::ostream& out, const std::vector<TableColumn>& columns,
                   const std::vector<std::size_t>& widths, const TableRow& row);

// How a CSV cell that a spreadsheet would run as a formula is written.
enum class CsvCells {
  // A cell whose first character is '=', '+', '-', '@', tab or CR, and that is no number
  // ("-534" stays a number, a lone "-" stays the mark of no value), is written quoted with a
  // leading apostrophe ("'=1+1"), as the spreadsheets' own guidance (OWASP) advises.
  Escaped,
  Raw,  // every cell as it is, for programs that need the bytes (--csv-raw)
};

// One CSV field: quoted when it holds a comma, a double quote, CR or LF (quotes doubled), and
// escaped as `cells` says. Every CSV the program writes goes through it.
std::string csvField(std::string_view value, CsvCells cells = CsvCells::Escaped);
// One CSV record, ended by CR LF.
void printCsvRow(std::ostream& out, const std::vector<std::string>& fields,
                 CsvCells cells = CsvCells::Escaped);

}  // namespace dorka::curve
