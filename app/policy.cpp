#include "app/policy.h"

#include <fmt/format.h>

#include <ostream>
#include <sstream>

#include "app/curve.h"
#include "curve/policy_report.h"

namespace dorka::app {

namespace {

using namespace curve;

// The lines of the files again, for the table of employees: the analysis kept only numbers.
bool printEmployees(const PolicyRequest& request, const PolicyReport& report,
                    const PolicyData& data, std::ostream& out, std::ostream& err) {
  PolicyEmployeeTable table(report, data, request.csv, out);
  int status = curve_status::Done;
  std::ostringstream ignored;  // the first reading reported the files' faults already
  const bool read = streamSalaryFiles(request.files, ignored, status,
                                      [&](std::size_t file, const SalaryLine& line) {
                                        table.line(static_cast<std::uint32_t>(file), line);
                                      });
  if (!read || table.printed() != data.samples.size()) {
    err << "dorka curve: los archivos cambiaron mientras se leian; la tabla por empleado esta "
           "incompleta (vuelva a ejecutar)\n";
    return false;
  }
  return true;
}

}  // namespace

int runPolicy(const PolicyRequest& request, std::ostream& out, std::ostream& err) {
  if (!request.output.empty()) {
    err << "dorka curve: --policy escribe por ahora solo el resumen; quite -o " << request.output
        << "\n";
    return curve_status::Usage;
  }
  if (!(request.options.tolerance >= 0 && request.options.tolerance < 100)) {
    err << fmt::format("dorka curve: --tolerance {}: se espera un porcentaje de 0 a 99\n",
                       request.options.tolerance);
    return curve_status::Usage;
  }
  int status = curve_status::Done;
  PolicyCollector collector;
  std::size_t started = 0;
  const bool read =
      streamSalaryFiles(request.files, err, status, [&](std::size_t file, const SalaryLine& line) {
        while (started <= file) collector.startFile(request.files[started++]);
        collector.add(line);
      });
  if (!read) return status;
  while (started < request.files.size()) collector.startFile(request.files[started++]);
  const PolicyData data = collector.finish();
  reportExcluded(data, err);

  std::string error;
  std::optional<PolicyReport> report = analyzePolicy(data, request.options, error);
  if (!report) {
    err << "dorka curve: " << error << "\n";
    return curve_status::BadInput;
  }
  if (!request.market.empty()) {
    bool unreadable = false;
    std::optional<Survey> survey = readSurvey(request.market, error, unreadable);
    if (!survey || !addMarket(*report, data, std::move(*survey), error)) {
      err << "dorka curve: " << error << "\n";
      return unreadable ? curve_status::Usage : curve_status::BadInput;
    }
  }
  printPolicy(*report, request.csv, out);
  if (!printEmployees(request, *report, data, out, err)) return curve_status::BadInput;
  // Lines left out for their faults end the command with status 1, whatever it printed.
  return status;
}

}  // namespace dorka::app
