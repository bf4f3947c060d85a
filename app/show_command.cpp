/*
 * Reads a salary-curve file in one pass and prints each data line as soon as it is checked.
 * readSalaryLines() hands the lines to the print handler, which writes rows to out, faults and
 * warnings to err, and updates the counters it shares with showSalaryFile(). Once reading ends,
 * those counters choose the closing message and the exit status. One list of columns drives
 * headings, widths and cells, which keeps them in the same order.
 */
#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>

#include "app/cli.h"
#include "app/option_table.h"
#include "app/show.h"
#include "curve/text_table.h"
#include "generate/text.h"
#include "generate/txn_heading.h"

namespace dorka::app {

namespace {

using curve::printCsvRow;
using curve::printTable;
using curve::TableColumn;
using curve::TableRow;

// Leaves out the separators. The list holds pointers, so it relies on txnLayout() giving columns
// that outlive it.
std::vector<const TxnColumn*> dataColumns() {
  std::vector<const TxnColumn*> columns;
  for (const TxnColumn& column : txnLayout()) {
    if (!column.separator) columns.push_back(&column);
  }
  return columns;
}

std::vector<std::string> cells(const SalaryLine& line,
                               const std::vector<const TxnColumn*>& columns) {
  std::vector<std::string> values;
  values.reserve(columns.size());
  for (const TxnColumn* column : columns) {
    values.emplace_back(trimmedColumn(line.record, *column));
  }
  return values;
}

}  // namespace

namespace {

// The line number comes first, so the table has one entry more than columns: columns[i] is table[i
// + 1].
std::vector<TableColumn> tableColumns(const std::vector<const TxnColumn*>& columns) {
  std::vector<TableColumn> table{{"Linea", true}};
  for (const TxnColumn* column : columns) table.push_back({columnHeading(*column), false});
  return table;
}

// Printed as the file is read, the table cannot be as wide as its widest cell: each column is
// as wide as its heading or its values at their longest, the line numbers as wide as the
// number of bytes of the file (a file has no more lines than bytes).
std::vector<std::size_t> tableWidths(const std::vector<TableColumn>& table,
                                     const std::vector<const TxnColumn*>& columns,
                                     const std::string& path) {
  std::error_code code;
  const std::uintmax_t size = std::filesystem::file_size(path, code);
  // A file of 1234567 bytes reserves 7 characters, while one of 900 bytes keeps the 5 of "Linea".
  // If the size cannot be read, 7 are reserved and printing goes on.
  std::vector<std::size_t> widths{
      std::max(table[0].heading.size(), std::to_string(code ? 9999999 : size).size())};
  for (std::size_t i = 0; i < columns.size(); ++i) {
    widths.push_back(std::max(text::length(table[i + 1].heading), columns[i]->width));
  }
  return widths;
}

}  // namespace

int showSalaryFile(const std::string& path, bool csv, std::ostream& out, std::ostream& err,
                   curve::CsvCells csvCells) {
  const auto columns = dataColumns();
  const auto table = tableColumns(columns);
  const auto widths = tableWidths(table, columns, path);
  // lines counts header and data lines alike, and so does unsound; the handler changes all three
  // by reference.
  std::size_t lines = 0, dataLines = 0, unsound = 0;
  // Each line is printed once it is checked, its faults and warnings beside it on `err`.
  auto headings = [&] {
    if (!csv) return printTableHeadings(out, table, widths);
    std::vector<std::string> names;
    for (const TxnColumn* column : columns) names.emplace_back(column->name);
    printCsvRow(out, names, csvCells);
  };
  const LineHandler print = [&](CheckedLine& checked) {
    const SalaryLine& line = checked.line;
    // The headings wait for the first line, so a file that yields none leaves out empty.
    if (lines++ == 0) headings();
    unsound += line.sound ? 0 : 1;
    // A header line is not printed, but it has been counted above and its faults are still
    // reported below.
    if (!line.header) {
      ++dataLines;
      if (csv) {
        printCsvRow(out, cells(line, columns), csvCells);
      } else {
        TableRow row{std::to_string(line.number)};
        // cells() returns a fresh list that lasts for the whole loop, so its strings can be moved.
        for (std::string& value : cells(line, columns)) row.push_back(std::move(value));
        printTableRow(out, table, widths, row);
      }
    }
    for (const LineFault& fault : checked.faults) err << "error: " << describe(path, fault) << "\n";
    for (const LineFault& warning : checked.warnings) {
      err << "aviso: " << describe(path, warning) << "\n";
    }
  };
  std::string error;
  // Tested before the counters: a failed read gives Unreadable even if sound lines were already
  // printed.
  if (!readSalaryLines(path, error, print)) {
    err << "dorka show: no se puede leer " << path << ": " << error << "\n";
    return show_status::Unreadable;
  }
  if (lines == 0) {
    // Nothing to show, and no line to call correct: one sentence, as for a damaged file.
    err << path << ": el archivo esta vacio; no tiene ninguna linea que mostrar\n";
    return show_status::Faults;
  }
  // Warnings do not count here. Ten sound lines, two of them headers, are reported as 10 correct,
  // 8 of data and 2 of heading.
  if (unsound == 0) {
    err << fmt::format("{}: {} lineas correctas ({} de datos, {} de encabezado)\n", path, lines,
                       dataLines, lines - dataLines);
  } else {
    err << fmt::format("{}: {} de {} lineas con errores\n", path, unsound, lines);
  }
  return unsound == 0 ? show_status::Sound : show_status::Faults;
}

namespace {

struct ShowOptions {
  std::string path;
  bool csv = false;
  bool raw = false;
};

}  // namespace

void addShowCommand(CLI::App& app, int& exitStatus) {
  using O = ShowOptions;
  // Shared because the callback runs during parsing, after this function has returned; the
  // callback's copy keeps the options alive.
  auto options = std::make_shared<O>();
  CLI::App* cmd = app.add_subcommand(
      "show",
      "Lee un archivo de curva salarial: revisa cada linea (largo, fin de linea CR LF, "
      "separadores en blanco, codificacion Windows-1252, un numero en cada columna numerica) y "
      "muestra sus columnas");
  addOptions(
      *cmd, *options,
      OptionTable<O>{
          {.names = "ARCHIVO",
           .help = "Archivo de curva salarial",
           .fills = &O::path,
           .required = true},
          {.names = "--csv",
           .help = "Escribe las columnas como CSV en UTF-8, con los nombres de columna en la "
                   "primera fila, en lugar de una tabla; una celda que una hoja de calculo "
                   "ejecutaria como formula (empieza con =, +, -, @, tabulador o CR y no es un "
                   "numero) va entre comillas con un apostrofo delante",
           .fills = &O::csv},
          {.names = "--csv-raw",
           .help = "Como --csv, pero cada celda tal como esta, sin apostrofo (para programas que "
                   "necesitan el texto exacto; no abra ese CSV en una hoja de calculo)",
           .fills = &O::raw,
           .excludes = "--csv"},
      });
  cmd->footer(
      "Estado de salida: 0 todas las lineas estan bien (puede haber avisos); 1 alguna linea tiene "
      "errores (se muestran todas y se nombra cada error) o el archivo esta vacio; 2 el archivo no "
      "se puede leer o no es "
      "un archivo de curva salarial; 5 no hay memoria suficiente.");
  // exitStatus is held by reference, so the caller's variable must outlive the parsing.
  cmd->callback([options, &exitStatus] {
    // --csv-raw alone is enough to choose CSV; it also turns off the escaping.
    exitStatus = showSalaryFile(options->path, options->csv || options->raw, std::cout, std::cerr,
                                options->raw ? curve::CsvCells::Raw : curve::CsvCells::Escaped);
  });
}

}  // namespace dorka::app
