#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <string_view>

#include "app/cli.h"
#include "app/generation.h"
#include "app/run_report.h"

namespace dorka::app {

namespace {

// A whole number beyond 0..65535, named as typed: read into 64 bits first, a number of many
// digits would be shown as another.
std::string firstInRange(const std::string& typed) {
  std::string_view digits = typed;
  const bool negative = !digits.empty() && digits.front() == '-';
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return {};  // not a plain number: CLI11 reads it, or says it cannot
  }
  digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
  const bool zero = digits.empty();
  if ((negative && !zero) || digits.size() > 5 || (digits.size() == 5 && digits > "65535")) {
    return "'" + typed + "': el consecutivo inicial va de 0 a 65535";
  }
  return {};
}

}  // namespace

void addRunOptions(CLI::App& cmd, GenerateOptions& options) {
  cmd.add_option("--database", options.database,
                 "Base de datos: sqlite:RUTA, una ruta, o postgresql://... (por omision "
                 "DORKA_DATABASE)");
  cmd.add_option("--output", options.output,
                 "Archivo a generar, hasta 60 caracteres (\"Archivo Texto :\")")
      ->required();
  cmd.add_option("--cutoff", options.cutoff,
                 "Fecha de corte, AAAA-MM-DD o DD.MM.AAAA (\"Fecha de Corte :\")")
      ->required();
  cmd.add_option("--from", options.from,
                 "Relacion sindical inicial, 2 caracteres (\"Relacion Sindical :\" Desde)");
  cmd.add_option("--to", options.to,
                 "Relacion sindical final, 2 caracteres (\"Relacion Sindical :\" Hasta)");
  cmd.add_option("--first", options.first,
                 "Consecutivo de la primera linea, 0 a 65535 (\"Consecutivo Inicial :\")")
      ->default_val(1)
      ->check(firstInRange);
  cmd.add_option("--level-table", options.levelTable,
                 "Tabla de nivel salarial, 2 caracteres (\"Tabla :\")");
  cmd.add_option("--level-var", options.levelVar,
                 "Variable de empleado con el nivel, 20 caracteres (\"Nivel :\")");
  cmd.add_option("--hay-var", options.hayVar,
                 "Variable de empleado con la evaluacion HAY, 20 caracteres (\"HAY :\")");
  cmd.add_option("--workplace", options.workplace,
                 "Lugar de trabajo, 40 caracteres (se escriben 30) (\"Lugar de Trabajo :\")");
  cmd.add_flag("--replace", options.replace,
               "Pone un archivo nuevo en lugar del anterior (\"Borrar Archivo Texto Anterior\") "
               "al escribir la primera linea de empleado, con los permisos del anterior; sin "
               "esta opcion el archivo debe existir y se agregan lineas al final");
  cmd.add_flag("--headers", options.headers,
               "Escribe primero la linea de encabezados (\"Generar Encabezados\")");
  for (std::size_t i = 0; i < kAssociationPairCount; ++i) {
    cmd.add_option(kAssociationPairs[i].option, options.pairs[i], kAssociationPairs[i].help);
  }
  cmd.add_flag("--quiet", options.quiet, "Sin barra de progreso");
  cmd.add_option("--report", options.report,
                 "Escribe al terminar, tambien si falla, un informe JSON para el monitoreo "
                 "(estado, conteos, duraciones, la base, el archivo y su SHA-256)");
}

void addGenerateCommand(CLI::App& app, int& exitStatus) {
  auto options = std::make_shared<GenerateOptions>();
  CLI::App* cmd = app.add_subcommand(
      "generate",
      "Genera el archivo plano para la curva salarial (lo que hace \"Aceptar\" en la ventana)");
  addRunOptions(*cmd, *options);
  cmd->footer(
      "Estado de salida: 0 lineas escritas; 1 ningun empleado seleccionado; 2 uso o parametro "
      "incorrecto; 3 el archivo no se puede abrir o escribir; 4 la base de datos no responde, "
      "rechaza una consulta o no tiene registro de variables del sistema; 5 no hay memoria "
      "suficiente; 130 o 143 detenido por "
      "SIGINT (Ctrl+C) o SIGTERM. Como sea que termine, el archivo guarda solo lineas enteras y el "
      "mensaje dice cuantas escribio; una ejecucion que no escribe ninguna linea de empleado deja "
      "el archivo como estaba (ni encabezados ni archivo vacio ni archivo nuevo). Un enlace "
      "simbolico en la ruta se rechaza.");
  cmd->callback([options, &exitStatus] {
    RunReport report;
    exitStatus =
        runGeneration(*options, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1, report);
  });
}

}  // namespace dorka::app
