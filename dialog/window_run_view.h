#pragma once
// The parameter window as the run's front end. After every employee the controls the run
// changes take their new values; the whole window is redrawn and painted at most about 30 times
// a second, and the last state is always painted before a message box and at the end.
#include <QElapsedTimer>
#include <string_view>

#include "generate/run.h"

namespace dorka::dialog {

class ParameterWindow;

class WindowRunView final : public RunView {
 public:
  static constexpr int kPaintIntervalMs = 33;

  explicit WindowRunView(ParameterWindow& window) : window_(window) {}

  void redisplay(const Loc& loc) override;
  void message(std::string_view text, std::string_view caption) override;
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
