#pragma once
// The parameter window as the run's front end. The controls the run changes (name, progress,
// next sequence number) take the run's values and the window is redrawn and painted at most
// about 30 times a second; the last state is always painted before a message box and at the
// end.
#include <QElapsedTimer>
#include <string_view>

#include "generate/run.h"

namespace dorka::dialog {

class ParameterWindow;

class WindowRunView final : public RunView {
 public:
  static constexpr int kPaintIntervalMs = 33;

  explicit WindowRunView(ParameterWindow& window) : window_(window) {}

  void redisplay(const Loc& loc, const RunCounts& counts) override;
  void message(std::string_view text, std::string_view caption) override;
  // The closing message names the lines written and the file's whole path.
  void closingMessage(std::string_view text, std::string_view caption,
                      const RunResult& result) override;
  // The stop operation shows its message and the run ends; the host program goes on.
  void stop(std::string_view text) override;
  // Paints the last state if the screen does not show it yet.
  void finish();

 private:
  void paint();

  ParameterWindow& window_;
  QElapsedTimer sincePaint_;
  bool unpainted_ = false;
};

}  // namespace dorka::dialog
