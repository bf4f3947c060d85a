/*
 * Registers the check subcommand and, once CLI11 has parsed it, completes the options from the
 * parameter file, runs the checks and passes their status through finishReport, whose result
 * becomes the exit status.
 */
#include <iostream>
#include <memory>

#include "app/check.h"
#include "app/cli.h"

namespace dorka::app {

void addCheckCommand(CLI::App& app, int& exitStatus) {
  // Shared with the callback because CLI11 fills these fields and calls back during parsing, after
  // this function has returned.
  auto options = std::make_shared<GenerateOptions>();
  CLI::App* cmd = app.add_subcommand(
      "check",
      "Revisa, sin escribir nada, lo que necesita una generacion con las mismas opciones: la "
      "base de datos, sus tablas y columnas, el registro VSY, los codigos, los empleados, la "
      "carpeta, el archivo y el espacio");
  addRunOptions(*cmd, *options);
  cmd->footer(
      "Cada linea dice ok, aviso o error y que hacer. Estado de salida: 0 la generacion "
      "terminaria bien; 1 solo avisos (un codigo que su tabla no tiene, ningun empleado "
      "seleccionado); si no, el estado con que terminaria la generacion: 2 uso o parametro "
      "incorrecto, 3 el archivo, la carpeta o el espacio, 4 la base de datos; 130 o 143 "
      "interrumpido. No escribe nada (con --report solo el informe).");
  cmd->callback([cmd, options, &exitStatus] {
    // Zero or more means stop with that status; -1 lets the check go on.
    if (const int status = takeParameters(*cmd, *options, std::cerr, true); status >= 0) {
      exitStatus = status;
      return;
    }
    RunReport report;
    report.exitCode = runCheck(*options, std::cout, std::cerr, report);
    exitStatus = finishReport(options->report, report, std::cerr);
  });
}

}  // namespace dorka::app
