// The window and its saved parameters: opened with a parameters file (filled from it, written
// back by each run that writes lines, a question before Esc throws typed values away), the
// user's last generation (offered in the status bar, filled in by Ctrl+R), and what the window
// says when it cannot do what was asked (a missing file, a date in another form).
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "dialog/controls.h"
#include "dialog/parameter_window.h"
#include "dialog/picture_spin_box.h"
#include "dialog/procedure.h"
#include "dialog/saved_parameters.h"
#include "dialog/tests/demo_fixture.h"
#include "dialog/tests/window_fixture.h"
#include "suite/day_number.h"
#include "suite/globals.h"
#include "suite/ui/tests/modal.h"

using namespace dorka;
using namespace dorka::dialog;
using namespace dorka::testing;

namespace {

void writeText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

QString shown(ParameterWindow& window, int control) {
  QWidget* widget = window.control(control);
  if (auto* entry = qobject_cast<QLineEdit*>(widget)) return entry->text();
  if (auto* spin = qobject_cast<PictureSpinBox*>(widget)) return spin->text();
  return {};
}

// The text of the button "Yes" of the last box answered: Qt's own, in Spanish.
QString yesButton;

// The text of the next message box, which is closed with `button`.
std::shared_ptr<ModalSeen> answerNextBox(QString& text, QMessageBox::StandardButton button) {
  return onNextModal<QMessageBox>([&text, button](QMessageBox& box) {
    text = box.text();
    if (QAbstractButton* yes = box.button(QMessageBox::Yes)) yesButton = yes->text();
    if (QAbstractButton* b = box.button(button)) {
      b->click();
    } else {
      box.accept();
    }
  });
}

}  // namespace

class ParametersTest : public QObject {
  Q_OBJECT

  std::unique_ptr<DemoDatabase> demo_;
  QTemporaryDir config_;

  std::string month(const std::string& output) const {
    return "# noviembre\noutput = " + output +
           "\ncutoff = 30.11.2026\nfrom = 01\nto = 06\nfirst = 5\nlevel-table = 01\n"
           "level-var = NIVEL\nhay-var = HAY\nworkplace = Planta Norte\nreplace = si\n"
           "headers = si\n";
  }
  std::string lastGeneration() const {
    return config_.path().toStdString() + "/dorka/ultima_generacion.ini";
  }

 private slots:
  void initTestCase() {
    demo_ = std::make_unique<DemoDatabase>(40);
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
  }
  void init() {
    resetSuiteState();
    std::filesystem::remove(lastGeneration());
  }

  void aParametersFileFillsTheWindowAndEachRunWritesItBack() {
    const std::string output = demo_->file("p-nov.txt");
    const std::string params = demo_->file("p-curva.ini");
    const std::string previous = demo_->file("p-oct.txt");
    writeText(params, month(output) + "analysis = si\nprevious = " + previous + "\n");
    CallOptions options;
    options.databaseUrl = demo_->url();
    options.parametersFile = params;
    // The command line's analysis, as `dorka dialog --params` hands it in.
    QStringList analysed;
    options.analysis = [&](const std::string& file, const std::string& before) {
      analysed << QString::fromStdString(file) << QString::fromStdString(before);
      return std::string("Analisis escrito: p-nov.xlsx, p-nov.svg");
    };
    QStringList seen;
    QString closing;
    options.opened = [&](ParameterWindow& window) {
      for (int control : {control::RELSININI, control::RELSINFNL, control::NROCNS, control::FCHCRT,
                          control::TBLNIV, control::DSCLUGTRB, control::GLO_INPUT}) {
        seen << shown(window, control);
      }
      seen << (qobject_cast<QCheckBox*>(window.control(control::BRRACT))->isChecked() ? "si"
                                                                                      : "no");
      // December: the cut-off date changed, then "Aceptar".
      typeAndTab(window, control::FCHCRT, "31.12.2026");
      auto box = answerNextBox(closing, QMessageBox::Ok);
      QTest::mouseClick(window.control(control::OKBUTTON), Qt::LeftButton);
      QCoreApplication::processEvents();
      if (!box->seen) closing = "no closing message";
      QTest::keyClick(&window, Qt::Key_Escape);  // nothing typed since: no question
    };
    QVERIFY(callProcedure(options));
    QCOMPARE(seen, (QStringList{"01", "06", "5", "30.11.2026", "01", "Planta Norte",
                                QString::fromStdString(output), "si"}));
    QVERIFY2(closing.contains("Parametros guardados en " + QString::fromStdString(params)),
             qPrintable(closing));
    QCOMPARE(analysed,
             (QStringList{QString::fromStdString(output), QString::fromStdString(previous)}));
    QVERIFY2(closing.contains("Analisis escrito: p-nov.xlsx, p-nov.svg"), qPrintable(closing));
    const QByteArray kept = fileBytes(params);
    QVERIFY2(kept.contains("\ncutoff = 31.12.2026\n"), kept.constData());
    QVERIFY2(kept.contains("\nfirst = 5\n"), "the first number as accepted, not the next one");
    QVERIFY2(kept.contains("\nworkplace = Planta Norte\n"), kept.constData());
    QVERIFY(fileBytes(output).size() > 521);
    // The user's own copy, for this user only.
    QVERIFY(std::filesystem::exists(lastGeneration()));
    QCOMPARE(std::filesystem::status(lastGeneration()).permissions(),
             std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }

  // A link planted where the parameters are written back (the file named by --params, or the
  // user's own copy) is never written through: the write is refused with the reason, and the
  // file the link points at stays as it was.
  void aLinkWhereTheParametersAreSavedIsNeverWrittenThrough() {
    const std::string victim = demo_->file("victima.txt");
    writeText(victim, "lo que el usuario guardaba\n");
    std::filesystem::create_directories(config_.path().toStdString() + "/dorka");
    for (const std::string& path : {demo_->file("enlace.ini"), lastGeneration()}) {
      std::filesystem::remove(path);
      std::filesystem::create_symlink(victim, path);
      const bool own = path == lastGeneration();
      const std::string failure = saveParameters(path, "cutoff = 31.12.2026\n", own);
      QVERIFY2(failure.find("enlace simbolico") != std::string::npos, failure.c_str());
      QVERIFY(std::filesystem::is_symlink(path));
      QCOMPARE(fileBytes(victim), QByteArray("lo que el usuario guardaba\n"));
      std::filesystem::remove(path);
    }
    // Where nothing is planted the same call writes the file, for this user only when it is
    // the user's own copy.
    QCOMPARE(saveParameters(lastGeneration(), "cutoff = 31.12.2026\n", true), std::string());
    QCOMPARE(fileBytes(lastGeneration()), QByteArray("cutoff = 31.12.2026\n"));
    QCOMPARE(std::filesystem::status(lastGeneration()).permissions(),
             std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }

  // Esc (or "Cancelar") with typed values that were never run asks, once each time; the
  // suite's menu window never asks.
  void escWithValuesNeverRunAsksBeforeClosing() {
    const std::string params = demo_->file("p-ask.ini");
    writeText(params, month(demo_->file("p-ask.txt")));
    CallOptions options;
    options.databaseUrl = demo_->url();
    options.parametersFile = params;
    QStringList questions;
    bool openAfterNo = false;
    options.opened = [&](ParameterWindow& window) {
      typeAndTab(window, control::DSCLUGTRB, "Planta Sur");
      QString question;
      auto no = answerNextBox(question, QMessageBox::No);
      QTest::keyClick(&window, Qt::Key_Escape);
      QCoreApplication::processEvents();
      questions << question;
      openAfterNo = window.isVisible();
      auto yes = answerNextBox(question, QMessageBox::Yes);
      QTest::mouseClick(window.control(control::CANCELBUTTON), Qt::LeftButton);
      QCoreApplication::processEvents();
      questions << question;
    };
    QVERIFY(callProcedure(options));
    QVERIFY(openAfterNo);
    QCOMPARE(questions.size(), 2);
    // Qt's translations are loaded whatever the locale: "Yes" is Spanish.
    QCOMPARE(QString(yesButton).remove('&'), QString::fromUtf8("Sí"));
    QVERIFY2(questions[0].contains("no se han generado ni guardado en " +
                                   QString::fromStdString(params)),
             qPrintable(questions[0]));
    QVERIFY2(fileBytes(params).contains("Planta Norte"), "nothing written by closing");

    CallOptions plain;
    plain.databaseUrl = demo_->url();
    bool asked = false;
    plain.opened = [&](ParameterWindow& window) {
      typeAndTab(window, control::DSCLUGTRB, "Planta Sur");
      QString question;
      auto box = answerNextBox(question, QMessageBox::No);
      QTest::keyClick(&window, Qt::Key_Escape);
      QCoreApplication::processEvents();
      asked = box->seen;
    };
    QVERIFY(callProcedure(plain));
    QVERIFY(!asked);
  }

  // The suite's menu window starts blank; the status bar offers the last generation, and
  // Ctrl+R fills every field from it.
  void theLastGenerationIsOfferedAndCtrlRFillsEveryField() {
    std::filesystem::create_directories(config_.path().toStdString() + "/dorka");
    writeText(lastGeneration(), month(demo_->file("p-last.txt")) + "leasing = LEAS:0001\n");
    CallOptions options;
    options.databaseUrl = demo_->url();
    QStringList before, after;
    QString hint, afterHint;
    options.opened = [&](ParameterWindow& window) {
      const QList<int> fields{control::RELSININI, control::FCHCRT, control::DSCLUGTRB,
                              control::ASCLEA,    control::CPTLEA, control::GLO_INPUT};
      for (int control : fields) before << shown(window, control);
      hint = window.statusBar()->findChild<QLabel*>("recallHint")->text();
      if (!QTest::qWaitForWindowActive(&window)) return;  // a shortcut of the active window
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::ControlModifier);
      QCoreApplication::processEvents();
      for (int control : fields) after << shown(window, control);
      afterHint = window.statusBar()->currentMessage();
      QTest::keyClick(&window, Qt::Key_Escape);
    };
    QVERIFY(callProcedure(options));
    QCOMPARE(before, (QStringList{"", "", "", "", "", ""}));
    QCOMPARE(hint, QString("Ctrl+R: parametros de la ultima generacion, 30.11.2026"));
    QCOMPARE(after, (QStringList{"01", "30.11.2026", "Planta Norte", "LEAS", "0001",
                                 QString::fromStdString(demo_->file("p-last.txt"))}));
    QVERIFY2(afterHint.contains("Fecha de Corte"), qPrintable(afterHint));
  }

  // A file that does not exist with "Borrar Archivo Texto Anterior" not ticked: the box says
  // to tick it, with the whole path.
  void aMissingFileWithoutReplaceSaysToTickTheBox() {
    const std::string missing = demo_->file("p-missing.txt");
    CallOptions options;
    options.databaseUrl = demo_->url();
    QString text;
    options.opened = [&](ParameterWindow& window) {
      typeAndTab(window, control::FCHCRT, "31.12.2026");
      typeAndTab(window, control::GLO_INPUT, QString::fromStdString(missing));
      auto box = answerNextBox(text, QMessageBox::Ok);
      QTest::mouseClick(window.control(control::OKBUTTON), Qt::LeftButton);
      QCoreApplication::processEvents();
      QTest::keyClick(&window, Qt::Key_Escape);
    };
    QVERIFY(callProcedure(options));
    QVERIFY2(text.contains("\"Borrar Archivo Texto Anterior\" no esta marcado: marquelo para "
                           "crear el archivo\n" +
                           QString::fromStdString(missing)),
             qPrintable(text));
    QVERIFY(!std::filesystem::exists(missing));
  }

  // A date typed in another common form is read; one that is no date is refused with the
  // form expected in the status bar.
  void datesInOtherFormsAreReadOrRefusedWithTheFormExpected() {
    const std::int32_t december31 = dayNumberFromIso("2026-12-31");
    const struct {
      const char* typed;
      std::int32_t held;  // 0: refused, the date before kept
    } cases[] = {{"31.12.2026", december31},
                 {"31/12/2026", december31},
                 {"2026-12-31", december31},
                 {"31.12.26", december31},
                 {"1/2/2027", dayNumberFromIso("2027-02-01")},
                 {"32/13/2026", 0},
                 {"hoy", 0}};
    for (const auto& c : cases) {
      WindowFixture f(demo_->url());
      f.state().loc.FCHCRT = dayNumberFromIso("2026-11-30");
      QVERIFY(f.open());
      f.typeAndTab(control::FCHCRT, QString::fromUtf8(c.typed));
      f.settle();
      if (c.held != 0) {
        QCOMPARE(f.state().loc.FCHCRT, c.held);
      } else {
        QCOMPARE(f.state().loc.FCHCRT, dayNumberFromIso("2026-11-30"));
        const QString said = f.window().statusBar()->currentMessage();
        QVERIFY2(said.contains(QString("'%1' no es una fecha: escribala como DD.MM.AAAA")
                                   .arg(QString::fromUtf8(c.typed))),
                 qPrintable(said));
        QCOMPARE(f.focusedControl(), control::FCHCRT);
      }
    }
  }
};

QTEST_MAIN(ParametersTest)
#include "parameters_test.moc"
