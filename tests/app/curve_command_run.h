#pragma once
// `dorka curve ...` run in the test's process, its standard output and error caught.
#include <CLI/CLI.hpp>
#include <iostream>
#include <sstream>
#include <string>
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

}  // namespace dorka::test
