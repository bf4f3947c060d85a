#include "app/analysis.h"

#include <filesystem>
#include <ostream>

#include "app/curve.h"

namespace dorka::app {

std::vector<std::string> analysisPaths(const std::string& file) {
  std::vector<std::string> paths;
  for (const char* extension : {".xlsx", ".svg"}) {
    paths.push_back(std::filesystem::path(file).replace_extension(extension).string());
  }
  return paths;
}

AnalysisOutcome writeAnalysis(const std::string& file, const std::string& previous,
                              std::ostream& out, std::ostream& err) {
  AnalysisOutcome outcome;
  for (const std::string& path : analysisPaths(file)) {
    if (path == file) {
      // A file named NAME.xlsx or NAME.svg itself: its analysis would take its place.
      err << "dorka generate: " << file << ": el libro y el grafico se escriben al lado con "
          << "el mismo nombre y otra extension; de al archivo otra extension (.txt)\n";
      if (outcome.status == curve_status::Done) outcome.status = curve_status::Usage;
      continue;
    }
    CurveOptions options;
    options.files = {file};
    options.compare = previous;
    options.output = path;
    const int status = runCurve(options, out, err);
    if (status == curve_status::Done) {
      outcome.written.push_back(path);
    } else if (outcome.status == curve_status::Done) {
      outcome.status = status;
    }
    if (status > 128) break;  // interrupted: nothing more
  }
  return outcome;
}

}  // namespace dorka::app
