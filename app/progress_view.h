#pragma once
// The command line as the run's front end: a progress bar on standard error (when asked), and
// the run's messages kept for the caller to print where they belong.
#include <chrono>
#include <iosfwd>
#include <string>

#include "generate/run.h"

namespace dorka::app {

class ProgressView final : public RunView {
 public:
  ProgressView(std::ostream& err, bool showProgress);
  void redisplay(const Loc& loc, const RunCounts& counts) override;
  void message(std::string_view, std::string_view) override {}
  void stop(std::string_view) override {}
  bool interruptRequested() override;
  bool showsProgress() const override { return show_; }
  bool waitsForTheCount() const override { return false; }
  // Ends the bar's line, so what follows starts on a line of its own.
  void finishProgress();

 private:
  std::ostream& err_;
  bool show_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace dorka::app
