#pragma once
// `dorka curve`: the salary curve of one or more salary-curve files, as a chart or as a band
// summary per level, with the command's messages and exit statuses. Also called by `dorka demo`.
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "curve/chart_library.h"
#include "curve/compare.h"
#include "curve/data.h"
#include "curve/workbook.h"

namespace dorka::app {

using curve::ChartFormat;
using curve::CurveComparison;
using curve::CurveData;
using curve::kDefaultChartHeight;
using curve::kDefaultChartWidth;

namespace curve_status {
inline constexpr int Done = 0;
inline constexpr int BadInput = 1;  // a damaged line (left out), an empty file, nothing to place
inline constexpr int Usage = 2;     // a file that cannot be read, or bad usage
inline constexpr int Output = 3;    // the chart or the workbook cannot be written
inline constexpr int NotInstalled = 7;  // the chart library's package is not installed
}  // namespace curve_status

// The options of `dorka curve`.
struct CurveOptions {
  std::vector<std::string> files;
  std::string compare;
  std::string output;
  std::string title;
  std::string label;         // names the period of FILE...
  std::string compareLabel;  // names the period of --compare
  int width = kDefaultChartWidth;
  int height = kDefaultChartHeight;
  bool summary = false;
  bool csv = false;
  bool policy = false;
  std::string fit = "exponencial";
  double tolerance = 15;
  std::string market;
  bool csvRaw = false;
};

// `dorka curve` with these options: what it prints goes to `out`, what it reports to `err`.
// Returns a curve_status (or 128 plus the signal that interrupted the workbook).
int runCurve(const CurveOptions& options, std::ostream& out, std::ostream& err);

// Reads and checks every file, and writes to `err` what keeps them from the curve (faults
// named by line and column, empty files). Empty, with `status` set, when one cannot be taken.
// Lines with a fault take no part in any figure: they are counted in a warning and `status`
// becomes BadInput, but the other lines are given.
std::optional<std::vector<SalaryFile>> loadSalaryFiles(const std::vector<std::string>& files,
                                                       std::ostream& err, int& status);

// The curve of checked files; writes to `err` what it leaves out (lines that cannot be placed,
// levels whose lines disagree on the band). Empty, with `status` set, when nothing is placed;
// else `status` is kept as loadSalaryFiles() left it.
std::optional<CurveData> placeCurve(const std::vector<SalaryFile>& files, std::ostream& err,
                                    int& status);

// Reports what the curve leaves out and sets `status`; empty when nothing is placed.
std::optional<CurveData> settleCurve(CurveData data, std::ostream& err, int& status);

// Reads each file line by line, checked as loadSalaryFiles() checks them, and gives `each` the
// lines the curve may take (by the file's index in `paths`). False, with `status` set, when a
// file cannot be taken.
bool streamSalaryFiles(const std::vector<std::string>& paths, std::ostream& err, int& status,
                       const std::function<void(std::size_t file, const SalaryLine& line)>& each);

// Both of the above, each file read line by line: only what the curve needs of each line is
// kept, never the lines.
// `also`, when given, gets each line of each file as it is read (the workbook's rows, the
// comparison's matching).
using LineSink = std::function<void(const std::string& path, const SalaryLine& line)>;
std::optional<CurveData> loadCurve(const std::vector<std::string>& files, std::ostream& err,
                                   int& status, const LineSink& also = {});

// The dates a workbook kept as text (curve::WorkbookNotes), the first of them by place, as
// warnings.
void reportTextDates(const curve::WorkbookNotes& notes, std::ostream& err);

// The band summary per level, as an aligned table or as CSV. Returns a curve_status.
int printSummary(const std::vector<std::string>& files, bool csv, std::ostream& out,
                 std::ostream& err, curve::CsvCells cells = curve::CsvCells::Escaped);
void printSummary(const CurveData& data, bool csv, std::ostream& out,
                  curve::CsvCells cells = curve::CsvCells::Escaped);

// The chart of the files into `out` (.svg or .png), `width` by `height` pixels; an empty
// title gives "Curva salarial". Returns a curve_status; prints nothing on success.
int writeCurve(const std::vector<std::string>& files, const std::string& out,
               const std::string& title, std::ostream& err, int width = kDefaultChartWidth,
               int height = kDefaultChartHeight);
int writeCurve(const CurveData& data, const std::string& out, const std::string& title,
               std::ostream& err, int width = kDefaultChartWidth, int height = kDefaultChartHeight);
// What the chart draws of a curve (curve::drawingOf), so that the curve can be let go first.
int writeCurveDrawing(const curve::CurveDrawing& drawing, const std::string& out,
                      const std::string& title, std::ostream& err, int width = kDefaultChartWidth,
                      int height = kDefaultChartHeight);

// The chart of both periods into `out` in `format`; an empty title gives "Curva salarial:
// comparacion de periodos". Returns a curve_status; prints nothing on success.
int writeComparisonCurve(const CurveComparison& comparison, const std::string& out,
                         ChartFormat format, const std::string& title, std::ostream& err, int width,
                         int height);

// How a process that drew a chart ended (`waited`, its status as waitpid gives it), as the
// command's status: its own exit status; 128 + the signal for SIGINT or SIGTERM; any other
// signal ran out of memory (said on `err`, status 5).
int drawingEnded(int waited, std::ostream& err);

}  // namespace dorka::app
