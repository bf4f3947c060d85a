#include "app/curve.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <iostream>
#include <new>
#include <ostream>

#include "app/cli.h"
#include "app/drawing_libraries.h"
#include "app/generation.h"
#include "curve/summary.h"
#include "curve/workbook.h"
#include "generate/number_text.h"
#include "generate/salary_file.h"

namespace dorka::app {

namespace {

using namespace curve;

// The curve names only the first lines it leaves out or cannot read; `dorka show` names all.
constexpr std::size_t kLinesListed = 20;

// What a file's lines add up to, for the judgement of the file.
struct FileCounts {
  std::size_t lines = 0;
  std::size_t dataLines = 0;
  std::size_t unsound = 0;        // lines with a fault, header lines included
  std::size_t employeeLines = 0;  // sound data lines: those in the figures

  void add(const SalaryLine& line) {
    ++lines;
    dataLines += line.header ? 0 : 1;
    unsound += line.sound ? 0 : 1;
    employeeLines += line.inFigures() ? 1 : 0;
  }
};

// Whether the curve can take the file: at least one sound data line. Lines with a fault take no
// part in any figure: they are counted in a warning and the command ends with status 1, as
// `dorka show` does. What keeps the file from the curve goes to `err`, and into `status`.
bool usable(const std::string& path, const FileCounts& counts, std::ostream& err, int& status) {
  bool usable = true;
  if (counts.lines == 0) {
    err << "dorka curve: " << path << ": el archivo esta vacio\n";
    usable = false;
  } else if (counts.dataLines == 0) {
    err << "dorka curve: " << path << ": el archivo no tiene lineas de empleados, solo "
        << "encabezado\n";
    usable = false;
  } else if (counts.employeeLines == 0) {
    err << fmt::format(
        "dorka curve: {}: todas sus {} lineas de empleados tienen errores; no hay cifras que "
        "dar (revise con: dorka show {})\n",
        path, counts.dataLines, path);
    usable = false;
  } else if (counts.unsound > 0) {
    err << fmt::format(
        "aviso: {}: {} lineas con errores quedan fuera de todas las cifras; se usan las otras {} "
        "(revise con: dorka show {})\n",
        path, counts.unsound, counts.employeeLines, path);
  }
  if (!usable || counts.unsound > 0) status = std::max(status, curve_status::BadInput);
  return usable;
}

void cannotRead(const std::string& path, const std::string& error, std::ostream& err, int& status) {
  err << "dorka curve: no se puede leer " << path << ": " << error << "\n";
  status = std::max(status, curve_status::Usage);
}

// A file the curve can take: readable, at least one sound data line.
// False when the file cannot be taken.
bool checkFile(const std::string& path, std::vector<SalaryFile>& files, std::ostream& err,
               int& status) {
  std::string error;
  std::optional<SalaryFile> file = readSalaryFile(path, error);
  if (!file) {
    cannotRead(path, error, err, status);
    return false;
  }
  reportFaults(*file, err, kLinesListed);
  FileCounts counts;
  for (const SalaryLine& line : file->lines) counts.add(line);
  if (!usable(path, counts, err, status)) return false;
  files.push_back(std::move(*file));
  return true;
}

// The first faults and warnings of a file read line by line, and how many there were, for the
// same report as reportFaults() makes.
struct FaultDigest {
  SalaryFile shown;  // no lines, only the first faults and warnings
  std::size_t faults = 0, warnings = 0;

  void add(const CheckedLine& line) {
    for (const LineFault& fault : line.faults) {
      if (faults++ < kLinesListed) shown.faults.push_back(fault);
    }
    for (const LineFault& warning : line.warnings) {
      if (warnings++ < kLinesListed) shown.warnings.push_back(warning);
    }
  }
  void report(std::ostream& err) const {
    for (const LineFault& fault : shown.faults) err << "error: " << describe(shown, fault) << "\n";
    if (faults > kLinesListed) {
      err << "error: " << shown.path << ": " << faults - kLinesListed << " mas sin mostrar ("
          << faults << " en total)\n";
    }
    for (const LineFault& warning : shown.warnings) {
      err << "aviso: " << describe(shown, warning) << "\n";
    }
    if (warnings > kLinesListed) {
      err << "aviso: " << shown.path << ": " << warnings - kLinesListed << " mas sin mostrar ("
          << warnings << " en total)\n";
    }
  }
};

void reportUnplaced(const CurveData& data, std::ostream& err) {
  if (data.unplacedTotal() == 0) return;
  for (std::size_t i = 0; i < data.unplaced.size() && i < kLinesListed; ++i) {
    const UnplacedLine& u = data.unplaced[i];
    err << fmt::format("aviso: {}: linea {}: {}; no se ubica en la curva\n", u.file, u.line,
                       describe(u.reason));
  }
  if (data.unplacedTotal() > kLinesListed) {
    err << fmt::format("aviso: {} lineas mas sin ubicar sin mostrar\n",
                       data.unplacedTotal() - kLinesListed);
  }
  err << fmt::format(
      "aviso: {} lineas sin ubicar en la curva ({}: {}, {}: {}, {}: {})\n", data.unplacedTotal(),
      describe(UnplacedReason::NoLevel), data.unplacedFor(UnplacedReason::NoLevel),
      describe(UnplacedReason::LevelNotNumber), data.unplacedFor(UnplacedReason::LevelNotNumber),
      describe(UnplacedReason::NoBand), data.unplacedFor(UnplacedReason::NoBand));
}

void reportMixedBands(const CurveData& data, std::ostream& err) {
  for (const CurveLevel& level : data.levels) {
    if (level.otherBands == 0) continue;
    err << fmt::format(
        "aviso: nivel {}: {} de {} lineas traen otra banda; se muestra la mas frecuente ({} a "
        "{})\n",
        level.label, level.otherBands, level.employees(), numberText(level.bandMin),
        numberText(level.bandMax));
  }
}

}  // namespace

std::optional<std::vector<SalaryFile>> loadSalaryFiles(const std::vector<std::string>& paths,
                                                       std::ostream& err, int& status) {
  status = curve_status::Done;
  std::vector<SalaryFile> files;
  bool failed = false;
  for (const std::string& path : paths) {
    if (!checkFile(path, files, err, status)) failed = true;
  }
  if (failed) return std::nullopt;
  return files;
}

std::optional<CurveData> loadCurve(const std::vector<std::string>& paths, std::ostream& err,
                                   int& status, const LineSink& also) {
  CurveCollector collector;
  if (!streamSalaryFiles(paths, err, status, [&](std::size_t file, const SalaryLine& line) {
        collector.add(paths[file], line);
        if (also) also(paths[file], line);
      })) {
    return std::nullopt;
  }
  return settleCurve(collector.finish(), err, status);
}

bool streamSalaryFiles(const std::vector<std::string>& paths, std::ostream& err, int& status,
                       const std::function<void(std::size_t file, const SalaryLine& line)>& each) {
  status = curve_status::Done;
  bool failed = false;
  for (std::size_t index = 0; index < paths.size(); ++index) {
    const std::string& path = paths[index];
    FileCounts counts;
    FaultDigest digest;
    digest.shown.path = path;
    std::string error;
    const bool read = readSalaryLines(path, error, [&](CheckedLine& line) {
      counts.add(line.line);
      digest.add(line);
      each(index, line.line);
    });
    if (!read) {
      cannotRead(path, error, err, status);
      failed = true;
      continue;
    }
    digest.report(err);
    if (!usable(path, counts, err, status)) failed = true;
  }
  return !failed;
}

std::optional<CurveData> placeCurve(const std::vector<SalaryFile>& files, std::ostream& err,
                                    int& status) {
  if (status < curve_status::Done) status = curve_status::Done;
  return settleCurve(collectCurve(files), err, status);
}

std::optional<CurveData> settleCurve(CurveData data, std::ostream& err, int& status) {
  reportUnplaced(data, err);
  reportMixedBands(data, err);
  if (data.levels.empty()) {
    err << "dorka curve: ninguna linea se puede ubicar en la curva (todas sin nivel o sin "
           "banda)\n";
    status = curve_status::BadInput;
    return std::nullopt;
  }
  return data;
}

void printSummary(const CurveData& data, bool csv, std::ostream& out, CsvCells cells) {
  const auto rows = summarize(data);
  if (csv) {
    printSummaryCsv(rows, out, cells);
  } else {
    printSummaryTable(rows, out);
  }
}

int printSummary(const std::vector<std::string>& files, bool csv, std::ostream& out,
                 std::ostream& err, CsvCells cells) {
  int status = curve_status::Done;
  const std::optional<CurveData> data = loadCurve(files, err, status);
  if (!data) return status;
  printSummary(*data, csv, out, cells);
  return status;
}

namespace {

int reportDrawn(const std::string& error, const std::string& out, std::ostream& err) {
  if (!error.empty()) {
    err << "dorka curve: no se puede escribir " << out << ": " << error << "\n";
    return curve_status::Output;
  }
  return curve_status::Done;
}

// Qt's drawing does not survive memory that runs out: an allocation that fails inside it may
// crash the process later instead of throwing. Under a memory limit (RLIMIT_AS) the chart is
// drawn by a child process, so that the command says how the drawing ended however it ends: a
// child ended by a signal ran out of memory (status 5). Nothing is written before the drawing
// is done, so the output stays as it was.
int drawApart(const std::function<std::string()>& draw, const std::string& out, std::ostream& err) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return reportDrawn(draw(), out, err);
  }
  std::cout.flush();
  err.flush();
  const pid_t child = ::fork();
  if (child < 0) return reportDrawn(draw(), out, err);
  if (child == 0) {
    int status = curve_status::Output;
    try {
      status = reportDrawn(draw(), out, err);
    } catch (const std::bad_alloc&) {
      err << kOutOfMemory << "\n";
      status = exit_status::OutOfMemory;
    }
    std::cout.flush();
    err.flush();
    ::_exit(status);
  }
  int waited = 0;
  while (::waitpid(child, &waited, 0) < 0) {
    if (errno != EINTR) return curve_status::Output;
  }
  return drawingEnded(waited, err);
}

}  // namespace

int drawingEnded(int waited, std::ostream& err) {
  if (WIFEXITED(waited)) return WEXITSTATUS(waited);
  if (WTERMSIG(waited) == SIGINT || WTERMSIG(waited) == SIGTERM) return 128 + WTERMSIG(waited);
  err << kOutOfMemory << "\n";
  return exit_status::OutOfMemory;
}

void reportTextDates(const WorkbookNotes& notes, std::ostream& err) {
  constexpr std::size_t kListed = 20;
  const auto& dates = notes.textDates;
  for (std::size_t i = 0; i < dates.size() && i < kListed; ++i) {
    err << fmt::format("aviso: {}: linea {}, columna {}: \"{}\" no es una fecha que exista\n",
                       dates[i].file, dates[i].line, dates[i].column, dates[i].value);
  }
  if (dates.empty()) return;
  err << fmt::format(
      "aviso: {} fechas que no existen (o anteriores a 1900) quedan como texto en la hoja "
      "Empleados\n",
      dates.size());
}

int writeCurve(const CurveData& data, const std::string& out, const std::string& title,
               std::ostream& err, int width, int height) {
  return writeCurveDrawing(curve::drawingOf(data), out, title, err, width, height);
}

int writeCurveDrawing(const curve::CurveDrawing& drawing, const std::string& out,
                      const std::string& title, std::ostream& err, int width, int height) {
  const std::optional<ChartFormat> format = chartFormatFor(out);
  if (!format) {
    err << "dorka curve: " << out << ": el grafico se escribe en un archivo .svg o .png\n";
    return curve_status::Usage;
  }
  const curve::ChartFunctions* charts = chartLibrary(err);
  if (charts == nullptr) {
    return chartLibraryFailureStatus();
  }
  return drawApart([&] { return charts->drawCurve(drawing, out, *format, title, width, height); },
                   out, err);
}

int writeComparisonCurve(const CurveComparison& comparison, const std::string& out,
                         ChartFormat format, const std::string& title, std::ostream& err, int width,
                         int height) {
  const curve::ChartFunctions* charts = chartLibrary(err);
  if (charts == nullptr) {
    return chartLibraryFailureStatus();
  }
  return drawApart(
      [&] { return charts->drawComparison(comparison, out, format, title, width, height); }, out,
      err);
}

int writeCurve(const std::vector<std::string>& files, const std::string& out,
               const std::string& title, std::ostream& err, int width, int height) {
  if (!chartFormatFor(out)) {
    err << "dorka curve: " << out << ": el grafico se escribe en un archivo .svg o .png\n";
    return curve_status::Usage;
  }
  int status = curve_status::Done;
  curve::CurveDrawing drawing;
  {  // the curve is let go before the chart is drawn
    const std::optional<CurveData> data = loadCurve(files, err, status);
    if (!data) return status;
    drawing = curve::drawingOf(*data);
  }
  return std::max(status, writeCurveDrawing(drawing, out, title, err, width, height));
}

}  // namespace dorka::app
