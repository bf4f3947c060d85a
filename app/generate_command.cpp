#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <string_view>

#include "app/analysis.h"
#include "app/cli.h"
#include "app/generation.h"
#include "app/run_report.h"
#include "generate/parameters_file.h"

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

// A "si" of the parameters file turned off from the command line.
constexpr std::pair<const char*, const char*> kNegations[] = {
    {"--no-replace", "Sin --replace, aunque el archivo de --params diga 'replace = si'"},
    {"--no-headers", "Sin --headers, aunque el archivo de --params diga 'headers = si'"},
    {"--no-analysis", "Sin --analysis, aunque el archivo de --params diga 'analysis = si'"},
};

bool RunParameters::*negated(std::string_view name) {
  if (name == "--no-replace") return &RunParameters::replace;
  if (name == "--no-headers") return &RunParameters::headers;
  return &RunParameters::analysis;
}

void addNegation(CLI::App& cmd, GenerateOptions& options, std::size_t which) {
  const auto& [name, help] = kNegations[which];
  cmd.add_flag_callback(
      name, [&options, member = negated(name)] { options.*member = false; }, help);
}

bool givenOnCommandLine(const CLI::App& cmd, const std::string& key) {
  const CLI::Option* option = cmd.get_option_no_throw("--" + key);
  if (option && option->count() > 0) return true;
  const CLI::Option* negation = cmd.get_option_no_throw("--no-" + key);
  return negation && negation->count() > 0;
}

// After a run that wrote its lines: the workbook and the chart beside the file. A failure
// there leaves the file as it was written, with a status of its own.
int analyse(const GenerateOptions& options) {
  const AnalysisOutcome outcome =
      writeAnalysis(options.output, options.previous, std::cout, std::cerr);
  if (outcome.status > 128) return outcome.status;  // interrupted
  if (outcome.status == 0) return exit_status::Generated;
  std::cerr << "dorka generate: el archivo " << options.output
            << " se genero bien, pero su analisis no se pudo escribir entero (vea arriba); "
               "repitalo con: dorka curve "
            << options.output << (options.previous.empty() ? "" : " --compare " + options.previous)
            << " -o " << analysisPaths(options.output).front() << "\n";
  return exit_status::AnalysisFailed;
}

// --print-params: the parameters file of the options, as the window's fields hold them.
int printParameters(const GenerateOptions& options) {
  const RunParameters held = heldInFields(options);
  // What is printed must read back: each value passes the file's own checks.
  for (const std::string& key : parameterKeys()) {
    RunParameters check;
    std::string why;
    if (const std::string value = parameterValue(held, key);
        !setParameter(check, key, value, why)) {
      std::cerr << "dorka generate: --" << key << " '" << value << "': " << why << "\n";
      return exit_status::Usage;
    }
  }
  std::string why;
  const std::string text = formatParameters(held, false, why);
  if (text.empty()) {
    std::cerr << "dorka generate: --print-params: " << why << "\n";
    return exit_status::Usage;
  }
  std::cout << text;
  return exit_status::Generated;
}

}  // namespace

int takeParameters(const CLI::App& cmd, GenerateOptions& options, std::ostream& err,
                   bool needsOutputAndCutoff) {
  const std::string command = "dorka " + cmd.get_name();
  if (!options.params.empty()) {
    const ParametersFile file = readParametersFile(options.params);
    for (const std::string& error : file.errors) {
      err << command << ": --params " << options.params << ": " << error << "\n";
    }
    if (!file.ok()) return exit_status::Usage;
    for (const std::string& key : file.given) {
      if (givenOnCommandLine(cmd, key)) continue;  // the command line wins
      std::string why;
      setParameter(options, key, parameterValue(file.parameters, key), why);
    }
  }
  if (!needsOutputAndCutoff) return -1;
  for (const char* key : {"output", "cutoff"}) {
    if (!givenOnCommandLine(cmd, key) && parameterValue(options, key).empty()) {
      err << command << ": falta la opcion --" << key << ", que es obligatoria (o la clave '" << key
          << " =' "
          << (options.params.empty() ? "de un archivo de --params" : "en " + options.params)
          << ")\n";
      return exit_status::Usage;
    }
  }
  return -1;
}

void addRunOptions(CLI::App& cmd, GenerateOptions& options) {
  cmd.add_option("--database", options.database,
                 "Base de datos: sqlite:RUTA, una ruta, o postgresql://... (por omision "
                 "DORKA_DATABASE)");
  cmd.add_option("--output", options.output,
                 "Archivo a generar, hasta 60 caracteres (\"Archivo Texto :\"); obligatorio, "
                 "aqui o en el archivo de --params");
  cmd.add_option("--cutoff", options.cutoff,
                 "Fecha de corte, AAAA-MM-DD o DD.MM.AAAA (\"Fecha de Corte :\"); obligatoria, "
                 "aqui o en el archivo de --params");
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
  addNegation(cmd, options, 0);
  addNegation(cmd, options, 1);
  for (std::size_t i = 0; i < kAssociationPairCount; ++i) {
    cmd.add_option(kAssociationPairs[i].option, options.pairs[i], kAssociationPairs[i].help);
  }
  cmd.add_flag("--quiet", options.quiet, "Sin barra de progreso");
  cmd.add_option("--report", options.report,
                 "Escribe al terminar, tambien si falla, un informe JSON para el monitoreo "
                 "(estado, conteos, duraciones, la base, el archivo y su SHA-256)");
  cmd.add_option("--params", options.params,
                 "Archivo de parametros (clave = valor, una clave por opcion larga: output, "
                 "cutoff, level-table...; # o ; empiezan un comentario): da las opciones que "
                 "la orden no escribe");
}

void addGenerateCommand(CLI::App& app, int& exitStatus) {
  auto options = std::make_shared<GenerateOptions>();
  CLI::App* cmd = app.add_subcommand(
      "generate",
      "Genera el archivo plano para la curva salarial (lo que hace \"Aceptar\" en la ventana)");
  addRunOptions(*cmd, *options);
  auto printParams = std::make_shared<bool>(false);
  cmd->add_flag("--analysis", options->analysis,
                "Tras escribir las lineas, escribe al lado del archivo el libro NOMBRE.xlsx y el "
                "grafico NOMBRE.svg, como dorka curve (nada si la generacion falla o no escribe "
                "lineas)");
  addNegation(*cmd, *options, 2);
  cmd->add_option("--previous", options->previous,
                  "Archivo de curva salarial del periodo anterior: el libro y el grafico de "
                  "--analysis llevan la comparacion (dorka curve --compare)");
  cmd->add_flag("--print-params", *printParams,
                "Escribe en la salida estandar el archivo de parametros de estas opciones (con "
                "las de --params) y termina sin generar");
  cmd->footer(
      "Estado de salida: 0 lineas escritas; 1 ningun empleado seleccionado; 2 uso o parametro "
      "incorrecto; 3 el archivo no se puede abrir o escribir; 4 la base de datos no responde, "
      "rechaza una consulta o no tiene registro de variables del sistema; 5 no hay memoria "
      "suficiente; 6 el archivo se genero bien pero su analisis (--analysis) no se pudo "
      "escribir; 130 o 143 detenido por "
      "SIGINT (Ctrl+C) o SIGTERM. Como sea que termine, el archivo guarda solo lineas enteras y el "
      "mensaje dice cuantas escribio; una ejecucion que no escribe ninguna linea de empleado deja "
      "el archivo como estaba (ni encabezados ni archivo vacio ni archivo nuevo). Un enlace "
      "simbolico en la ruta se rechaza.");
  cmd->callback([cmd, options, printParams, &exitStatus] {
    if (const int status = takeParameters(*cmd, *options, std::cerr, !*printParams); status >= 0) {
      exitStatus = status;
      return;
    }
    if (*printParams) {
      exitStatus = printParameters(*options);
      return;
    }
    RunReport report;
    exitStatus =
        runGeneration(*options, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1, report);
    if (exitStatus == exit_status::Generated && options->analysis) {
      exitStatus = analyse(*options);
      // The report was written for the file; a monitor must also learn the analysis failed.
      if (exitStatus != exit_status::Generated) {
        report.exitCode = exitStatus;
        report.message += "; el analisis (--analysis) no se pudo escribir entero";
        exitStatus = finishReport(options->report, report, std::cerr);
      }
    }
  });
}

}  // namespace dorka::app
