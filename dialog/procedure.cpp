#include "dialog/procedure.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "dialog/parameter_window.h"
#include "dialog/procedure_state.h"
#include "dialog/right_click_discard.h"
#include "generate/run.h"
#include "generate/txn.h"
#include "generate/txn_file.h"
#include "suite/globals.h"
#include "suite/suite.h"

namespace dorka::dialog {

namespace {

// The host's application object, or one of our own for the time of the call.
class ApplicationScope {
 public:
  ApplicationScope() {
    if (!QCoreApplication::instance()) own_ = std::make_unique<QApplication>(argc_, argv_);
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

 private:
  static inline char name_[] = "dorka";
  static inline char* argv_[] = {name_, nullptr};
  static inline int argc_ = 1;
  std::unique_ptr<QApplication> own_;
};

void defaultReport(const std::string& text) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    QMessageBox::warning(QApplication::activeWindow(), QString::fromUtf8(texts::Check),
                         QString::fromStdString(text));
  } else {
    std::cerr << "DORKA: " << text << "\n";
  }
}

std::string databaseUrl(const CallOptions& options) {
  if (!options.databaseUrl.empty()) return options.databaseUrl;
  const char* fromEnvironment = std::getenv("DORKA_DATABASE");
  return fromEnvironment ? fromEnvironment : "";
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
  RightClickDiscard rightClick;

  const std::string url = databaseUrl(options);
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
