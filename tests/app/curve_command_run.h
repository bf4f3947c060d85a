#pragma once
// `dorka curve ...` run in the test's process, its standard output and error caught; a salary
// file read and placed as that command reads it.
#include <gtest/gtest.h>
#include <CLI/CLI.hpp>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/cli.h"
#include "app/curve.h"

namespace dorka::test {

struct CommandRun {
  int status = -1;
  std::string out, err;
};

inline CommandRun runCurveCommand(const std::vector<std::string>& args) {
  CLI::App app;
  CommandRun run;
  app::addCurveCommand(app, run.status);
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  std::ostringstream out, err;
  auto* oldOut = std::cout.rdbuf(out.rdbuf());
  auto* oldErr = std::cerr.rdbuf(err.rdbuf());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    run.status = app::curve_status::Usage;
    err << e.what();
  }
  std::cout.rdbuf(oldOut);
  std::cerr.rdbuf(oldErr);
  run.out = out.str();
  run.err = err.str();
  return run;
}

// The file's lines and the curve placed from them; a file that does not load fails the test.
struct Loaded {
  std::vector<SalaryFile> files;
  curve::CurveData curve;
};

inline Loaded load(const std::string& path) {
  std::ostringstream err;
  int status = -1;
  auto files = app::loadSalaryFiles({path}, err, status);
  EXPECT_TRUE(files) << err.str();
  auto curve = app::placeCurve(*files, err, status);
  EXPECT_TRUE(curve) << err.str();
  return {std::move(*files), std::move(*curve)};
}

}  // namespace dorka::test
