#include "dialog/procedure.h"

#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QShortcut>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "dialog/parameter_window.h"
#include "dialog/procedure_state.h"
#include "dialog/right_click_discard.h"
#include "dialog/saved_parameters.h"
#include "generate/memory_texts.h"
#include "generate/parameters_file.h"
#include "generate/picture.h"
#include "generate/run.h"
#include "generate/run_parameters.h"
#include "generate/text.h"
#include "generate/txn.h"
#include "generate/txn_file.h"
#include "suite/globals.h"
#include "suite/suite.h"
#include "suite/ui/drawing_threads.h"

namespace dorka::dialog {

namespace {

// The host's application object, or one of our own for the time of the call, with the threads
// Qt paints the window on: a host keeps its own (and its own pool's settings).
class ApplicationScope {
 public:
  ApplicationScope() {
    if (QCoreApplication::instance()) return;
    own_ = std::make_unique<QApplication>(argc_, argv_);
    drawable_ = suite::startDrawingThreads(own_);
  }
  ApplicationScope(const ApplicationScope&) = delete;
  ApplicationScope& operator=(const ApplicationScope&) = delete;

  // Widgets need a QApplication (not a bare QCoreApplication), on its own thread.
  static std::string unusableReason() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return "el programa que llama tiene una aplicacion sin ventanas (QCoreApplication)";
    if (QThread::currentThread() != app->thread()) {
      return "DORKA se llamo desde un hilo distinto del que tiene las ventanas";
    }
    return {};
  }
  // False when the window cannot be painted: its first paint would wait for ever.
  bool drawable() const { return drawable_; }

 private:
  static inline char name_[] = "dorka";
  static inline char* argv_[] = {name_, nullptr};
  static inline int argc_ = 1;
  std::unique_ptr<QApplication> own_;
  bool drawable_ = true;
};

void defaultReport(const std::string& text) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    QMessageBox::warning(QApplication::activeWindow(), QString::fromUtf8(texts::Check),
                         QString::fromStdString(text));
  } else {
    std::cerr << "DORKA: " << text << "\n";
  }
}

std::string databaseUrl(const CallOptions& options, const RunParameters& fromFile) {
  if (!options.databaseUrl.empty()) return options.databaseUrl;
  if (!fromFile.database.empty()) return fromFile.database;
  const char* fromEnvironment = std::getenv("DORKA_DATABASE");
  return fromEnvironment ? fromEnvironment : "";
}

// Qt's own texts (the buttons of message boxes, the context menus of entries) in Spanish, as
// the window's own are, whatever the user's locale: once per process.
void speakSpanish() {
  static QTranslator* translator = [] {
    auto* loaded = new QTranslator(QCoreApplication::instance());
    if (!loaded->load(QStringLiteral("qtbase_es"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      delete loaded;
      return static_cast<QTranslator*>(nullptr);
    }
    QCoreApplication::installTranslator(loaded);
    return loaded;
  }();
  (void)translator;
}

// The parameters the window's fields hold now, as a parameters file keeps them.
RunParameters shownParameters(const ProcedureState& state, const RunParameters& others) {
  return fromLoc(state.loc, suite::GLO::INPUT, others);
}

std::string asText(const RunParameters& parameters) {
  std::string why;
  return formatParameters(parameters, true, why);
}

// The user's last generation, when it is there and reads.
std::optional<RunParameters> lastGeneration() {
  const std::string path = lastGenerationPath();
  if (path.empty() || !std::filesystem::exists(path)) return std::nullopt;
  ParametersFile file = readParametersFile(path);
  if (!file.ok()) return std::nullopt;
  return file.parameters;
}

void fillWindow(ProcedureState& state, const RunParameters& parameters) {
  fillLoc(parameters, state.loc);
  suite::GLO::INPUT = text::terminated(parameters.output, suite::GLO::INPUT_CAPACITY);
}

}  // namespace

bool callProcedure(const CallOptions& options) {
  const auto report = options.reportFailure ? options.reportFailure : defaultReport;
  // The thread's record and file object exist from the first call on the thread.
  threadTxn();
  threadTxnFile();

  ApplicationScope application;
  ProcedureState state;
  state.exitResponse = suite::ResponseCancelled;
  suite::GLOBALREQUEST = 0;
  suite::GLOBALRESPONSE = 0;
  if (const std::string reason = ApplicationScope::unusableReason(); !reason.empty()) {
    std::cerr << "DORKA: " << reason << "\n";
    suite::GLOBALRESPONSE = suite::ResponseCancelled;
    return false;
  }
  if (!application.drawable()) {
    // Not in a box: a box is painted too.
    if (options.reportFailure) {
      options.reportFailure(kNoMemoryForWindow);
    } else {
      std::cerr << "DORKA: " << kNoMemoryForWindow << "\n";
    }
    suite::GLOBALRESPONSE = suite::ResponseCancelled;
    return false;
  }
  RightClickDiscard rightClick;
  speakSpanish();

  // The parameters file of `dorka dialog --params`, read before the database is reached.
  RunParameters fromFile;
  if (!options.parametersFile.empty()) {
    ParametersFile file = readParametersFile(options.parametersFile);
    if (!file.ok()) {
      std::string said =
          "No se puede leer el archivo de parametros " + options.parametersFile + ":";
      for (const std::string& error : file.errors) said += "\n" + error;
      report(said);
      suite::GLOBALRESPONSE = suite::ResponseCancelled;
      return false;
    }
    fromFile = file.parameters;
  }

  const std::string url = databaseUrl(options, fromFile);
  std::unique_ptr<suite::Suite> suite;
  try {
    if (url.empty()) {
      throw suite::DatabaseError("No se indico la base de datos de la nomina:",
                                 "defina la variable de ambiente DORKA_DATABASE");
    }
    suite = suite::Suite::open(url, suite::OpenMode::ReadOnly);
  } catch (const suite::DatabaseError& error) {
    report(error.what());
    suite::GLOBALRESPONSE = suite::ResponseCancelled;
    return false;
  }
  suite->openAll();
  state.tablesOpen = 1;

  {
    ParameterWindow window(state, *suite, options.components);
    rightClick.watch(&window);
    state.windowOpen = 1;
    state.loc.NROCNS = 1;
    if (!options.parametersFile.empty()) fillWindow(state, fromFile);
    // What the last run (or the file) held: typed values that differ were never run.
    std::string lastRun = asText(shownParameters(state, fromFile));

    // The values as "Aceptar" took them: the run moves the sequence number on.
    RunParameters accepted;
    window.setRunHooks([&] { accepted = shownParameters(state, fromFile); },
                       [&] { lastRun = asText(shownParameters(state, fromFile)); });
    window.setAfterGenerated([&](const RunResult& result) {
      std::string said;
      const RunParameters& ran = accepted;
      const std::string ranText = asText(ran);
      if (options.analysis && ran.analysis) said += options.analysis(result.path, ran.previous);
      if (!options.parametersFile.empty()) {
        const std::string failure = saveParameters(options.parametersFile, ranText, false);
        if (!said.empty()) said += "\n";
        said += failure.empty() ? "Parametros guardados en " + options.parametersFile
                                : "No se pudieron guardar los parametros en " +
                                      options.parametersFile + ": " + failure;
      }
      // The user's own copy, for Ctrl+R next time; without the database, which DORKA_DATABASE
      // names.
      if (const std::string path = lastGenerationPath(); !path.empty()) {
        RunParameters kept = ran;
        kept.database.clear();
        if (const std::string failure = saveParameters(path, asText(kept), true);
            !failure.empty()) {
          if (!said.empty()) said += "\n";
          said += "No se pudieron guardar los parametros de esta generacion en " + path + ": " +
                  failure;
        }
      }
      return said;
    });

    if (!options.parametersFile.empty()) {
      window.setCloseCheck([&] {
        if (asText(shownParameters(state, fromFile)) == lastRun) return true;
        const auto answer = QMessageBox::question(
            &window, QString::fromUtf8(kWindowCaption),
            QString::fromStdString(fmt::format(
                "Los valores escritos no se han generado ni guardado en {}.\n\nCerrar la ventana "
                "sin generar?",
                options.parametersFile)),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        return answer == QMessageBox::Yes;
      });
    }

    // Ctrl+R: the fields of the user's last generation; nothing is filled unasked.
    auto* recallHint = new QLabel(window.statusBar());
    recallHint->setObjectName(QStringLiteral("recallHint"));
    window.statusBar()->addPermanentWidget(recallHint);
    if (const auto last = lastGeneration()) {
      const std::int32_t day = readCutoff(last->cutoff).value_or(0);
      recallHint->setText(QString::fromStdString(
          fmt::format("Ctrl+R: parametros de la ultima generacion{}",
                      day > 0 ? ", " + format(DatePicture::D6, day) : std::string())));
    }
    auto* recall = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), &window);
    QObject::connect(recall, &QShortcut::activated, &window, [&window, &state, recallHint] {
      const auto last = lastGeneration();
      if (!last) {
        window.statusBar()->showMessage(
            QStringLiteral("No hay parametros de una generacion anterior"));
        return;
      }
      fillWindow(state, *last);
      window.redisplay();
      recallHint->clear();
      window.statusBar()->showMessage(
          QStringLiteral("Parametros de la ultima generacion puestos: cambie la Fecha de Corte "
                         "y oprima Aceptar"));
    });

    if (options.opened) {
      QTimer::singleShot(0, &window, [&window, &options] { options.opened(window); });
    }
    window.exec();

    // Exit routine.
    if (state.tablesOpen) suite->closeAll();
    if (state.windowOpen) window.hide();
  }
  suite::GLOBALRESPONSE = static_cast<std::uint8_t>(
      state.exitResponse != 0 ? state.exitResponse : suite::ResponseCancelled);
  return true;
}

}  // namespace dorka::dialog
