// The window on a real X server with a window manager (on_x_server.sh starts both), as DORKA
// opens it with the suite's own browsers, driven by real key presses and clicks (xdotool): the
// X server hands them to whatever window the window manager has activated and focused, which
// the offscreen tests cannot show.
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <vector>

#include "dialog/controls.h"
#include "dialog/parameter_window.h"
#include "dialog/procedure.h"
#include "dialog/tests/demo_fixture.h"
#include "generate/picture.h"
#include "generate/text.h"
#include "suite/day_number.h"
#include "suite/demo_database.h"
#include "suite/globals.h"
#include "suite/ui/selection_browser.h"

using namespace dorka;
using namespace dorka::dialog;
using namespace dorka::testing;

namespace {

constexpr int kStepTimeoutMs = 15000;

// Real input, through the X server.
bool xdotool(const QStringList& arguments) {
  return QProcess::execute("xdotool", arguments) == 0;
}
bool key(const QString& keys) {
  return xdotool({"key", "--delay", "30", keys});
}
bool typeText(const QString& text) {
  return xdotool({"type", "--delay", "20", text});
}
bool clickOn(QWidget* widget) {
  const QPoint at = widget->mapToGlobal(widget->rect().center());
  return xdotool(
      {"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"});
}

// Steps run one after the other, each once what it waits for holds; polled from whatever event
// loop runs (the window's, a browser's, a message box's). A step that waits too long fails the
// script and closes every dialog, so that the call returns and the test ends.
class Script {
 public:
  struct Step {
    QString waitsFor;
    std::function<bool()> ready;
    std::function<void()> act;
  };

  void add(QString waitsFor, std::function<bool()> ready, std::function<void()> act = {}) {
    steps_.push_back({std::move(waitsFor), std::move(ready), std::move(act)});
  }
  void fail(const QString& why) {
    if (failure.isEmpty()) failure = why;
  }

  void start() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    clock_.start();
    timer_.start();
  }
  bool done() const { return next_ == steps_.size(); }
  // Also once the call has returned: the last step may wait for the window to close.
  void poll() {
    if (done() || !failure.isEmpty()) return;
    Step& step = steps_[next_];
    if (!step.ready()) {
      if (clock_.elapsed() > kStepTimeoutMs) {
        QWidget* focused = QApplication::focusWidget();
        QWidget* active = QApplication::activeWindow();
        fail(QString("waited in vain for: %1 (active window: %2, focus: %3)")
                 .arg(step.waitsFor, active ? active->objectName() : "none",
                      focused ? focused->objectName() : "none"));
        closeEverything();
      }
      return;
    }
    ++next_;
    clock_.restart();
    if (step.act) step.act();
  }

  QString failure;

 private:
  static void closeEverything() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible()) {
        dialog->reject();
      }
    }
  }

  std::vector<Step> steps_;
  std::size_t next_ = 0;
  QTimer timer_;
  QElapsedTimer clock_;
};

// The window is the active one (DORKA runs it modal), no browser or box above it, and the
// focus is in `control`.
bool windowFocusedAt(ParameterWindow& window, int control) {
  return QApplication::activeModalWidget() == &window && QApplication::activeWindow() == &window &&
         window.controlNumber(QApplication::focusWidget()) == control;
}

template <class Dialog>
Dialog* activeModal() {
  auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
  return dialog && QApplication::activeWindow() == dialog ? dialog : nullptr;
}

// Asked also once the window is gone.
std::function<bool()> closed(ParameterWindow& window) {
  return [alive = QPointer<ParameterWindow>(&window)] { return !alive || !alive->isVisible(); };
}

QString shown(ParameterWindow& window, int control) {
  auto* entry = qobject_cast<QLineEdit*>(window.control(control));
  return entry ? entry->text() : QString();
}

}  // namespace

class XServerTest : public QObject {
  Q_OBJECT

  std::unique_ptr<DemoDatabase> demo_;

 private slots:
  void initTestCase() {
    QVERIFY2(QGuiApplication::platformName() == "xcb", "run through on_x_server.sh");
    demo_ = std::make_unique<DemoDatabase>(40);
  }

  // A code its table does not hold opens the browser; given up there, the focus is back in
  // the entry and the first click on "Cancelar" closes the window.
  void afterAGivenUpBrowserTheFirstClickOnCancelarCounts() {
    CallOptions options;
    options.databaseUrl = demo_->url();
    Script script;
    QString browserFocus, browserNote;
    options.opened = [&](ParameterWindow& window) {
      script.add(
          "the window, focus in the initial union relation",
          [&] { return windowFocusedAt(window, control::RELSININI); },
          [] {
            typeText("ZZ");
            key("Tab");
          });
      script.add(
          "the union relations' browser",
          [] { return activeModal<suite::SelectionBrowser>() != nullptr; },
          [&] {
            browserFocus = QApplication::focusWidget()->objectName();
            auto* note =
                activeModal<suite::SelectionBrowser>()->findChild<QLabel*>(QStringLiteral("note"));
            browserNote = note ? note->text() : QString();
            key("Escape");
          });
      script.add(
          "the window again, focus back in the entry",
          [&] { return windowFocusedAt(window, control::RELSININI); },
          [&] {
            if (shown(window, control::RELSININI) != "ZZ") script.fail("the typed code went");
            clickOn(window.control(control::CANCELBUTTON));
          });
      script.add("the window closed by that one click", closed(window));
      script.start();
    };
    QVERIFY(callProcedure(options));
    script.poll();
    QVERIFY2(script.failure.isEmpty(), qPrintable(script.failure));
    QVERIFY(script.done());
    QCOMPARE(browserFocus, QString("rows"));
    // Why it opened: the code typed is not in the table.
    QVERIFY2(browserNote.startsWith("El codigo 'ZZ' no existe en la tabla"),
             qPrintable(browserNote));
    QCOMPARE(suite::GLOBALRESPONSE, std::uint8_t(suite::ResponseCancelled));
  }

  // Open, a code that does not exist chosen again in the browser by keyboard, Tab through the
  // fields typing each, an association from its "..." button, "Aceptar", the closing message,
  // "Cancelar": the file is the one `dorka generate` writes with what the window held.
  void theWindowByKeyboardAndMouseWritesTheFileDorkaGenerateWrites() {
    const std::string fromDialog = demo_->file("x-dialog.txt");
    const std::string fromCommand = demo_->file("x-command.txt");
    const QString first = QString::fromStdString(demo_->firstUnionRelation());
    const QString last = QString::fromStdString(demo_->lastUnionRelation());
    suite::GLO::INPUT.clear();

    CallOptions options;
    options.databaseUrl = demo_->url();
    Script script;
    QList<int> visited;  // the control the focus was in before each Tab
    QString closing;
    Loc held;
    options.opened = [&](ParameterWindow& window) {
      const auto focusedAt = [&](int control) {
        return [&window, control] { return windowFocusedAt(window, control); };
      };
      const auto tab = [&](int from) {
        script.add(QString("the focus in control %1").arg(from), focusedAt(from), [&visited, from] {
          visited << from;
          key("Tab");
        });
      };
      const auto typeInto = [&](int control, QString text) {
        script.add(QString("the focus in control %1").arg(control), focusedAt(control),
                   [&visited, control, text] {
                     visited << control;
                     key("ctrl+a");
                     typeText(text);
                     key("Tab");
                   });
      };

      typeInto(control::RELSININI, "ZZ");
      script.add(
          "the union relations' browser, focus in its rows",
          [] {
            auto* browser = activeModal<suite::SelectionBrowser>();
            return browser && QApplication::focusWidget() == browser->table();
          },
          [first] {
            key("shift+Tab");  // to the filter
            typeText(first);
            key("Tab");  // to the rows, the first the filter leaves
            key("Home");
            key("Return");
          });
      script.add("the chosen code in the entry, focus where Tab left it", [&] {
        return windowFocusedAt(window, control::CALLRELSININI) &&
               shown(window, control::RELSININI) == first;
      });
      tab(control::CALLRELSININI);
      typeInto(control::RELSINFNL, last);
      tab(control::CALLRELSINFNL);
      typeInto(control::NROCNS, "101");
      typeInto(control::FCHCRT, "31.12.2026");
      tab(control::BTNFCHCRT);
      typeInto(control::TBLNIV, suite::demo::LevelTable);
      tab(control::CALLTBLNIV);
      typeInto(control::CDGVEP, suite::demo::LevelVariable);
      tab(control::CALLCDGVEP);
      typeInto(control::CDGGAI, suite::demo::HayVariable);
      tab(control::CALLCDGGAI);
      typeInto(control::DSCLUGTRB, QString::fromUtf8(suite::demo::Workplace));
      typeInto(control::GLO_INPUT, QString::fromStdString(fromDialog));
      for (int box : {control::BRRACT, control::GENENC}) {
        script.add(QString("the focus in check box %1").arg(box), focusedAt(box), [&visited, box] {
          visited << box;
          key("space");
          key("Tab");
        });
      }
      typeInto(control::ASCLEA, suite::demo::Leasing[0]);  // held: no browser
      script.add("the focus on the leasing's \"...\"", focusedAt(control::CALLASCLEA),
                 [] { key("space"); });
      script.add(
          "the associations' browser",
          [] { return activeModal<suite::SelectionBrowser>() != nullptr; },
          [] { key("Return"); });  // the leasing's first concept
      script.add(
          "the concept beside the leasing",
          [&] {
            return windowFocusedAt(window, control::CALLASCLEA) &&
                   !shown(window, control::CPTLEA).isEmpty();
          },
          [&] { clickOn(window.control(control::OKBUTTON)); });
      script.add(
          "the closing message", [] { return activeModal<QMessageBox>() != nullptr; },
          [&] {
            closing = activeModal<QMessageBox>()->text();
            held = window.state().loc;
            key("Return");
          });
      script.add(
          "the window again", [&] { return windowFocusedAt(window, control::OKBUTTON); },
          [&] { clickOn(window.control(control::CANCELBUTTON)); });
      script.add("the window closed", closed(window));
      script.start();
    };
    QVERIFY(callProcedure(options));
    script.poll();
    QVERIFY2(script.failure.isEmpty(), qPrintable(script.failure));
    QVERIFY(script.done());
    QCOMPARE(visited,
             (QList<int>{6, 7, 8, 9, 11, 13, 14, 16, 17, 19, 20, 22, 23, 25, 27, 28, 29, 32}));
    QVERIFY2(closing.startsWith("Genero Archivo Correctamente\n"), qPrintable(closing));
    QVERIFY2(closing.endsWith(QString::fromStdString(fromDialog)), qPrintable(closing));

    const auto text = [](const FixedText& field) {
      return QString::fromStdString(std::string(text::trimRight(field.text())));
    };
    QCOMPARE(text(held.RELSININI), first);
    QCOMPARE(text(held.RELSINFNL), last);
    QProcess command;
    command.start(QString::fromUtf8(DORKA_BINARY), {"generate",
                                                    "--database",
                                                    QString::fromStdString(demo_->url()),
                                                    "--output",
                                                    QString::fromStdString(fromCommand),
                                                    "--cutoff",
                                                    suite::demo::Cutoff,
                                                    "--from",
                                                    first,
                                                    "--to",
                                                    last,
                                                    "--first",
                                                    "101",
                                                    "--level-table",
                                                    text(held.TBLNIV),
                                                    "--level-var",
                                                    text(held.CDGVEP),
                                                    "--hay-var",
                                                    text(held.CDGGAI),
                                                    "--workplace",
                                                    text(held.DSCLUGTRB),
                                                    "--replace",
                                                    "--headers",
                                                    "--leasing",
                                                    text(held.ASCLEA) + ":" + text(held.CPTLEA),
                                                    "--quiet"});
    QVERIFY(command.waitForFinished(60000));
    QVERIFY2(command.exitCode() == 0, command.readAllStandardError().constData());
    const QByteArray expected = fileBytes(fromCommand);
    QVERIFY(expected.size() > 10 * 521);
    QCOMPARE(fileBytes(fromDialog), expected);
  }

  // `dorka dialog --params` as the analyst runs it, driven from outside the process: the window
  // opens with the file's values, Return is "Aceptar", the closing message names the file and
  // its analysis, Esc closes. The file, the workbook and the chart are written, and the
  // parameters file keeps the values the run used.
  void theWindowOfAParametersFileWritesTheFileTheAnalysisAndKeepsItsValues() {
    QTemporaryDir config;
    const std::string output = demo_->file("x-params.txt");
    const std::string params = demo_->file("x-curva.ini");
    const std::string text =
        "# diciembre\noutput = " + output +
        "\ncutoff = 31.12.2026\nfrom = 01\nto = 06\nfirst = 7\nlevel-table = 01\n"
        "level-var = NIVEL\nhay-var = HAY\nreplace = si\nheaders = si\nanalysis = si\n";
    {
      QFile file(QString::fromStdString(params));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(text.c_str());
    }
    QProcess dialog;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", config.path());
    environment.insert("DORKA_DATABASE", QString::fromStdString(demo_->url()));
    dialog.setProcessEnvironment(environment);
    dialog.start(QString::fromUtf8(DORKA_BINARY),
                 {"dialog", "--params", QString::fromStdString(params)});
    QVERIFY(dialog.waitForStarted());
    const auto waitFor = [](const QString& name) {
      // Focused by hand: without a window manager no one activates it.
      return xdotool(
          {"search", "--sync", "--onlyvisible", "--name", name, "windowfocus", "--sync"});
    };
    QVERIFY(waitFor("Generacion Plano para Curva Salarial"));
    QVERIFY(key("Return"));  // the default button, "Aceptar"
    QVERIFY(waitFor("Felicitaciones"));
    QVERIFY(key("Return"));
    QVERIFY(waitFor("Generacion Plano para Curva Salarial"));
    QVERIFY(key("Escape"));  // nothing typed since the run: no question
    QVERIFY(dialog.waitForFinished(30000));
    QCOMPARE(dialog.exitCode(), 0);

    QVERIFY(fileBytes(output).size() > 10 * 521);
    for (const char* extension : {".xlsx", ".svg"}) {
      QVERIFY2(QFile::exists(QString::fromStdString(demo_->file("x-params")) + extension),
               extension);
    }
    const QByteArray kept = fileBytes(params);
    QVERIFY2(kept.contains("cutoff = 31.12.2026\n"), kept.constData());
    QVERIFY2(kept.contains("first = 7\n"), kept.constData());
    QVERIFY2(kept.contains("analysis = si\n"), kept.constData());
    QVERIFY2(kept.contains(("output = " + output + "\n").c_str()), kept.constData());
    QVERIFY2(!kept.contains("# diciembre"), "written anew from the window's values");
    // And for the user, readable by no one else.
    const QString last = config.path() + "/dorka/ultima_generacion.ini";
    QVERIFY(QFile::exists(last));
    QCOMPARE(QFile::permissions(last) & 0x0077, QFileDevice::Permissions());
  }

  // The same under a memory limit (RLIMIT_AS) that leaves room for all of it: the window's
  // process, whose Qt paints on threads of its own, has its chart drawn by a process that
  // holds threads of its own too, and the chart is written; the window closes and the process
  // ends. The build without sanitizers (DORKA_PLAIN_DORKA), which a limit lets run.
  void theWindowUnderAMemoryLimitDrawsItsAnalysisAndEnds() {
    const char* plain = std::getenv("DORKA_PLAIN_DORKA");
    if (plain == nullptr || *plain == '\0' || !QFile::exists(plain)) {
      QSKIP("DORKA_PLAIN_DORKA does not name a dorka built without sanitizers (./run.sh test)");
    }
    constexpr rlim_t kLimit = 400 * 1024 * 1024;
    QTemporaryDir config;
    const std::string output = demo_->file("x-limited.txt");
    const std::string params = demo_->file("x-limited.ini");
    {
      QFile file(QString::fromStdString(params));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(("output = " + output +
                  "\ncutoff = 31.12.2026\nfrom = 01\nto = 06\nlevel-table = 01\n"
                  "level-var = NIVEL\nhay-var = HAY\nreplace = si\nanalysis = si\n")
                     .c_str());
    }
    QProcess dialog;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", config.path());
    environment.insert("DORKA_DATABASE", QString::fromStdString(demo_->url()));
    dialog.setProcessEnvironment(environment);
    dialog.setChildProcessModifier([] {
      const rlimit limit{kLimit, kLimit};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
    });
    dialog.start(QString::fromUtf8(plain), {"dialog", "--params", QString::fromStdString(params)});
    QVERIFY(dialog.waitForStarted());
    // Each wait bounded: a window that hangs fails the step, and the process is killed.
    const auto waitFor = [&dialog](const QString& name) {
      QProcess search;
      search.start("xdotool",
                   {"search", "--sync", "--onlyvisible", "--name", name, "windowfocus", "--sync"});
      const bool found = search.waitForFinished(kStepTimeoutMs) && search.exitCode() == 0;
      if (!found) {
        search.kill();
        search.waitForFinished();
        dialog.kill();
        dialog.waitForFinished();
      }
      return found;
    };
    QElapsedTimer clock;
    clock.start();
    QVERIFY(waitFor("Generacion Plano para Curva Salarial"));
    QVERIFY(key("Return"));
    QVERIFY2(waitFor("Felicitaciones"), "the run and its analysis did not end");
    // Drawn at once, not after a wait for threads that never start.
    QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(key("Return"));
    QVERIFY(waitFor("Generacion Plano para Curva Salarial"));
    QVERIFY(key("Escape"));
    const bool ended = dialog.waitForFinished(kStepTimeoutMs);
    if (!ended) {
      dialog.kill();
      dialog.waitForFinished();
    }
    QVERIFY2(ended, "the window closed but its process did not end");
    const QByteArray errors = dialog.readAllStandardError();
    QVERIFY2(dialog.exitStatus() == QProcess::NormalExit && dialog.exitCode() == 0,
             errors.constData());
    QVERIFY(fileBytes(output).size() > 10 * 521);
    for (const char* extension : {".xlsx", ".svg"}) {
      const QString written = QString::fromStdString(demo_->file("x-limited")) + extension;
      QVERIFY2(QFile::exists(written), qPrintable(written));
    }
  }
};

QTEST_MAIN(XServerTest)
#include "x_server_test.moc"
