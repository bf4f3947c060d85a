#include "dialog/window_run_view.h"

#include <QString>
#include <filesystem>

#include <fmt/format.h>

#include "dialog/parameter_window.h"
#include "generate/run.h"
#include "generate/run_explanations.h"
#include "generate/safe_output.h"

namespace dorka::dialog {

namespace {
QString q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The window's fields as its prompts name them.
constexpr FieldNames kPromptNames{"\"Relacion Sindical :\" Desde", "Hasta", "\"Tabla :\"",
                                  "\"Nivel :\""};

}  // namespace

std::string analystWords(std::string_view failure) {
  constexpr std::string_view kDetail = "; detalle: ";
  const std::size_t at = failure.find(kDetail);
  std::string said(failure.substr(0, at));
  said += "\n\nAvise al administrador de la base de datos de la nomina.";
  if (at != std::string_view::npos) {
    said += "\n\nDetalle tecnico: ";
    said += failure.substr(at + kDetail.size());
  }
  return said;
}

namespace {

// The first letter upper case: a sentence of its own in the box.
std::string sentence(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 32);
  return text;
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
  std::string said = fmt::format("{}\n\n{} lineas escritas en\n{}", text, result.rowsWritten,
                                 path.lexically_normal().string());
  if (!result.fileNote.empty()) said += fmt::format("\n\n{}", result.fileNote);
  for (const std::string& removed : result.removedLeftovers) {
    said += fmt::format("\n\n{}", leftoverRemovedNote(removed));
  }
  const Loc& loc = window_.state().loc;
  if (result.status == RunStatus::NoEmployees) {
    said += "\n\n" + sentence(whyNobody(loc, kPromptNames)) + ".";
  } else if (result.status == RunStatus::Generated) {
    if (const auto warning = noLevelWarning(loc, kPromptNames)) {
      said += "\n\nAviso: " + *warning + ".";
    }
    if (const std::string after = window_.afterGenerated(result); !after.empty()) {
      said += "\n\n" + after;
    }
  }
  message(said, caption);
}

void WindowRunView::failureMessage(std::string_view text, std::string_view caption,
                                   const RunResult& result) {
  std::string said(text);
  if (result.status == RunStatus::FileFailed && !result.path.empty()) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(result.path, error);
    if (error) path = result.path;
    path = path.lexically_normal();
    if (!std::filesystem::exists(path.parent_path(), error)) {
      said +=
          fmt::format("\n\nLa carpeta {} no existe: creela primero.", path.parent_path().string());
    } else if (window_.state().loc.BRRACT == 0 && !std::filesystem::exists(path, error)) {
      said += fmt::format(
          "\n\nEl archivo no existe y \"Borrar Archivo Texto Anterior\" no esta marcado: "
          "marquelo para crear el archivo\n{}",
          path.string());
    }
  }
  message(said, caption);
}

void WindowRunView::stop(std::string_view text) {
  finish();
  window_.showMessage(q(analystWords(text)), QString::fromUtf8(texts::Check), true);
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
