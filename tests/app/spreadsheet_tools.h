#pragma once
// Programs no one here wrote, for the tests to read back what dorka writes: openpyxl (through
// read_workbook.py), LibreOffice headless, Python's statistics (summary_reference.py).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace dorka::test {

// Runs a command with a time limit, so a stuck reader never holds up the run; its standard
// output, or nothing when it fails.
inline std::optional<std::string> runTool(const std::string& command) {
  const std::string limited = "timeout -k 5 120 " + command + " 2>&1";
  FILE* pipe = ::popen(limited.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  const int status = ::pclose(pipe);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << command << " failed:\n" << out;
    return std::nullopt;
  }
  return out;
}

inline std::string quoted(const std::string& path) {
  return "'" + path + "'";
}

inline std::string toolScript(const std::string& name) {
  return std::string(DORKA_SOURCE_DIR) + "/tests/app/" + name;
}

inline std::string readerScript() {
  return toolScript("read_workbook.py");
}

inline std::vector<std::string> textLines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    result.push_back(line);
  }
  return result;
}

// LibreOffice headless converts `files` into `format` ("xlsx", or a CSV filter) in `outdir`,
// with a profile of its own in `profile`, in one run.
inline bool libreOfficeConvert(const std::string& profile, const std::string& format,
                               const std::string& outdir, const std::vector<std::string>& files) {
  std::string command = "soffice -env:UserInstallation=file://" + profile +
                        " --headless --norestore --convert-to " + quoted(format) + " --outdir " +
                        quoted(outdir);
  for (const std::string& file : files) command += " " + quoted(file);
  return runTool(command).has_value();
}

struct Cell {
  char kind;  // n, s, d, f; for stored values also 'o' (none)
  std::string value;
};

struct BookDump {
  std::map<std::string, std::string> sheets;  // name -> its properties
  std::vector<std::string> series;  // each chart series: name, x range, y range, line|points
  std::map<std::string, std::map<std::pair<int, int>, Cell>> cells;  // sheet -> (row, col)
};

// read_workbook.py dump (the cells as written, formulas as their text) or values (the values
// stored with them, a formula's cached result).
inline BookDump readBook(const std::string& book, const char* mode = "dump") {
  BookDump dump;
  const auto out =
      runTool("/usr/bin/python3 " + quoted(readerScript()) + " " + mode + " " + quoted(book));
  if (!out) return dump;
  for (const std::string& line : textLines(*out)) {
    std::vector<std::string> f;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) f.push_back(field);
    if (f.size() >= 2 && f[0] == "sheet") {
      dump.sheets[f[1]] = line;
    } else if (f.size() == 6 && f[0] == "series") {
      dump.series.push_back(f[2] + " " + f[3] + " " + f[4] + " " + f[5]);
    } else if (f.size() >= 5 && f[0] == "cell") {
      const char kind = f[4] == "none" ? 'o' : f[4][0];
      dump.cells[f[1]][{std::stoi(f[2]), std::stoi(f[3])}] = {kind, f.size() > 5 ? f[5] : ""};
    }
  }
  return dump;
}

inline BookDump dumpWithOpenpyxl(const std::string& book) {
  return readBook(book, "dump");
}

}  // namespace dorka::test
