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
#include "curve/policy_workbook.h"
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
// `places`: each employee's file and line too (for the table of employees). `also`, when
// given, gets each line as it is read (the workbook's rows).
std::optional<PolicyData> streamPolicy(const std::vector<std::string>& paths, bool places,
                                       std::ostream& err, int& status, const LineSink& also = {}) {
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
        if (also) also(paths[file], line);
      });
  if (!read) return std::nullopt;
  while (started < paths.size()) collector.startFile(paths[started++]);
  return collector.finish();
}

// The lines of the files again, for the rows of the workbook's "Politica".
LinesAgain linesAgain(const std::vector<std::string>& paths) {
  return [&paths](const std::function<void(std::size_t, const SalaryLine&)>& each) {
    int status = curve_status::Done;
    std::ostringstream ignored;  // the first reading reported the files' faults already
    return streamSalaryFiles(paths, ignored, status, each);
  };
}

int writePolicyBook(const PolicyRequest& request, WorkbookWriter& book, const CurveData& curve,
                    const PolicyBook& policy, const InterruptGuard& interrupts, std::ostream& note,
                    std::ostream& err) {
  MoreSheets sheets;
  sheets.rows = policySheetRows(*policy.data);
  sheets.write = [&policy](lxw_workbook* workbook, const WorkbookFormats& formats,
                           const EmployeeColumns& columns) {
    return writePolicySheets(workbook, formats, policy, columns);
  };
  const std::string error = book.finish(curve, nullptr, {}, &sheets);
  if (const int signal = interrupts.signal(); signal != 0) {
    err << "dorka curve: " << request.output << ": " << error << "\n";
    return 128 + signal;
  }
  if (!error.empty()) {
    err << "dorka curve: no se puede escribir " << request.output << ": " << error << "\n";
    return curve_status::Output;
  }
  reportTextDates(book.notes(), err);
  std::vector<std::string> also;
  if (policy.report->market) also.emplace_back(policy_sheets::Market);
  if (policy.periods != nullptr) also.emplace_back(policy_sheets::Change);
  note << fmt::format("Libro escrito: {} (hoja {} con {} empleados en la linea{}{})\n",
                      request.output, policy_sheets::Policy, policy.data->employees(),
                      also.empty() ? "" : ", y las hojas ", fmt::join(also, " y "));
  return curve_status::Done;
}

int drawPolicy(const PolicyRequest& request, ChartFormat format, const PolicyReport& report,
               const PolicyDrawing& drawing, const PolicyPeriods* periods, std::ostream& note,
               std::ostream& err) {
  const curve::ChartFunctions* charts = chartLibrary(err);
  if (charts == nullptr) {
    return chartLibraryFailureStatus();
  }
  const std::string error = charts->drawPolicy(report, drawing, periods, request.output, format,
                                               request.title, request.width, request.height);
  if (!error.empty()) {
    err << "dorka curve: no se puede escribir " << request.output << ": " << error << "\n";
    return curve_status::Output;
  }
  note << fmt::format("Grafico escrito: {} ({} empleados en la linea, {}x{} pixeles)\n",
                      request.output, drawing.employees, request.width, request.height);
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
  // Only the numbers of each line are kept; the workbook writes each line as it is read, and
  // the rows of the line as the files are read again.
  std::optional<InterruptGuard> interrupts;  // only while a workbook is written
  std::optional<WorkbookWriter> book;
  CurveCollector curve;  // the workbook's sheets of the salary curve
  if (workbook) {
    interrupts.emplace();
    book.emplace(request.output);
    if (!book->error().empty()) {
      err << "dorka curve: no se puede escribir " << request.output << ": " << book->error()
          << "\n";
      return curve_status::Output;
    }
  }
  std::optional<PolicyData> data =
      streamPolicy(request.files, request.summary || request.output.empty(), err, status,
                   book ? LineSink([&](const std::string& path, const SalaryLine& line) {
                     curve.add(path, line);
                     book->add(path, line);
                   })
                        : LineSink());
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
    if (!printEmployees(request, *report, *data, out, err)) return curve_status::BadInput;
  }
  // With a CSV summary standard output holds only the CSV.
  std::ostream& note = request.csv ? err : out;
  if (book) {
    const PolicyBook policy{&*report, &*data, periods ? &*periods : nullptr,
                            linesAgain(request.files)};
    const int written =
        writePolicyBook(request, *book, curve.finish(), policy, *interrupts, note, err);
    if (written != curve_status::Done) return written;
  } else if (chart) {
    const PolicyDrawing drawing = policyDrawingOf(*report, *data);
    data.reset();  // only what the chart draws is held while it draws
    const int drawn =
        drawPolicy(request, *chart, *report, drawing, periods ? &*periods : nullptr, note, err);
    if (drawn != curve_status::Done) return drawn;
  }
  // Lines left out for their faults end the command with status 1, whatever it wrote.
  return status;
}

}  // namespace dorka::app
