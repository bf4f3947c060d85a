/*
 * Carries out `dorka curve` from its parsed options. What can be refused from the options and the
 * output path alone is refused before any salary file is opened. Then one pass over the files
 * feeds each line to the curve and, when asked for, to the matcher of two periods and to the
 * workbook, so no list of lines is held here. The earlier period is loaded after that pass,
 * because the comparison needs both curves. The summary is printed first and the workbook or chart
 * finished last, and faults found while reading still decide the exit status at the end.
 */
#include <sys/stat.h>

#include <fmt/format.h>

#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/cli.h"
#include "app/curve.h"
#include "app/option_table.h"
#include "app/policy.h"
#include "app/signals.h"
#include "curve/chart_texts.h"
#include "curve/compare.h"
#include "curve/compare_match.h"
#include "curve/workbook.h"
#include "generate/safe_output.h"

namespace dorka::app {

namespace {

using namespace curve;

// Has to name the same kinds that isWorkbookPath() and chartFormatFor() accept between them, since
// runCurve() prints it when both turn a name down.
constexpr const char* kOutputKinds = "un grafico .svg o .png, o un libro .xlsx";

// A file named twice (by the same name, or by another name of it: a link, another path) would
// count each of its employees twice. Empty when every file is another.
std::string repeatedFile(const std::vector<std::string>& files) {
  // Holds the stat data of the files already passed, with a pointer to each name inside `files`,
  // which stays valid because the vector is not changed here. A file that stat() fails on is not
  // entered, so a missing file named twice is not reported as repeated.
  std::vector<std::pair<struct stat, const std::string*>> seen;
  for (const std::string& file : files) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) continue;  // reading it says what is wrong
    for (const auto& [earlier, name] : seen) {
      // An inode number is unique only within its device, so both must agree. stat() follows
      // links: if b.csv is a link to a.csv, both give the same pair and b.csv is reported as the
      // repeat of a.csv.
      if (earlier.st_dev == info.st_dev && earlier.st_ino == info.st_ino) {
        return fmt::format(
            "{} es el mismo archivo que {}: cada empleado se contaria dos veces; nombre cada "
            "archivo una sola vez",
            file, *name);
      }
    }
    // Entered after the comparison, so that a file is not found equal to itself.
    seen.emplace_back(info, &file);
  }
  return {};
}

// Takes over before runCurve() demands -o or --summary, so --policy is accepted here without
// either of them.
int runPolicyCurve(const CurveOptions& o, std::ostream& out, std::ostream& err) {
  PolicyRequest request;
  request.files = o.files;
  request.market = o.market;
  request.compare = o.compare;
  request.output = o.output;
  request.title = o.title;
  request.width = o.width;
  request.height = o.height;
  request.summary = o.summary;
  // --csv-raw excludes --csv on the command line, so `csv` is false when raw cells are asked for.
  // Either option has to turn CSV on, and only `csvRaw` chooses how the cells are written.
  request.csv = o.csv || o.csvRaw;
  request.cells = o.csvRaw ? CsvCells::Raw : CsvCells::Escaped;
  request.options.tolerance = o.tolerance;
  request.options.model = modelNamed(o.fit);
  return runPolicy(request, out, err);
}

}  // namespace

// A refusal or a failed load returns at once with its own status. Faulty lines do not stop the
// run: they leave `status` at 1, which is returned after the output has been written.
int runCurve(const CurveOptions& o, std::ostream& out, std::ostream& err) {
  // Stands ahead of the policy branch so that both kinds of run get it. Only `files` is checked:
  // the --compare file makes a curve of its own, so it adds nobody to this one.
  if (const std::string repeated = repeatedFile(o.files); !repeated.empty()) {
    err << "dorka curve: " << repeated << "\n";
    return curve_status::Usage;
  }
  if (o.policy) return runPolicyCurve(o, out, err);
  if (o.output.empty() && !o.summary) {
    err << "dorka curve: indique -o ARCHIVO.svg|ARCHIVO.png|ARCHIVO.xlsx para el grafico o "
           "el libro, o --summary para el resumen por nivel\n";
    return curve_status::Usage;
  }
  const bool workbook = isWorkbookPath(o.output);
  const std::optional<ChartFormat> chart = chartFormatFor(o.output);
  // Past this check a non-empty output is either a workbook or has a chart format. The chart
  // branch at the end relies on it when it reads *chart without a test.
  if (!o.output.empty() && !workbook && !chart) {
    err << "dorka curve: " << o.output << ": se escribe " << kOutputKinds << "\n";
    return curve_status::Usage;
  }
  if (!o.output.empty()) {
    // Refused before the files are read: the output is never written through a link, nor over
    // anything but a regular file.
    if (const std::string refused = refusedOutput(o.output); !refused.empty()) {
      err << "dorka curve: no se puede escribir " << o.output << ": " << refused << "\n";
      return curve_status::Output;
    }
    for (const std::string& removed : removeLeftovers(o.output)) {
      err << "dorka curve: aviso: " << leftoverRemovedNote(removed) << "\n";
    }
  }
  int status = curve_status::Done;
  // Each file is read line by line: the chart and the summary keep what the curve keeps of
  // each line, the workbook writes each line as it is read, the comparison keeps a few numbers
  // per employee and reads the later files again for its rows.
  std::optional<InterruptGuard> interrupts;  // only while a workbook is written
  std::optional<CurveData> data;
  // Declared after `interrupts`, so on every return below the writer is destroyed first and the
  // guard is still in place while that happens.
  std::optional<WorkbookWriter> book;
  if (workbook) {
    interrupts.emplace();
    book.emplace(o.output);
    // Asked before any salary file is read, so an output that cannot be opened does not cost a
    // full pass over the input.
    if (!book->error().empty()) {
      err << "dorka curve: no se puede escribir " << o.output << ": " << book->error() << "\n";
      return curve_status::Output;
    }
  }
  std::optional<EmployeeMatcher> matcher;
  // The earlier side is a list of one file, hence the index 0 given to addEarlier() below. Later
  // lines are indexed by their file's position in `files`.
  if (!o.compare.empty()) matcher.emplace(std::vector<std::string>{o.compare}, o.files);
  // The files are read in their order, each named once (repeatedFile).
  std::size_t file = 0;
  // The sink receives a path, but the matcher needs an index, so `file` moves forward until the
  // names agree. With files a, b, c where b is empty, the first line of c moves it from 0 to 2.
  // The bound keeps it on a valid index.
  data = loadCurve(o.files, err, status, [&](const std::string& path, const SalaryLine& line) {
    while (file + 1 < o.files.size() && o.files[file] != path) ++file;
    if (matcher) matcher->addLater(file, line);
    if (book) book->add(path, line);
  });
  if (!data) return status;

  std::optional<CurveComparison> comparison;
  if (matcher) {
    // loadCurve() sets the status it is given back to Done before reading. With `status` passed
    // here, a 1 left by the later files would be lost; kept apart, 1 and 0 combine to 1.
    int earlierStatus = curve_status::Done;
    const std::optional<CurveData> earlierData = loadCurve(
        {o.compare}, err, earlierStatus,
        [&](const std::string&, const SalaryLine& line) { matcher->addEarlier(0, line); });
    status = std::max(status, earlierStatus);
    // `status` is at most 1 from the first load, and a failed load gives 1 or 2, so earlierStatus
    // is already the larger of the two.
    if (!earlierData) return earlierStatus;
    comparison = compareCurves(*matcher, *earlierData, *data, readLaterLinesAgain(o.files));
    // The comparison is built, so the matcher's numbers per employee are let go before any output
    // is made.
    matcher.reset();
    comparison->earlierName = periodName(*earlierData, o.compareLabel);
    comparison->laterName = periodName(*data, o.label);
    reportComparison(*comparison, err);
  }

  if (o.summary) {
    const CsvCells cells = o.csvRaw ? CsvCells::Raw : CsvCells::Escaped;
    if (comparison) {
      // Unlike the plain summary, this one can fail, and then the command ends before a workbook
      // is finished or a chart drawn.
      if (const std::string error = printComparison(*comparison, o.csv || o.csvRaw, out, cells);
          !error.empty()) {
        err << "dorka curve: " << error << "\n";
        return curve_status::Usage;
      }
    } else {
      // Picks the overload that takes a loaded curve; the one that takes file names would read
      // everything again.
      printSummary(*data, o.csv || o.csvRaw, out, cells);
    }
  }
  // Lines left out for their faults end the command with status 1, whatever it wrote.
  if (o.output.empty()) return status;

  // With a CSV summary standard output holds only the CSV.
  std::ostream& note = o.csv || o.csvRaw ? err : out;
  // A title given by the user wins, then the one for two periods, then the one for a single curve.
  // It is made now because the chart branch releases `data` before drawing.
  const std::string title = !o.title.empty() ? o.title
                            : comparison     ? comparisonTitle(*comparison)
                                             : curveTitle(*data, o.label);
  if (book) {
    const std::string error = book->finish(*data, comparison ? &*comparison : nullptr, title);
    // Tested ahead of the error so that an interrupted run ends with 128 plus the signal, 130 for
    // SIGINT (2), and not with status 3.
    if (const int signal = interrupts->signal(); signal != 0) {
      err << "dorka curve: " << o.output << ": " << error << "\n";
      return 128 + signal;
    }
    if (!error.empty()) {
      err << "dorka curve: no se puede escribir " << o.output << ": " << error << "\n";
      return curve_status::Output;
    }
    reportTextDates(book->notes(), err);
    // Unplaced lines are counted too, since the workbook was given them as well: 95 placed and 5
    // unplaced are announced as 100.
    note << fmt::format("Libro escrito: {} ({} lineas de empleados, {} niveles{})\n", o.output,
                        data->employees() + data->unplacedTotal(), data->levels.size(),
                        comparison ? ", con la hoja Comparacion" : "");
    return status;
  }
  // Copied out because the closing message needs them after `data` has been released.
  const std::size_t employees = data->employees(), levels = data->levels.size();
  int drawn = curve_status::Done;
  if (comparison) {
    // The chart draws the levels of both periods, not the employees.
    data.reset();
    comparison->rows = nullptr;
    drawn = writeComparisonCurve(*comparison, o.output, *chart, title, err, o.width, o.height);
  } else {
    // The drawing has to hold everything the chart needs, since its source is gone on the next
    // line.
    const CurveDrawing drawing = drawingOf(*data);
    data.reset();  // only what the chart draws is held while it draws
    drawn = writeCurveDrawing(drawing, o.output, title, err, o.width, o.height);
  }
  // A failed drawing replaces `status` and skips the closing message: 3 is returned even when
  // faulty lines had left a 1.
  if (drawn != curve_status::Done) return drawn;
  note << fmt::format("Grafico escrito: {} ({} empleados en {} niveles, {}x{} pixeles)\n", o.output,
                      employees, levels, o.width, o.height);
  return status;
}

void addCurveCommand(CLI::App& app, int& exitStatus) {
  using O = CurveOptions;
  // Parsing happens after this function has returned, and it fills these fields. The callback's
  // copy of the pointer keeps them alive until then.
  auto options = std::make_shared<O>();
  CLI::App* cmd = app.add_subcommand(
      "curve",
      "La curva salarial de uno o mas archivos: grafico de bandas, puntos medios y salarios por "
      "nivel (SVG o PNG), libro de hoja de calculo (XLSX), resumen por nivel, y comparacion con "
      "un periodo anterior");
  // Both ends are allowed, so 200 passes and 199 is refused while parsing. runCurve() does not
  // test the sizes again.
  const CLI::Validator chartSide = CLI::Range(200, 10000);
  addOptions(
      *cmd, *options,
      OptionTable<O>{
          {.names = "ARCHIVO",
           .help = "Archivos de curva salarial (una curva para todos)",
           .fills = &O::files,
           .required = true},
          {.names = "-o,--output",
           .help = "Archivo a escribir: ARCHIVO.svg o ARCHIVO.png (grafico) o ARCHIVO.xlsx (libro "
                   "con las hojas Empleados, Niveles, Curva y, con --compare, Comparacion; con "
                   "--policy, Politica, con --market, Mercado y, con --compare, Cambio de linea)",
           .fills = &O::output},
          {.names = "--compare",
           .help = "Archivo de curva salarial de un periodo anterior: compara por nivel y por "
                   "empleado (por cedula, o por nombre sin cedula)",
           .fills = &O::compare},
          {.names = "--title",
           .help = "Titulo del grafico (por omision: Curva salarial, los archivos, el periodo y "
                   "los empleados)",
           .fills = &O::title,
           .needs = {"--output"}},
          {.names = "--label",
           .help = "Nombre del periodo de ARCHIVO en el titulo y la leyenda (por omision: el "
                   "ultimo mes de ingreso o aumento que traen las lineas, MM/AAAA)",
           .fills = &O::label},
          {.names = "--compare-label",
           .help = "Nombre del periodo de --compare en el titulo y la leyenda (por omision: el "
                   "archivo y su ultimo mes de ingreso o aumento)",
           .fills = &O::compareLabel,
           .needs = {"--compare"}},
          {.names = "--width",
           .help = "Ancho del grafico en pixeles",
           .fills = &O::width,
           .showDefault = true,
           .check = chartSide,
           .needs = {"--output"}},
          {.names = "--height",
           .help = "Alto del grafico en pixeles",
           .fills = &O::height,
           .showDefault = true,
           .check = chartSide,
           .needs = {"--output"}},
          {.names = "--summary",
           .help = "Resumen por nivel: empleados, banda (minimo, medio, maximo), mediana y media "
                   "del salario, posicion mediana en % del maximo y como compa-ratio, cuantos "
                   "bajo el minimo y sobre el maximo, percentiles 10 y 90 y cuartiles 1 y 3 del "
                   "salario; con --compare, la comparacion por nivel y por empleado",
           .fills = &O::summary},
          {.names = "--csv",
           .help = "El resumen como CSV en UTF-8 en lugar de una tabla; una celda que una hoja de "
                   "calculo ejecutaria como formula (empieza con =, +, -, @, tabulador o CR y no "
                   "es un numero) va entre comillas con un apostrofo delante",
           .fills = &O::csv,
           .needs = {"--summary"}},
          {.names = "--csv-raw",
           .help = "Como --csv, pero cada celda tal como esta, sin apostrofo (para programas que "
                   "necesitan el texto exacto; no abra ese CSV en una hoja de calculo)",
           .fills = &O::csvRaw,
           .needs = {"--summary"},
           .excludes = "--csv"},
          {.names = "--policy",
           .help = "Linea de politica salarial: el salario mensual frente a los puntos HAY de "
                   "cada empleado, la linea ajustada por minimos cuadrados, cada salario en % de "
                   "la linea y, por nivel, cuantos quedan bajo, dentro o sobre la linea (sin -o, "
                   "el resumen)",
           .fills = &O::policy},
          {.names = "--fit",
           .help = "Modelo de la linea: lineal (a + b*puntos), exponencial (a*e^(b*puntos), "
                   "sobre ln del salario como LOGEST), potencial (a*puntos^b) o auto (el de "
                   "mayor R2 sobre el salario)",
           .fills = &O::fit,
           .showDefault = true,
           .check = CLI::IsMember({"lineal", "exponencial", "potencial", "auto"}),
           .needs = {"--policy"}},
          {.names = "--tolerance",
           .help = "Porcentaje alrededor de la linea dentro del cual un salario esta "
                   "\"dentro\"; mas alla, \"bajo la linea\" o \"sobre la linea\"",
           .fills = &O::tolerance,
           .showDefault = true,
           .check = CLI::Range(0.0, 99.0),
           .needs = {"--policy"}},
          {.names = "--market",
           .help = "Encuesta salarial ENCUESTA.csv (columnas puntos,p25,p50,p75 con encabezado; "
                   "decimales con punto o coma): la linea del mercado en cada percentil, la "
                   "competitividad y cuantos quedan bajo el P25 o sobre el P75",
           .fills = &O::market,
           .needs = {"--policy"}},
      });
  // Runs once parsing has succeeded. `exitStatus` is captured by reference, so the caller's
  // variable must outlive the parse.
  cmd->callback([options, &exitStatus] { exitStatus = runCurve(*options, std::cout, std::cerr); });
}

}  // namespace dorka::app
