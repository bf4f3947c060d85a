#include "app/analysis.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <ostream>

#include "app/curve.h"

namespace dorka::app {

namespace {

// What stands at `path`: a new output is renamed into place, so another file than before.
std::optional<std::pair<dev_t, ino_t>> fileAt(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return std::pair{info.st_dev, info.st_ino};
}

}  // namespace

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
    const auto before = fileAt(path);
    const int status = runCurve(options, out, err);
    // Lines that `dorka curve` leaves out (status 1, said on `err`) leave the output written.
    const auto after = fileAt(path);
    if (after && after != before && status <= curve_status::BadInput) {
      outcome.written.push_back(path);
    } else if (outcome.status == curve_status::Done) {
      outcome.status = status == curve_status::Done ? curve_status::Output : status;
    }
    if (status > 128) break;  // interrupted: nothing more
  }
  return outcome;
}

}  // namespace dorka::app
