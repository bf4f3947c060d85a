#include <fmt/format.h>

#include <iostream>
#include <memory>

#include "app/cli.h"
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
    values.emplace_back(trimmedColumn(line.record, column->member));
  }
  return values;
}

}  // namespace

void printColumnsTable(const SalaryFile& file, std::ostream& out) {
  const auto columns = dataColumns();
  std::vector<TableColumn> table{{"Linea", true}};
  for (const TxnColumn* column : columns) table.push_back({columnHeading(*column), false});
  std::vector<TableRow> rows;
  for (const SalaryLine& line : file.lines) {
    if (line.header) continue;
    TableRow row{std::to_string(line.number)};
    for (std::string& value : cells(line, columns)) row.push_back(std::move(value));
    rows.push_back(std::move(row));
  }
  printTable(out, table, rows);
}

void printColumnsCsv(const SalaryFile& file, std::ostream& out) {
  const auto columns = dataColumns();
  std::vector<std::string> names;
  for (const TxnColumn* column : columns) names.emplace_back(column->name);
  printCsvRow(out, names);
  for (const SalaryLine& line : file.lines) {
    if (!line.header) printCsvRow(out, cells(line, columns));
  }
}

int showSalaryFile(const std::string& path, bool csv, std::ostream& out, std::ostream& err) {
  std::string error;
  const std::optional<SalaryFile> file = readSalaryFile(path, error);
  if (!file) {
    err << "dorka show: no se puede leer " << path << ": " << error << "\n";
    return show_status::Unreadable;
  }
  if (csv) {
    printColumnsCsv(*file, out);
  } else {
    printColumnsTable(*file, out);
  }
  reportFaults(*file, err);
  std::size_t unsound = 0;
  for (const SalaryLine& line : file->lines) unsound += line.sound ? 0 : 1;
  if (file->lines.empty()) {
    err << path << ": el archivo esta vacio\n";
  } else if (unsound == 0) {
    err << fmt::format("{}: {} lineas correctas ({} de datos, {} de encabezado)\n", path,
                       file->lines.size(), file->dataLines(),
                       file->lines.size() - file->dataLines());
  } else {
    err << fmt::format("{}: {} de {} lineas con errores\n", path, unsound, file->lines.size());
  }
  return unsound == 0 ? show_status::Sound : show_status::Faults;
}

void addShowCommand(CLI::App& app, int& exitStatus) {
  auto path = std::make_shared<std::string>();
  auto csv = std::make_shared<bool>(false);
  CLI::App* cmd = app.add_subcommand(
      "show",
      "Lee un archivo de curva salarial: revisa cada linea (largo, fin de linea CR LF, "
      "separadores en blanco, codificacion Windows-1252) y muestra sus columnas");
  cmd->add_option("ARCHIVO", *path, "Archivo de curva salarial")->required();
  cmd->add_flag("--csv", *csv,
                "Escribe las columnas como CSV en UTF-8, con los nombres de columna en la "
                "primera fila, en lugar de una tabla");
  cmd->footer(
      "Estado de salida: 0 todas las lineas estan bien (puede haber avisos); 1 alguna linea tiene "
      "errores (se muestran todas y se nombra cada error); 2 el archivo no se puede leer o no es "
      "un archivo de curva salarial; 5 no hay memoria suficiente.");
  cmd->callback(
      [path, csv, &exitStatus] { exitStatus = showSalaryFile(*path, *csv, std::cout, std::cerr); });
}

}  // namespace dorka::app
