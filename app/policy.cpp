#include "app/policy.h"

#include <fmt/format.h>

#include <filesystem>
#include <ostream>
#include <sstream>

#include "app/curve.h"
#include "app/drawing_libraries.h"
#include "app/signals.h"
#include "curve/policy_compare.h"
#include "curve/policy_report.h"
#include "curve/workbook.h"

namespace dorka::app {

namespace {

using namespace curve;

// The lines of the files again, for the table of employees: the analysis kept only numbers.
bool printEmployees(const PolicyRequest& request, const PolicyReport& report,
                    const PolicyData& data, std::ostream& out, std::ostream& err) {
  PolicyEmployeeTable table(report, data, request.csv, request.cells, out);
  int status = curve_status::Done;
  std::ostringstream ignored;  // the first reading reported the files' faults already
  const bool read = streamSalaryFiles(request.files, ignored, status,
                                      [&](std::size_t file, const SalaryLine& line) {
                                        table.line(static_cast<std::uint32_t>(file), line);
                                      });
  if (!read || table.printed() != data.employees()) {
    err << "dorka curve: los archivos cambiaron mientras se leian; la tabla por empleado esta "
           "incompleta (vuelva a ejecutar)\n";
    return false;
  }
  return true;
}

// The numbers the policy needs of each line, the files read line by line.
// `places`: each employee's file and line too (for the table of employees).
std::optional<PolicyData> streamPolicy(const std::vector<std::string>& paths, bool places,
                                       std::ostream& err, int& status) {
  PolicyCollector collector(places);
  // Room for as many employees as the files have lines, so the columns never double.
  std::uintmax_t bytes = 0;
  for (const std::string& path : paths) {
    std::error_code unknown;
    const std::uintmax_t size = std::filesystem::file_size(path, unknown);
    if (!unknown) bytes += size;
  }
  collector.expect(static_cast<std::size_t>(bytes / (kTxnLength + 2)));
  std::size_t started = 0;
  const bool read =
      streamSalaryFiles(paths, err, status, [&](std::size_t file, const SalaryLine& line) {
        while (started <= file) collector.startFile(paths[started++]);
        collector.add(line);
      });
  if (!read) return std::nullopt;
  while (started < paths.size()) collector.startFile(paths[started++]);
  return collector.finish();
}

int writePolicyBook(const PolicyRequest& request, const std::vector<SalaryFile>& files,
                    const PolicyReport& report, const PolicyData& data, std::ostream& note,
                    std::ostream& err) {
  const InterruptGuard interrupts;
  const PolicyBook policy{&report, &data};
  const std::string error =
      writeWorkbook(files, collectCurve(files), nullptr, request.output, nullptr, &policy);
  if (const int signal = interrupts.signal(); signal != 0) {
    err << "dorka curve: " << request.output << ": " << error << "\n";
    return 128 + signal;
  }
  if (!error.empty()) {
    err << "dorka curve: no se puede escribir " << request.output << ": " << error << "\n";
    return curve_status::Output;
  }
  note << fmt::format("Libro escrito: {} (hoja {} con {} empleados en la linea{})\n",
                      request.output, policy_sheets::Policy, data.employees(),
                      report.market ? ", y la hoja Mercado" : "");
  return curve_status::Done;
}

int drawPolicy(const PolicyRequest& request, ChartFormat format, const PolicyReport& report,
               const PolicyData& data, const PolicyPeriods* periods, std::ostream& note,
               std::ostream& err) {
  const curve::ChartFunctions* charts = chartLibrary(err);
  if (charts == nullptr) {
    return chartLibraryAbsent() ? curve_status::NotInstalled : curve_status::Usage;
  }
  const std::string error = charts->drawPolicy(report, data, periods, request.output, format,
                                               request.title, request.width, request.height);
  if (!error.empty()) {
    err << "dorka curve: no se puede escribir " << request.output << ": " << error << "\n";
    return curve_status::Output;
  }
  note << fmt::format("Grafico escrito: {} ({} empleados en la linea, {}x{} pixeles)\n",
                      request.output, data.employees(), request.width, request.height);
  return curve_status::Done;
}

}  // namespace

int runPolicy(const PolicyRequest& request, std::ostream& out, std::ostream& err) {
  const bool workbook = isWorkbookPath(request.output);
  const std::optional<ChartFormat> chart = chartFormatFor(request.output);
  if (!request.output.empty() && !workbook && !chart) {
    err << "dorka curve: " << request.output
        << ": se escribe un grafico .svg o .png, o un libro .xlsx\n";
    return curve_status::Usage;
  }
  if (!(request.options.tolerance >= 0 && request.options.tolerance < 100)) {
    err << fmt::format("dorka curve: --tolerance {}: se espera un porcentaje de 0 a 99\n",
                       request.options.tolerance);
    return curve_status::Usage;
  }
  int status = curve_status::Done;
  // The workbook holds every line; otherwise only the numbers of each are kept.
  std::optional<std::vector<SalaryFile>> files;
  std::optional<PolicyData> data;
  if (workbook) {
    files = loadSalaryFiles(request.files, err, status);
    if (files) data = collectPolicy(*files);
  } else {
    data = streamPolicy(request.files, request.summary || request.output.empty(), err, status);
  }
  if (!data) return status;
  reportExcluded(*data, err);

  std::string error;
  std::optional<PolicyReport> report = analyzePolicy(*data, request.options, error);
  if (!report) {
    err << "dorka curve: " << error << "\n";
    return curve_status::BadInput;
  }
  if (!request.market.empty()) {
    bool unreadable = false;
    std::optional<Survey> survey = readSurvey(request.market, error, unreadable);
    if (!survey || !addMarket(*report, *data, std::move(*survey), error)) {
      err << "dorka curve: " << error << "\n";
      return unreadable ? curve_status::Usage : curve_status::BadInput;
    }
  }
  std::optional<PolicyPeriods> periods;
  if (!request.compare.empty()) {
    int earlierStatus = curve_status::Done;
    const std::optional<PolicyData> earlier =
        streamPolicy({request.compare}, false, err, earlierStatus);
    if (!earlier) return earlierStatus;
    status = std::max(status, earlierStatus);
    reportExcluded(*earlier, err);
    // The earlier line takes the model of the later one, so the two can be compared.
    PolicyOptions same = request.options;
    same.model = report->line.model;
    std::optional<PolicyReport> earlierReport = analyzePolicy(*earlier, same, error);
    if (!earlierReport) {
      err << "dorka curve: " << request.compare << ": " << error << "\n";
      return curve_status::BadInput;
    }
    periods = comparePolicies(std::move(*earlierReport), *earlier, *report, *data);
  }
  if (request.summary || request.output.empty()) {
    printPolicy(*report, request.csv, request.cells, out);
    if (periods) printPolicyChange(*periods, *report, request.csv, request.cells, out);
    if (files) {
      PolicyEmployeeTable table(*report, *data, request.csv, request.cells, out);
      for (std::size_t f = 0; f < files->size(); ++f) {
        for (const SalaryLine& line : (*files)[f].lines) {
          table.line(static_cast<std::uint32_t>(f), line);
        }
      }
    } else if (!printEmployees(request, *report, *data, out, err)) {
      return curve_status::BadInput;
    }
  }
  // With a CSV summary standard output holds only the CSV.
  std::ostream& note = request.csv ? err : out;
  if (workbook) {
    if (periods) {
      err << "aviso: el libro lleva la linea de ahora; el cambio de la linea entre los dos "
             "periodos esta en el resumen (--summary) y en el grafico (-o .svg o .png)\n";
    }
    const int written = writePolicyBook(request, *files, *report, *data, note, err);
    if (written != curve_status::Done) return written;
  } else if (chart) {
    const int drawn =
        drawPolicy(request, *chart, *report, *data, periods ? &*periods : nullptr, note, err);
    if (drawn != curve_status::Done) return drawn;
  }
  // Lines left out for their faults end the command with status 1, whatever it wrote.
  return status;
}

}  // namespace dorka::app
