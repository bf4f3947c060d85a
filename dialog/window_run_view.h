#pragma once
// The parameter window as the run's front end. The controls the run changes (name, progress,
// next sequence number) take the run's values and the window is redrawn and painted at most
// about 30 times a second; the last state is always painted before a message box and at the
// end.
#include <QElapsedTimer>
#include <string>
#include <string_view>

#include "generate/run.h"

namespace dorka::dialog {

class ParameterWindow;

// A database failure as one box says it: what failed first, then what to do (tell the
// administrator), then the engine's own words ("Detalle tecnico: ...").
std::string analystWords(std::string_view failure);

class WindowRunView final : public RunView {
 public:
  static constexpr int kPaintIntervalMs = 33;

  explicit WindowRunView(ParameterWindow& window) : window_(window) {}

  void redisplay(const Loc& loc, const RunCounts& counts) override;
  void message(std::string_view text, std::string_view caption) override;
  // The closing message names the lines written and the file's whole path.
  void closingMessage(std::string_view text, std::string_view caption,
                      const RunResult& result) override;
  // A file that does not exist while "Borrar Archivo Texto Anterior" is not ticked: the box
  // says to tick it, with the whole path; a missing folder, to make it.
  void failureMessage(std::string_view text, std::string_view caption,
                      const RunResult& result) override;
  // The stop operation shows its message and the run ends; the host program goes on.
  void stop(std::string_view text) override;
  // The bar is drawn now and then: empty until the count comes.
  bool waitsForTheCount() const override { return false; }
  // Paints the last state if the screen does not show it yet.
  void finish();

 private:
  void paint();

  ParameterWindow& window_;
  QElapsedTimer sincePaint_;
  bool unpainted_ = false;
};

}  // namespace dorka::dialog
