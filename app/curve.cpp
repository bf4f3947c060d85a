#include "app/curve.h"

#include <fmt/format.h>

#include <ostream>

#include "app/drawing_libraries.h"
#include "curve/summary.h"
#include "generate/number_text.h"
#include "generate/salary_file.h"

namespace dorka::app {

namespace {

using namespace curve;

// The curve names only the first lines it leaves out or cannot read; `dorka show` names all.
constexpr std::size_t kLinesListed = 20;

// A file the curve can take: readable, every line sound, at least one data line.
void checkFile(const std::string& path, std::vector<SalaryFile>& files, std::ostream& err,
               int& status) {
  std::string error;
  std::optional<SalaryFile> file = readSalaryFile(path, error);
  if (!file) {
    err << "dorka curve: no se puede leer " << path << ": " << error << "\n";
    status = std::max(status, curve_status::Usage);
    return;
  }
  reportFaults(*file, err, kLinesListed);
  bool usable = true;
  if (!file->sound()) {
    std::size_t unsound = 0;
    for (const SalaryLine& line : file->lines) unsound += line.sound ? 0 : 1;
    err << fmt::format(
        "dorka curve: {}: {} lineas con errores; la curva no se traza con un archivo danado "
        "(revise con: dorka show {})\n",
        path, unsound, path);
    usable = false;
  } else if (file->lines.empty()) {
    err << "dorka curve: " << path << ": el archivo esta vacio\n";
    usable = false;
  } else if (file->dataLines() == 0) {
    err << "dorka curve: " << path << ": el archivo no tiene lineas de empleados, solo "
        << "encabezado\n";
    usable = false;
  }
  if (!usable) {
    status = std::max(status, curve_status::BadInput);
    return;
  }
  files.push_back(std::move(*file));
}

void reportUnplaced(const CurveData& data, std::ostream& err) {
  if (data.unplaced.empty()) return;
  for (std::size_t i = 0; i < data.unplaced.size() && i < kLinesListed; ++i) {
    const UnplacedLine& u = data.unplaced[i];
    err << fmt::format("aviso: {}: linea {}: {}; no se ubica en la curva\n", u.file, u.line,
                       describe(u.reason));
  }
  if (data.unplaced.size() > kLinesListed) {
    err << fmt::format("aviso: {} lineas mas sin ubicar sin mostrar\n",
                       data.unplaced.size() - kLinesListed);
  }
  err << fmt::format(
      "aviso: {} lineas sin ubicar en la curva ({}: {}, {}: {}, {}: {})\n", data.unplaced.size(),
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
        level.label, level.otherBands, level.points.size(), numberText(level.bandMin),
        numberText(level.bandMax));
  }
}

}  // namespace

std::optional<std::vector<SalaryFile>> loadSalaryFiles(const std::vector<std::string>& paths,
                                                       std::ostream& err, int& status) {
  status = curve_status::Done;
  std::vector<SalaryFile> files;
  for (const std::string& path : paths) checkFile(path, files, err, status);
  if (status != curve_status::Done) return std::nullopt;
  return files;
}

std::optional<CurveData> loadCurve(const std::vector<std::string>& paths, std::ostream& err,
                                   int& status) {
  const std::optional<std::vector<SalaryFile>> files = loadSalaryFiles(paths, err, status);
  if (!files) return std::nullopt;
  return placeCurve(*files, err, status);
}

std::optional<CurveData> placeCurve(const std::vector<SalaryFile>& files, std::ostream& err,
                                    int& status) {
  status = curve_status::Done;
  CurveData data = collectCurve(files);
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

void printSummary(const CurveData& data, bool csv, std::ostream& out) {
  const auto rows = summarize(data);
  if (csv) {
    printSummaryCsv(rows, out);
  } else {
    printSummaryTable(rows, out);
  }
}

int printSummary(const std::vector<std::string>& files, bool csv, std::ostream& out,
                 std::ostream& err) {
  int status = curve_status::Done;
  const std::optional<CurveData> data = loadCurve(files, err, status);
  if (!data) return status;
  printSummary(*data, csv, out);
  return curve_status::Done;
}

namespace {

int reportDrawn(const std::string& error, const std::string& out, std::ostream& err) {
  if (!error.empty()) {
    err << "dorka curve: no se puede escribir " << out << ": " << error << "\n";
    return curve_status::Output;
  }
  return curve_status::Done;
}

}  // namespace

int writeCurve(const CurveData& data, const std::string& out, const std::string& title,
               std::ostream& err, int width, int height) {
  const std::optional<ChartFormat> format = chartFormatFor(out);
  if (!format) {
    err << "dorka curve: " << out << ": el grafico se escribe en un archivo .svg o .png\n";
    return curve_status::Usage;
  }
  const curve::ChartFunctions* charts = chartLibrary(err);
  if (charts == nullptr) return curve_status::Usage;
  return reportDrawn(charts->drawCurve(data, out, *format, title, width, height), out, err);
}

int writeComparisonCurve(const CurveComparison& comparison, const std::string& out,
                         ChartFormat format, const std::string& title, std::ostream& err, int width,
                         int height) {
  const curve::ChartFunctions* charts = chartLibrary(err);
  if (charts == nullptr) return curve_status::Usage;
  return reportDrawn(charts->drawComparison(comparison, out, format, title, width, height), out,
                     err);
}

int writeCurve(const std::vector<std::string>& files, const std::string& out,
               const std::string& title, std::ostream& err, int width, int height) {
  if (!chartFormatFor(out)) {
    err << "dorka curve: " << out << ": el grafico se escribe en un archivo .svg o .png\n";
    return curve_status::Usage;
  }
  int status = curve_status::Done;
  const std::optional<CurveData> data = loadCurve(files, err, status);
  if (!data) return status;
  return writeCurve(*data, out, title, err, width, height);
}

}  // namespace dorka::app
