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

// One CSV field: quoted when it holds a comma, a double quote, CR or LF (quotes doubled).
std::string csvField(std::string_view value);
// One CSV record, ended by CR LF.
void printCsvRow(std::ostream& out, const std::vector<std::string>& fields);

}  // namespace dorka::curve
