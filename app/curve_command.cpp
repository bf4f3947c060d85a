#include <fmt/format.h>

#include <iostream>
#include <memory>

#include "app/cli.h"
#include "app/curve.h"
#include "app/curve_chart.h"

namespace dorka::app {

namespace {

struct CurveOptions {
  std::vector<std::string> files;
  std::string output;
  std::string title;
  int width = kDefaultChartWidth;
  int height = kDefaultChartHeight;
  bool summary = false;
  bool csv = false;
};

int runCurve(const CurveOptions& o) {
  if (o.output.empty() && !o.summary) {
    std::cerr << "dorka curve: indique -o ARCHIVO.svg|ARCHIVO.png para el grafico, o --summary "
                 "para el resumen por nivel\n";
    return curve_status::Usage;
  }
  if (!o.output.empty() && !chartFormatFor(o.output)) {
    std::cerr << "dorka curve: " << o.output
              << ": el grafico se escribe en un archivo .svg o .png\n";
    return curve_status::Usage;
  }
  int status = curve_status::Done;
  const std::optional<CurveData> data = loadCurve(o.files, std::cerr, status);
  if (!data) return status;
  if (o.summary) printSummary(*data, o.csv, std::cout);
  if (o.output.empty()) return curve_status::Done;
  status = writeCurve(*data, o.output, o.title, std::cerr, o.width, o.height);
  if (status == curve_status::Done) {
    // With a CSV summary standard output holds only the CSV.
    std::ostream& note = o.csv ? std::cerr : std::cout;
    note << fmt::format("Grafico escrito: {} ({} empleados en {} niveles, {}x{} pixeles)\n",
                        o.output, data->employees(), data->levels.size(), o.width, o.height);
  }
  return status;
}

}  // namespace

void addCurveCommand(CLI::App& app, int& exitStatus) {
  auto options = std::make_shared<CurveOptions>();
  CLI::App* cmd = app.add_subcommand(
      "curve",
      "La curva salarial de uno o mas archivos: grafico de bandas, puntos medios y salarios por "
      "nivel (SVG o PNG), o resumen por nivel");
  cmd->add_option("FILE", options->files, "Archivos de curva salarial (una curva para todos)")
      ->required();
  CLI::Option* output = cmd->add_option("-o,--output", options->output,
                                        "Grafico a escribir: ARCHIVO.svg o ARCHIVO.png");
  cmd->add_option("--title", options->title, "Titulo del grafico (por omision: Curva salarial)")
      ->needs(output);
  cmd->add_option("--width", options->width, "Ancho del grafico en pixeles")
      ->capture_default_str()
      ->check(CLI::Range(200, 10000))
      ->needs(output);
  cmd->add_option("--height", options->height, "Alto del grafico en pixeles")
      ->capture_default_str()
      ->check(CLI::Range(200, 10000))
      ->needs(output);
  CLI::Option* summary = cmd->add_flag(
      "--summary", options->summary,
      "Resumen por nivel: empleados, banda (minimo, medio, maximo), mediana y media del "
      "salario, posicion mediana en % del maximo y como compa-ratio, cuantos bajo el minimo y "
      "sobre el maximo");
  cmd->add_flag("--csv", options->csv, "El resumen como CSV en UTF-8 en lugar de una tabla")
      ->needs(summary);
  cmd->callback([options, &exitStatus] { exitStatus = runCurve(*options); });
}

}  // namespace dorka::app
