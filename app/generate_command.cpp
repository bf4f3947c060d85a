/*
 * Defines the generate command for CLI11 and decides what a parsed command line leads to. The
 * shared option table and a few extra rows bind options straight to one GenerateOptions, which the
 * command's callback then uses. That callback first merges the --params file under what was typed,
 * then either prints the parameters or runs the generation, and after a successful run may add the
 * analysis. Each step gives a status, and the one that ends the command goes into the caller's
 * exitStatus.
 */
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <string_view>

#include "app/analysis.h"
#include "app/cli.h"
#include "app/generation.h"
#include "app/option_table.h"
#include "app/run_report.h"
#include "generate/parameters_file.h"
#include "generate/run_options.h"

namespace dorka::app {

namespace {

// A whole number beyond 0..65535, named as typed: read into 64 bits first, a number of many
// digits would be shown as another.
std::string firstInRange(const std::string& typed) {
  // Works on the text and never converts it, so no length of number can overflow. As a CLI11
  // check, an empty result accepts the value and any other text is the error shown.
  std::string_view digits = typed;
  const bool negative = !digits.empty() && digits.front() == '-';
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return {};  // not a plain number: CLI11 reads it, or says it cannot
  }
  // Leading zeros must go before the length is compared: '0070000' becomes '70000' and is refused,
  // '007' becomes '7' and passes. For all zeros the search gives npos, which min turns into the
  // whole length, so nothing is left and zero is true; that is how '-0' passes.
  digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
  const bool zero = digits.empty();
  // Comparing as text is right only because both sides have five digits here: '65536' is greater
  // than '65535'. Shorter numbers are always in range and longer ones never are.
  if ((negative && !zero) || digits.size() > 5 || (digits.size() == 5 && digits > "65535")) {
    return "'" + typed + "': el consecutivo inicial va de 0 a 65535";
  }
  return {};
}

// The options of the run's table that are `generateOnly` or not, in its order.
void addTableOptions(CLI::App& cmd, GenerateOptions& options, bool generateOnly) {
  using Kind = RunOption::Kind;
  // The kind of a row decides which of its member pointers is used: text, number, flag or the
  // index of a pair. CLI11 keeps references to these members, so the options object must stay in
  // place until parsing is over.
  for (const RunOption& option : runOptions()) {
    if (option.generateOnly != generateOnly) continue;
    const std::string name = option.option(), help = option.helpText();
    switch (option.kind) {
      case Kind::Text:
      case Kind::Field:
      case Kind::Date:
        cmd.add_option(name, options.*option.text, help);
        break;
      case Kind::Number:
        // The default does not count as typed: count() stays 0, so a --params file can still
        // replace it.
        cmd.add_option(name, options.*option.number, help)->default_val(1)->check(firstInRange);
        break;
      case Kind::YesNo:
        cmd.add_flag(name, options.*option.flag, help);
        break;
      case Kind::No:
        // Giving this option clears the member, and leaving it out leaves the member as it was.
        // The member pointer is captured by value, the options by reference.
        cmd.add_flag_callback(
            name, [&options, flag = option.flag] { options.*flag = false; }, help);
        break;
      case Kind::Pair:
        cmd.add_option(name, options.pairs[option.pair], help);
        break;
    }
  }
}

// Parameter keys are written without dashes, while a row may exist only in its negated form.
// Without the second look-up, a typed --no- option would lose to the file's value for that key.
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
  // Tested before anything else so that 128 plus the signal number reaches the caller unchanged;
  // every other failure becomes AnalysisFailed.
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
    // A fresh object for each key, so that a value is judged alone and held stays untouched.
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
  // Empty text is the sign of failure here, with the reason in why.
  if (text.empty()) {
    std::cerr << "dorka generate: --print-params: " << why << "\n";
    return exit_status::Usage;
  }
  std::cout << text;
  return exit_status::Generated;
}

}  // namespace

// Returns -1 when the command may go on, or an exit status at which it must stop. All errors of
// the file are written before it gives up, and no value is taken from a file that has any.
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
      // The result is not looked at: the value comes from a file that was just read without
      // errors.
      setParameter(options, key, parameterValue(file.parameters, key), why);
    }
  }
  if (!needsOutputAndCutoff) return -1;
  // Runs after the merge, so that a file can supply either key. An option typed with an empty
  // value counts as given and is not reported here.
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
  using O = GenerateOptions;
  // Only the rows not marked generateOnly; addGenerateCommand adds the others itself.
  addTableOptions(cmd, options, false);
  addOptions(cmd, options,
             OptionTable<O>{
                 {.names = "--quiet", .help = "Sin barra de progreso", .fills = &O::quiet},
                 {.names = "--report",
                  .help = "Escribe al terminar, tambien si falla, un informe JSON para el "
                          "monitoreo (estado, conteos, duraciones, la base, el archivo y su "
                          "SHA-256)",
                  .fills = &O::report},
                 {.names = "--params",
                  .help = "Archivo de parametros (clave = valor, una clave por opcion larga: "
                          "output, cutoff, level-table...; # o ; empiezan un comentario): da las "
                          "opciones que la orden no escribe",
                  .fills = &O::params},
             });
}

void addGenerateCommand(CLI::App& app, int& exitStatus) {
  // Shared because parsing happens after this function has returned: the copy held by the callback
  // keeps alive the object that the options write into. exitStatus is held by reference, so the
  // caller's variable must outlive the parse too.
  auto options = std::make_shared<GenerateOptions>();
  CLI::App* cmd = app.add_subcommand(
      "generate",
      "Genera el archivo plano para la curva salarial (lo que hace \"Aceptar\" en la ventana)");
  addRunOptions(*cmd, *options);
  addTableOptions(*cmd, *options, true);
  addOptions(*cmd, *options,
             OptionTable<GenerateOptions>{
                 {.names = "--print-params",
                  .help = "Escribe en la salida estandar el archivo de parametros de estas "
                          "opciones (con las de --params) y termina sin generar",
                  .fills = &GenerateOptions::printParams},
             });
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
  cmd->callback([cmd, options, &exitStatus] {
    if (const int status = takeParameters(*cmd, *options, std::cerr, !options->printParams);
        status >= 0) {
      exitStatus = status;
      return;
    }
    if (options->printParams) {
      exitStatus = printParameters(*options);
      return;
    }
    RunReport report;
    // The progress bar is asked for only when standard error is a terminal, so redirected output
    // stays free of it.
    exitStatus =
        runGeneration(*options, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1, report);
    // A run that selected nobody gets no analysis, nor does one whose report could not be written,
    // since runGeneration then returns File instead of Generated.
    if (exitStatus == exit_status::Generated && options->analysis) {
      exitStatus = analyse(*options);
      // The report was written for the file; a monitor must also learn the analysis failed.
      if (exitStatus != exit_status::Generated) {
        // runGeneration has already written the report with status 0, so it is written again at
        // the same path. If this second write fails, finishReport still returns the analysis
        // status, because it is above 1.
        report.exitCode = exitStatus;
        report.message += "; el analisis (--analysis) no se pudo escribir entero";
        exitStatus = finishReport(options->report, report, std::cerr);
      }
    }
  });
}

}  // namespace dorka::app
