#include "dialog/window_run_view.h"

#include <QString>
#include <filesystem>

#include <fmt/format.h>

#include "dialog/parameter_window.h"
#include "generate/run.h"
#include "generate/safe_output.h"

namespace dorka::dialog {

namespace {
QString q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
}  // namespace

void WindowRunView::redisplay(const Loc&, const RunCounts& counts) {
  window_.state().progressShown = counts.percent();
  // The controls take the run's values when a frame is painted: between two frames no one can
  // see them, and setting a control's text (shaping and layout) per employee would cost more
  // than the employee's line.
  unpainted_ = true;
  if (!sincePaint_.isValid() || sincePaint_.elapsed() >= kPaintIntervalMs) paint();
}

void WindowRunView::message(std::string_view text, std::string_view caption) {
  finish();
  window_.showMessage(q(text), q(caption), false);
}

void WindowRunView::closingMessage(std::string_view text, std::string_view caption,
                                   const RunResult& result) {
  // The run has gone through its employees: the bar stands full behind the message.
  window_.state().progressShown = RunCounts{.ended = true}.percent();
  unpainted_ = true;
  std::error_code error;
  std::filesystem::path path = std::filesystem::absolute(result.path, error);
  if (error) path = result.path;
  std::string shown = fmt::format("{}\n\n{} lineas escritas en\n{}", text, result.rowsWritten,
                                  path.lexically_normal().string());
  if (!result.fileNote.empty()) shown += fmt::format("\n\n{}", result.fileNote);
  for (const std::string& removed : result.removedLeftovers) {
    shown += fmt::format("\n\n{}", leftoverRemovedNote(removed));
  }
  message(shown, caption);
}

void WindowRunView::stop(std::string_view text) {
  finish();
  window_.showMessage(q(text), QString::fromUtf8(texts::Check), true);
}

void WindowRunView::finish() {
  if (!unpainted_) return;
  window_.redisplay();
  window_.paintNow();
  unpainted_ = false;
  sincePaint_.restart();
}

void WindowRunView::paint() {
  // During the run only the name, the progress and the next sequence number change.
  window_.redisplayRunState();
  window_.paintRunStateNow();
  unpainted_ = false;
  sincePaint_.restart();
}

}  // namespace dorka::dialog
