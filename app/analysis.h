#pragma once
// The analysis beside a generated file, in the same step: the workbook NAME.xlsx and the chart
// NAME.svg next to NAME.txt, as `dorka curve NAME.txt -o NAME.xlsx` and `-o NAME.svg` write
// them (with `--compare PREVIOUS` when the previous period's file is named).
#include <iosfwd>
#include <string>
#include <vector>

namespace dorka::app {

// The workbook and the chart of `file`: its name with .xlsx and .svg for its extension.
std::vector<std::string> analysisPaths(const std::string& file);

struct AnalysisOutcome {
  std::vector<std::string> written;  // the paths written, in analysisPaths() order
  int status = 0;  // Done when both were written, else the first curve_status of a failure
};

// Writes both (each as a whole or not at all); what `dorka curve` says goes to `out` and `err`.
AnalysisOutcome writeAnalysis(const std::string& file, const std::string& previous,
                              std::ostream& out, std::ostream& err);

}  // namespace dorka::app
