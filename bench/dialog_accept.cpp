// Measures "Aceptar" in the parameter window: the wall time of one whole dialog session over a
// suite database, offscreen, through the same procedure call as DORKA (the suite's browsers and
// calendar, the window's own run view with its painting and progress bar), with the parameters
// bench/run.sh gives `dorka generate`. The window opens, gets its parameters, "Aceptar" is
// clicked, the closing message box is accepted and the window is closed with "Cancelar".
//
//   QT_QPA_PLATFORM=offscreen dialog_accept DATABASE-URL OUTPUT-FILE
//
// The codes, the range and the date go straight into the procedure's variables: typed, each
// code would be looked up in its table as the user leaves it, and a code the table does not
// hold opens a browser, which a benchmark must not depend on. The output file is typed into its
// entry and "Borrar Archivo Texto Anterior" is ticked with a click, and both are read back.
// Exit status 0 only when the one message shown is "Genero Archivo Correctamente" (with the
// count and the path the window adds).
#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <exception>
#include <iostream>
#include <string>

#include "dialog/controls.h"
#include "dialog/parameter_window.h"
#include "dialog/procedure.h"
#include "generate/association_pairs.h"
#include "generate/run.h"
#include "suite/day_number.h"
#include "suite/globals.h"

using namespace dorka;
using namespace dorka::dialog;

namespace {

// The same parameters as `generate_args` in bench/run.sh (the first sequence number, the
// workplace and the headers left as the window opens: 1, blank, not ticked).
constexpr const char* kCutoff = "2026-12-31";
constexpr const char* kFrom = "00";
constexpr const char* kTo = "99";
constexpr const char* kLevelTable = "01";
constexpr const char* kLevelVariable = "NIVEL";
constexpr const char* kHayVariable = "HAY";

void fillParameters(Loc& loc) {
  loc.RELSININI.store(kFrom);
  loc.RELSINFNL.store(kTo);
  loc.FCHCRT = dayNumberFromIso(kCutoff);
  loc.TBLNIV.store(kLevelTable);
  loc.CDGVEP.store(kLevelVariable);
  loc.CDGGAI.store(kHayVariable);
  // The pairs bench/run.sh gives the command line: the demo company's.
  for (const AssociationPair& pair : kAssociationPairs) {
    (loc.*pair.association).store(pair.demo[0]);
    (loc.*pair.conceptCode).store(pair.demo[1]);
  }
}

// Closes every modal window the moment it is the active one, as a user who reads and accepts
// it would: message boxes are accepted and noted; anything else (a browser) is a failure.
class ModalCloser : public QObject {
 public:
  ModalCloser() {
    connect(&poll_, &QTimer::timeout, this, &ModalCloser::closeActiveModal);
    poll_.start(2);
  }
  QStringList messages;
  QStringList unexpected;

 private:
  void closeActiveModal() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      messages << box->windowTitle() + ": " + box->text();
      box->accept();
    } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      unexpected << dialog->windowTitle();
      dialog->reject();
    }
  }
  QTimer poll_;
};

struct Outcome {
  std::string failure;  // empty: the run ended with the expected message
  QStringList messages;
};

void session(ParameterWindow& window, const std::string& output, Outcome& outcome) {
  auto fail = [&](std::string why) {
    outcome.failure = std::move(why);
    window.reject();
  };
  if (!QTest::qWaitForWindowActive(&window)) return fail("the window did not become active");
  QCoreApplication::processEvents();

  fillParameters(window.state().loc);
  window.redisplay();

  auto* fileEntry = window.control(control::GLO_INPUT);
  fileEntry->setFocus(Qt::TabFocusReason);
  QCoreApplication::processEvents();
  QTest::keyClick(fileEntry, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(fileEntry, QString::fromStdString(output));
  QTest::keyClick(fileEntry, Qt::Key_Tab);
  QCoreApplication::processEvents();
  if (suite::GLO::INPUT != output) {
    return fail("the file entry holds '" + suite::GLO::INPUT + "', not '" + output + "'");
  }

  auto* replace = static_cast<QCheckBox*>(window.control(control::BRRACT));
  QTest::mouseClick(replace, Qt::LeftButton, {}, replace->rect().center());
  QCoreApplication::processEvents();
  if (window.state().loc.BRRACT != 1)
    return fail("\"Borrar Archivo Texto Anterior\" is not ticked");

  ModalCloser closer;
  // Returns once the run is over and its closing message has been accepted.
  QTest::mouseClick(window.control(control::OKBUTTON), Qt::LeftButton);
  outcome.messages = closer.messages;
  if (!closer.unexpected.isEmpty()) {
    return fail("a window other than a message box opened: " +
                closer.unexpected.join(", ").toStdString());
  }
  // The window adds the count and the file's path after the run's words.
  const QString expected = QString::fromUtf8(texts::Congratulations) + ": " +
                           QString::fromUtf8(texts::Generated) + "\n\n";
  if (closer.messages.size() != 1 || !closer.messages.front().startsWith(expected)) {
    return fail(closer.messages.isEmpty()
                    ? std::string("\"Aceptar\" showed no message")
                    : "the run said: " + closer.messages.join(" | ").toStdString());
  }
  QTest::mouseClick(window.control(control::CANCELBUTTON), Qt::LeftButton);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: dialog_accept DATABASE-URL OUTPUT-FILE  (with QT_QPA_PLATFORM=offscreen "
                 "when there is no screen)\n";
    return 2;
  }
  const std::string url = argv[1];
  const std::string output = argv[2];
  // The entry's picture keeps this many characters; a longer path would name another file.
  const int entryWidth = controlDef(control::GLO_INPUT).pictureWidth;
  if (QString::fromStdString(output).size() > entryWidth) {
    std::cerr << "dialog_accept: the output path '" << output << "' is longer than the "
              << entryWidth << " characters the window's file entry holds\n";
    return 2;
  }

  Outcome outcome;
  bool opened = false;
  CallOptions options;  // the suite's own browsers and calendar, as DORKA has them
  options.databaseUrl = url;
  options.reportFailure = [&outcome](const std::string& text) { outcome.failure = text; };
  options.opened = [&](ParameterWindow& window) {
    opened = true;
    try {
      session(window, output, outcome);
    } catch (const std::exception& error) {
      outcome.failure = error.what();
      window.reject();
    }
  };
  const bool called = callProcedure(options);
  if (!called || !opened) {
    std::cerr << "dialog_accept: the window did not open over " << url << ": "
              << (outcome.failure.empty() ? "no reason given" : outcome.failure) << "\n";
    return 1;
  }
  if (!outcome.failure.empty()) {
    std::cerr << "dialog_accept: " << outcome.failure << "\n";
    return 1;
  }
  return 0;
}
