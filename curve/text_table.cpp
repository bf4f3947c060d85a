/*
 * Lays out text cells in padded columns and builds CSV records. printTable measures all rows
 * before it prints the first line, while printTableHeadings and printTableRow trust the widths
 * they are given; all three end in printLine. The CSV side is separate: printCsvRow joins the
 * results of csvField into one record.
 */
#include "curve/text_table.h"

#include <algorithm>
#include <ostream>

#include "curve/data.h"
#include "generate/text.h"

namespace dorka::curve {

namespace {

void printCell(std::ostream& out, std::string_view cell, std::size_t width, bool alignRight,
               bool last) {
  // The min keeps the unsigned subtraction from wrapping: a cell of 6 characters in a column of 4
  // gets padding 0, not a huge number.
  const std::size_t padding = width - std::min(width, text::length(cell));
  if (alignRight) out << std::string(padding, ' ');
  out << cell;
  if (!alignRight && !last) out << std::string(padding, ' ');
}

void printLine(std::ostream& out, const std::vector<TableColumn>& columns,
               const std::vector<std::size_t>& widths, const TableRow& cells) {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) out << "  ";
    // A row shorter than the columns is filled with empty cells, and cells past the last column
    // are not printed. widths has no such check and needs an entry for each column.
    const std::string_view cell = i < cells.size() ? std::string_view(cells[i]) : "";
    printCell(out, cell, widths[i], columns[i].alignRight, i + 1 == columns.size());
  }
  out << "\n";
}

}  // namespace

void printTableHeadings(std::ostream& out, const std::vector<TableColumn>& columns,
                        const std::vector<std::size_t>& widths) {
  TableRow headings;
  TableRow rules;
  for (const TableColumn& column : columns) headings.push_back(column.heading);
  for (std::size_t width : widths) rules.emplace_back(width, '-');
  printLine(out, columns, widths, headings);
  printLine(out, columns, widths, rules);
}

void printTableRow(std::ostream& out, const std::vector<TableColumn>& columns,
                   const std::vector<std::size_t>& widths, const TableRow& row) {
  printLine(out, columns, widths, row);
}

void printTable(std::ostream& out, const std::vector<TableColumn>& columns,
                const std::vector<TableRow>& rows) {
  std::vector<std::size_t> widths;
  for (const TableColumn& column : columns) widths.push_back(text::length(column.heading));
  for (const TableRow& row : rows) {
    for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i) {
      widths[i] = std::max(widths[i], text::length(row[i]));
    }
  }
  printTableHeadings(out, columns, widths);
  for (const TableRow& row : rows) printLine(out, columns, widths, row);
}

namespace {

bool runsInSpreadsheet(std::string_view value) {
  // The empty test comes first because front() on an empty view is undefined.
  if (value.empty() || std::string_view("=+-@\t\r").find(value.front()) == std::string_view::npos) {
    return false;
  }
  return value != "-" && !isPlainNumber(value);  // a number the spreadsheet reads as one
}

}  // namespace

std::string csvField(std::string_view value, CsvCells cells) {
  const bool escape = cells == CsvCells::Escaped && runsInSpreadsheet(value);
  // Raw turns off only the apostrophe; a cell with a comma, quote or line break is still quoted,
  // or it would split the record.
  if (!escape && value.find_first_of(",\"\r\n") == std::string_view::npos) {
    return std::string(value);
  }
  // The apostrophe goes inside the opening quote, and the loop then doubles inner quotes: =A1&"x"
  // becomes "'=A1&""x""".
  std::string quoted = escape ? "\"'" : "\"";
  for (char c : value) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

void printCsvRow(std::ostream& out, const std::vector<std::string>& fields, CsvCells cells) {
  // The record is put together first and written at once: a file of a million lines is
  // written record by record, not cell by cell.
  thread_local std::string record;
  // The buffer outlives the call, one for each thread, so the previous record has to be removed
  // first.
  record.clear();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) record += ',';
    record += csvField(fields[i], cells);
  }
  record += "\r\n";
  out.write(record.data(), static_cast<std::streamsize>(record.size()));
}

}  // namespace dorka::curve
