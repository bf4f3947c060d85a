// "Aceptar": the run with the window as its front end, over the demo company. Message boxes
// that wait, the name display and progress bar, painting at most about 30 times a second, two
// runs in one call, the stop message, and the file compared byte for byte with `dorka generate`.
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <filesystem>

#include "dialog/controls.h"
#include "dialog/procedure.h"
#include "dialog/tests/demo_fixture.h"
#include "dialog/tests/window_fixture.h"
#include "generate/picture.h"
#include "generate/txn.h"
#include "suite/day_number.h"
#include "suite/demo_database.h"
#include "suite/ui/selection_browser.h"
#include "suite/ui/tests/modal.h"

using namespace dorka;
using namespace dorka::dialog;
using namespace dorka::testing;

namespace {

// Stride of one record: 519 bytes of text and the two of CR LF. Offsets worked out from it hold
// only while every line has the same width.
constexpr int kLineBytes = 519 + 2;

// The lines of a salary-curve file, without their CR LF.
QList<QByteArray> linesOf(const std::string& path) {
  const QByteArray bytes = fileBytes(path);
  QList<QByteArray> lines;
  // Steps by whole records, so a remainder shorter than 521 bytes is left out: a file of 1100
  // bytes gives two lines, at 0 and 521, and an empty file gives an empty list.
  for (qsizetype at = 0; at + kLineBytes <= bytes.size(); at += kLineBytes) {
    lines << bytes.mid(at, 519);
  }
  return lines;
}

// The first twelve bytes expected on a line: the number through the N6 picture, then six blanks.
// Callers compare it with left(12), so the picture has to yield six characters.
QByteArray sequenceColumn(int number) {
  return QByteArray::fromStdString(format(NumericPicture::N6, number) + std::string(6, ' '));
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  // As an event filter, the counter sees the widget's events before the widget does, so the widget
  // needs no subclass.
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    // False passes the event on. Returning true would swallow the paint, and the counting would
    // change what is being measured.
    return false;
  }
};

// Copies taken while the box is open, because the box and some of what stands behind it are gone
// when the click returns. The window's fields are filled only by handlers that have a fixture at
// hand; a progress of -1 means it was not read, which 0 could not tell.
struct MessageSeen {
  QString caption, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString nameShown;
  QString sequenceShown;
  int progressShown = -1;
  bool windowVisible = false;
};

// Dismisses the next message box, noting it and what the window showed behind it.
std::shared_ptr<ModalSeen> dismissNextMessage(MessageSeen& seen, WindowFixture* f = nullptr) {
  // Arm this before the click that brings up the box: the click returns only after the box is
  // closed. The handler keeps a reference to `seen`, which must therefore live until then. Check
  // the returned object's flag too, or a box that never came would leave only default values
  // behind.
  return onNextModal<QMessageBox>([&seen, f](QMessageBox& box) {
    seen.caption = box.windowTitle();
    seen.text = box.text();
    seen.icon = box.icon();
    // Read before the box is accepted, since the run empties the name display once the box is
    // closed.
    if (f) {
      seen.nameShown = f->shown(control::NMBEMP);
      seen.progressShown = qobject_cast<QProgressBar*>(f->control(control::REGTTL))->value();
      seen.windowVisible = f->window().isVisible();
    }
    box.accept();
  });
}

// Puts the parameters straight into the procedure's state instead of typing them. The tests call
// it before open(), and one that needs a field missing blanks it afterwards.
void fillRange(WindowFixture& f, const DemoDatabase& demo) {
  f.state().loc.RELSININI.store(demo.firstUnionRelation());
  f.state().loc.RELSINFNL.store(demo.lastUnionRelation());
  f.state().loc.FCHCRT = dayNumberFromIso(suite::demo::Cutoff);
}

}  // namespace

class RunTest : public QObject {
  Q_OBJECT

  std::unique_ptr<DemoDatabase> demo_;

 private slots:
  // Shared by the tests that leave its tables alone, each writing to file names of its own. The
  // test that drops a table and the one that needs a long run build their own databases.
  void initTestCase() { demo_ = std::make_unique<DemoDatabase>(40); }
  void init() {
    resetSuiteState();
    // The thread's transaction, like the suite's globals, outlives a single test, so it is emptied
    // here to keep one run's leftovers out of the next.
    threadTxn().clear();
  }

  void twoRunsInOneCallContinueTheNumberingAndTheWindowStaysOpen() {
    WindowFixture f(demo_->url());
    fillRange(f, *demo_);
    const std::string path = demo_->file("two-runs.txt");
    // Has to follow the fixture's construction, which calls resetSuiteState() and so empties
    // GLO::INPUT.
    suite::GLO::INPUT = path;
    QVERIFY(f.open());
    f.click(control::BRRACT);  // a new file for the first run

    MessageSeen first;
    auto firstBox = dismissNextMessage(first, &f);
    // Returns only when the message has been dismissed, so the checks below see the window after
    // the run, and `first` holds how it looked during the box.
    f.click(control::OKBUTTON);
    QVERIFY(firstBox->seen);
    QCOMPARE(first.caption, QString("Felicitaciones"));
    QCOMPARE(first.text.section('\n', 0, 0), QString("Genero Archivo Correctamente"));
    QCOMPARE(first.icon, QMessageBox::Warning);  // the exclamation icon
    QVERIFY(first.windowVisible);
    QVERIFY(!first.nameShown.isEmpty());            // the last employee, while the box waits
    QCOMPARE(f.shown(control::NMBEMP), QString());  // emptied once it is closed
    const int written = static_cast<int>(linesOf(path).size());
    QVERIFY(written > 5);
    // What was written, and where: the whole path, not only the name.
    QVERIFY2(first.text.contains(QString("\n\n%1 lineas escritas en\n%2\n")
                                     .arg(written)
                                     .arg(QString::fromStdString(path))),
             qPrintable(first.text));
    // Without "Tabla :" and "Nivel :" the file cannot be placed on the curve: said at once.
    QVERIFY2(first.text.contains("Aviso: sin \"Tabla :\" ni \"Nivel :\""), qPrintable(first.text));
    QVERIFY2(first.text.contains("no se puede ubicar en la curva salarial"),
             qPrintable(first.text));
    QCOMPARE(first.progressShown, 100);  // the run has ended
    QCOMPARE(int(f.state().loc.NROCNS), written + 1);
    QCOMPARE(f.shown(control::NROCNS),
             QString::fromStdString(format(NumericPicture::N6, written + 1)).trimmed());

    // The first click ticked the box and this one clears it; left ticked, the second run would
    // replace the first one's lines.
    f.click(control::BRRACT);  // keep the file: the second run appends
    MessageSeen second;
    auto secondBox = dismissNextMessage(second);
    f.click(control::OKBUTTON);
    QVERIFY(secondBox->seen);
    QVERIFY(second.text.startsWith("Genero Archivo Correctamente\n"));
    const QList<QByteArray> lines = linesOf(path);
    QCOMPARE(lines.size(), 2 * written);
    // Numbering runs across both halves of the file. With 12 lines per run, index 12 is the first
    // line of the second run and must carry 13, not 1.
    for (int i = 0; i < lines.size(); ++i) QCOMPARE(lines[i].left(12), sequenceColumn(i + 1));
    // The first twelve bytes hold the sequence number, which differs between the runs, so the
    // comparison starts past them, at byte 13.
    QCOMPARE(lines[written].mid(13), lines[0].mid(13));  // the same employees again
    QVERIFY(f.window().isVisible());
  }

  void noEmployeeInTheRangeSaysSoAndTheWindowStaysOpen() {
    WindowFixture f(demo_->url());
    // The same code at both ends, chosen to match no relation in the demo data: '~' sorts after
    // letters and digits in ASCII.
    f.state().loc.RELSININI.store("~~");
    f.state().loc.RELSINFNL.store("~~");
    f.state().loc.FCHCRT = dayNumberFromIso(suite::demo::Cutoff);
    suite::GLO::INPUT = demo_->file("empty.txt");
    f.state().loc.BRRACT = 1;
    QVERIFY(f.open());
    MessageSeen seen;
    auto box = dismissNextMessage(seen);
    f.click(control::OKBUTTON);
    QVERIFY(box->seen);
    QCOMPARE(seen.caption, QString("Revise"));
    QCOMPARE(seen.text.section('\n', 0, 0), QString("No Genero Archivo Correctamente"));
    // No line written: no file made, and the box says so, and why.
    QVERIFY2(seen.text.contains("\n0 lineas escritas en\n" +
                                QString::fromStdString(demo_->file("empty.txt")) +
                                "\n\nno se creo ningun archivo\n"),
             qPrintable(seen.text));
    // Matched at the end of the text, so the reason with both range limits is the last thing the
    // user reads.
    QVERIFY2(seen.text.endsWith("Ningun empleado activo (ESTADO en blanco) tiene relacion sindical "
                                "de '~~' a '~~'."),
             qPrintable(seen.text));
    // Holds even though replacing was asked for: the run does not leave an empty file behind.
    QVERIFY(!std::filesystem::exists(demo_->file("empty.txt")));
    QVERIFY(f.window().isVisible());
  }

  // With no cut-off date every line's age and service would be '#': nothing runs.
  void aceptarWithoutACutoffDateIsRefusedNamingTheField() {
    WindowFixture f(demo_->url());
    fillRange(f, *demo_);
    // Takes back the date that fillRange() has just set. The range stays valid, so the date is the
    // only thing that can stop the run.
    f.state().loc.FCHCRT = 0;
    const std::string path = demo_->file("no-cutoff.txt");
    suite::GLO::INPUT = path;
    f.state().loc.BRRACT = 1;
    QVERIFY(f.open());
    MessageSeen seen;
    auto box = dismissNextMessage(seen);
    f.click(control::OKBUTTON);
    QVERIFY(box->seen);
    QCOMPARE(seen.caption, QString("Revise"));
    QVERIFY2(seen.text.contains("Fecha de Corte"), qPrintable(seen.text));
    // The refusal comes before the output file is touched.
    QVERIFY(!QFile::exists(QString::fromStdString(path)));
    // The window is active again, with the focus in the field.
    QVERIFY(QTest::qWaitForWindowActive(&f.window()));
    QCOMPARE(f.focusedControl(), control::FCHCRT);

    // Typed in, the date is taken and the run goes on.
    f.typeAndTab(control::FCHCRT, "31.12.2026");
    // A second record and a second handler, because each handler serves one box. The window is the
    // same one, which shows that a refusal leaves it usable.
    MessageSeen done;
    auto closing = dismissNextMessage(done);
    f.click(control::OKBUTTON);
    QVERIFY(closing->seen);
    QCOMPARE(done.caption, QString("Felicitaciones"));
    QVERIFY(!linesOf(path).isEmpty());
  }

  // "Archivo Texto" holds 60 characters: what is typed past them is refused aloud.
  void typingPastThePathsSixtyCharactersBeepsAndSaysSo() {
    WindowFixture f(demo_->url());
    QVERIFY(f.open());
    // Five characters and 55 make exactly 60, the longest path that fits, so typing it must not
    // beep.
    const QString sixty = QString("/tmp/") + QString(55, 'a');
    f.type(control::GLO_INPUT, sixty);
    QCOMPARE(f.beeps(), 0);
    QTest::keyClicks(f.control(control::GLO_INPUT), "bcd");
    // One beep for each refused key, none of which changes the text.
    QCOMPARE(f.beeps(), 3);
    QVERIFY2(f.window().statusBar()->currentMessage().contains("60 caracteres"),
             qPrintable(f.window().statusBar()->currentMessage()));
    QCOMPARE(f.shown(control::GLO_INPUT), sixty);
    // Leaving the field is what carries its text into GLO::INPUT, so the global is compared only
    // after Tab.
    f.pressTab();
    QCOMPARE(QString::fromStdString(suite::GLO::INPUT), sixty);
    // A paste that does not fit is refused the same way.
    f.type(control::GLO_INPUT, "/tmp/x");
    // The three beeps from the typing above are still counted, so the next check is relative to
    // this value.
    const int before = f.beeps();
    auto* entry = qobject_cast<QLineEdit*>(f.control(control::GLO_INPUT));
    // Inserts the text in one step, without key events, as a paste does.
    entry->insert(QString(70, 'b'));
    // One beep for the whole insertion, not one per character. The entry had 6 characters, so 54
    // of the 70 fill it up to 60 and the rest is dropped.
    QCOMPARE(f.beeps(), before + 1);
    QCOMPARE(entry->text().size(), 60);
  }

  void aFileThatCannotBeOpenedIsReportedWithItsPath() {
    WindowFixture f(demo_->url());
    fillRange(f, *demo_);
    // The folder is missing, so the file cannot be created either, whatever the replace option
    // says.
    suite::GLO::INPUT = "/no-such-folder/curva.txt";
    QVERIFY(f.open());
    MessageSeen seen;
    auto box = dismissNextMessage(seen);
    f.click(control::OKBUTTON);
    QVERIFY(box->seen);
    QCOMPARE(seen.caption, QString("Revise"));
    QVERIFY2(seen.text.contains("/no-such-folder/curva.txt"), qPrintable(seen.text));
    QVERIFY(f.window().isVisible());
  }

  void aRejectedQueryShowsTheStopMessageAndTheWindowStaysOpen() {
    // A database of its own, because the table dropped below would be missing for the tests that
    // share demo_.
    DemoDatabase broken(5);
    WindowFixture f(broken.url());
    fillRange(f, broken);
    suite::GLO::INPUT = broken.file("stop.txt");
    f.state().loc.BRRACT = 1;
    // Done through a separate read-write connection, as the fixture's session is read-only. That
    // session is already open by now, and the window still opens; the failure shows only when the
    // run queries the table.
    suite::connect(broken.url(), suite::OpenMode::ReadWrite)->run("DROP TABLE EMP");
    QVERIFY(f.open());
    MessageSeen seen;
    auto box = dismissNextMessage(seen);
    f.click(control::OKBUTTON);
    QVERIFY(box->seen);
    QCOMPARE(seen.caption, QString("Revise"));
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QVERIFY2(seen.text.contains("EMP", Qt::CaseInsensitive), qPrintable(seen.text));
    // One box: what failed, what to do, and only then the engine's own words.
    const qsizetype advice = seen.text.indexOf("Avise al administrador");
    const qsizetype detail = seen.text.indexOf("Detalle tecnico: ");
    // indexOf() gives -1 for missing text, so this demands both phrases, some text ahead of the
    // advice, and the technical detail after it.
    QVERIFY2(advice > 0 && detail > advice, qPrintable(seen.text));
    QVERIFY2(!seen.text.left(advice).contains("detalle"), qPrintable(seen.text));
    QVERIFY(f.window().isVisible());
    // The window goes on: another run can follow.
    MessageSeen again;
    // The table is still gone, so this run is not expected to succeed; the check is that "Aceptar"
    // works again and answers with a box.
    auto secondBox = dismissNextMessage(again);
    f.click(control::OKBUTTON);
    QVERIFY(secondBox->seen);
  }

  void paintingFollowsTheRunAtMostAbout30TimesASecond() {
    // Large enough for well over a thousand lines, so that painting once per line would stand out
    // clearly from painting by the clock.
    DemoDatabase large(3000);
    WindowFixture f(large.url());
    fillRange(f, large);
    suite::GLO::INPUT = large.file("large.txt");
    f.state().loc.BRRACT = 1;
    QVERIFY(f.open());
    // Watches the progress bar alone, not the whole window.
    PaintCounter counter(f.control(control::REGTTL));
    QList<int> barValues;
    connect(qobject_cast<QProgressBar*>(f.control(control::REGTTL)), &QProgressBar::valueChanged,
            this, [&barValues](int value) { barValues << value; });
    // The first-sequence-number control takes the run's value when a frame is painted.
    QSignalSpy sequenceShown(f.control(control::NROCNS)->findChild<QLineEdit*>(),
                             &QLineEdit::textChanged);
    QElapsedTimer clock;
    int paintsDuringRun = -1;
    qint64 runMs = 0;
    MessageSeen seen;
    // Time and paints are noted the moment the box appears. Read after the click, they would also
    // take in the closing of the box and the repainting that follows.
    auto box = onNextModal<QMessageBox>([&](QMessageBox& message) {
      runMs = clock.elapsed();
      paintsDuringRun = counter.paints;
      seen.progressShown = qobject_cast<QProgressBar*>(f.control(control::REGTTL))->value();
      seen.nameShown = f.shown(control::NMBEMP);
      seen.sequenceShown = f.control(control::NROCNS)->findChild<QLineEdit*>()->text().trimmed();
      message.accept();
    });
    // Paints still queued from opening the window are delivered first; otherwise they would be
    // counted as the run's.
    f.settle();
    counter.paints = 0;
    clock.start();
    f.click(control::OKBUTTON);
    QVERIFY(box->seen);
    const int lines = static_cast<int>(linesOf(large.file("large.txt")).size());
    QVERIFY(lines > 1000);
    qInfo("%d lines in %lld ms, %d paints", lines, runMs, paintsDuringRun);
    QVERIFY(paintsDuringRun >= 1);
    // One frame per 33 ms with three to spare: a run of 660 ms may paint at most 20 + 3 = 23
    // times.
    QVERIFY2(paintsDuringRun <= runMs / 33 + 3, qPrintable(QString::number(paintsDuringRun)));
    // A limit that does not depend on the clock. On a slow machine the one above grows with the
    // time taken, while 2000 lines must still give fewer than 200 paints.
    QVERIFY(paintsDuringRun < lines / 10);
    // One new sequence number shown per frame: at most about 30 a second.
    const auto frames = static_cast<int>(sequenceShown.count());
    QVERIFY(frames >= 1);
    QVERIFY2(frames <= runMs / 33 + 3, qPrintable(QString::number(frames)));
    QVERIFY(frames < lines / 10);
    // The last state is on the screen when the box appears.
    QCOMPARE(seen.sequenceShown,
             QString::fromStdString(format(NumericPicture::N6, f.state().loc.NROCNS)).trimmed());
    // The last frame may not be skipped by the time limit, or the box would stand over a bar that
    // is not quite full.
    QCOMPARE(seen.progressShown, 100);
    // The bar only goes up, over the share of the run done, and ends full.
    QVERIFY(barValues.size() >= 2);
    for (int i = 1; i < barValues.size(); ++i) QVERIFY(barValues[i] >= barValues[i - 1]);
    // The connection is still live after the box has closed, so this also shows that the bar is
    // not put back to zero at the end.
    QCOMPARE(barValues.back(), 100);
    QVERIFY(!seen.nameShown.isEmpty());
  }

  // A user fills every field (typing, Tab, browser choices), presses "Aceptar" and closes the
  // message; the file is the one `dorka generate` writes with the same parameters.
  void theDialogWritesTheFileDorkaGenerateWrites() {
    const QString dorka = QString::fromUtf8(DORKA_BINARY);
    QVERIFY2(QFile::exists(dorka), "build the dorka target first");
    const std::string fromDialog = demo_->file("dialog.txt");
    const std::string fromCommand = demo_->file("command.txt");
    const QString workplace = QString::fromUtf8(suite::demo::Workplace);

    // No fixture here: callProcedure() opens its own session and window, and the test reaches the
    // window only through the `opened` callback.
    CallOptions options;  // the suite's own browsers and calendar
    options.databaseUrl = demo_->url();
    QStringList messages;
    std::vector<std::shared_ptr<ModalSeen>> seen;
    // Plays the whole session, from the first key to the closing click. It captures locals by
    // reference, which works because callProcedure() returns only after the window is closed.
    options.opened = [&](ParameterWindow& window) {
      // Asked anew for each key, since every Tab moves the focus to another widget.
      auto focused = [&] { return QApplication::focusWidget(); };
      auto typeHere = [&](const QString& text) {
        // Selects the old text so that what is typed replaces it instead of being added to it.
        QTest::keyClick(focused(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(focused(), text);
      };
      auto tab = [&](int times = 1) {
        for (int i = 0; i < times; ++i) {
          QTest::keyClick(focused(), Qt::Key_Tab);
          // Lets the focus change and what follows from it finish before the next key is sent.
          QCoreApplication::processEvents();
        }
      };
      QCoreApplication::processEvents();
      // The focus starts in the initial union relation.
      typeHere(QString::fromStdString(demo_->firstUnionRelation()));
      // Two Tabs where another control stands between the fields, one where the next field follows
      // directly. A change in the window's tab order sends the texts below to the wrong controls.
      tab(2);
      typeHere(QString::fromStdString(demo_->lastUnionRelation()));
      tab(2);
      typeHere("101");
      tab();
      typeHere("31.12.2026");
      tab(2);
      typeHere(suite::demo::LevelTable);
      tab(2);
      typeHere(suite::demo::LevelVariable);
      tab(2);
      typeHere(suite::demo::HayVariable);
      tab(2);
      typeHere(workplace);
      tab();
      typeHere(QString::fromStdString(fromDialog));
      tab();
      // Space toggles the focused check box. This one and the next correspond to --replace and
      // --headers in the command below.
      QTest::keyClick(focused(), Qt::Key_Space);  // "Borrar Archivo Texto Anterior"
      tab();
      QTest::keyClick(focused(), Qt::Key_Space);  // "Generar Encabezados"
      // The associations, each chosen in the browser of its "..." button.
      const std::tuple<int, const char* const*> pairs[] = {
          {control::CALLASCLEA, suite::demo::Leasing},
          {control::CALLASCCMPNMN, suite::demo::FieldPayroll},
          {control::CALLASCCMPOBR, suite::demo::FieldWorks},
          {control::CALLASCVEH, suite::demo::Vehicle},
          {control::CALLASCMOT, suite::demo::Motorcycle}};
      for (const auto& [button, codes] : pairs) {
        const QString association = codes[0], conceptCode = codes[1];
        // Armed before the button is clicked, as the browser blocks that click until it is closed.
        // The two codes are captured by value, so the handler does not lean on this iteration's
        // variables.
        seen.push_back(onNextModal<suite::SelectionBrowser>([=](suite::SelectionBrowser& b) {
          QTest::keyClicks(b.filterBox(), conceptCode);
          QAbstractItemModel* rows = b.table()->model();
          // The filter may leave several rows, so the row is picked by both codes: the association
          // in column 0 and the concept in column 2.
          for (int r = 0; r < rows->rowCount(); ++r) {
            if (rows->index(r, 0).data().toString() == association &&
                rows->index(r, 2).data().toString() == conceptCode) {
              b.table()->setCurrentIndex(rows->index(r, 0));
            }
          }
          QTest::mouseClick(b.selectButton(), Qt::LeftButton);
        }));
        QTest::mouseClick(window.control(button), Qt::LeftButton);
        QCoreApplication::processEvents();
      }
      seen.push_back(onNextModal<QMessageBox>([&](QMessageBox& box) {
        messages << box.text();
        box.accept();
      }));
      QTest::mouseClick(window.control(control::OKBUTTON), Qt::LeftButton);
      // The window stays open after a run, so it has to be closed here for callProcedure() to
      // return.
      QTest::mouseClick(window.control(control::CANCELBUTTON), Qt::LeftButton);
    };
    QVERIFY(callProcedure(options));
    // Covers the five browsers and the message. A browser that never opened would leave its
    // association unset, and the files would differ with no hint why.
    for (const auto& modal : seen) QVERIFY(modal->seen);
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].startsWith("Genero Archivo Correctamente\n"), qPrintable(messages[0]));

    // The command takes each association as one argument, the two codes joined by a colon.
    const auto pair = [](const char* const codes[2]) {
      return QString("%1:%2").arg(codes[0], codes[1]);
    };
    QProcess command;
    // These must mirror the entries made above. The date is written in another form there,
    // 31.12.2026, and has to be the same day as Cutoff, or ages and service would differ.
    command.start(dorka, {"generate",
                          "--database",
                          QString::fromStdString(demo_->url()),
                          "--output",
                          QString::fromStdString(fromCommand),
                          "--cutoff",
                          suite::demo::Cutoff,
                          "--from",
                          QString::fromStdString(demo_->firstUnionRelation()),
                          "--to",
                          QString::fromStdString(demo_->lastUnionRelation()),
                          "--first",
                          "101",
                          "--level-table",
                          suite::demo::LevelTable,
                          "--level-var",
                          suite::demo::LevelVariable,
                          "--hay-var",
                          suite::demo::HayVariable,
                          "--workplace",
                          workplace,
                          "--replace",
                          "--headers",
                          "--leasing",
                          pair(suite::demo::Leasing),
                          "--field-payroll",
                          pair(suite::demo::FieldPayroll),
                          "--field-works",
                          pair(suite::demo::FieldWorks),
                          "--vehicle",
                          pair(suite::demo::Vehicle),
                          "--motorcycle",
                          pair(suite::demo::Motorcycle),
                          "--quiet"});
    QVERIFY(command.waitForFinished(120000));
    QVERIFY2(command.exitCode() == 0, command.readAllStandardError().constData());
    const QByteArray expected = fileBytes(fromCommand);
    // More than 5210 bytes, that is, over ten lines, so that two nearly empty files cannot pass as
    // equal.
    QVERIFY(expected.size() > 10 * kLineBytes);
    // Compares the raw bytes rather than linesOf(), so line ends and any bytes after the last full
    // line count too.
    QCOMPARE(fileBytes(fromDialog), expected);
  }

  void theScreenshotCommandRendersTheWindowWithoutAUser() {
    const QString dorka = QString::fromUtf8(DORKA_BINARY);
    QVERIFY2(QFile::exists(dorka), "build the dorka target first");
    const QString png = QString::fromStdString(demo_->file("dialog.png"));
    QProcess command;
    command.start(
        dorka, {"dialog", "--database", QString::fromStdString(demo_->url()), "--screenshot", png});
    QVERIFY(command.waitForFinished(60000));
    QVERIFY2(command.exitCode() == 0, command.readAllStandardError().constData());
    // An unreadable or missing picture loads as a null image of size 0 x 0, which fails the size
    // check below.
    const QImage picture(png);
    WindowFixture f(demo_->url());
    // Widget sizes are in logical units and the picture's in pixels: 800 x 600 at a ratio of 2 is
    // a picture of 1600 x 1200. The fixture's window is never shown; it only supplies the expected
    // size.
    QCOMPARE(picture.size(), f.window().size() * f.window().devicePixelRatio());
  }

  void theDialogCommandNamesWhatIsMissing_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("says");
    // Status 2 stands for a database that was not given, and 4, in the next row, for one that was
    // given but is not there.
    QTest::newRow("no database") << QStringList{"dialog"} << 2 << "DORKA_DATABASE";
    QTest::newRow("a database that is not there")
        << QStringList{"dialog", "--database", "sqlite:/no-such-folder/x.db"} << 4
        << "/no-such-folder/x.db";
  }
  void theDialogCommandNamesWhatIsMissing() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, says);
    const QString dorka = QString::fromUtf8(DORKA_BINARY);
    QVERIFY2(QFile::exists(dorka), "build the dorka target first");
    QProcess command;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A database set in the developer's own environment would otherwise satisfy the first row, and
    // the command would open a window instead of failing.
    environment.remove("DORKA_DATABASE");
    command.setProcessEnvironment(environment);
    command.start(dorka, arguments);
    QVERIFY(command.waitForFinished(60000));
    QCOMPARE(command.exitCode(), status);
    const QString errors = QString::fromUtf8(command.readAllStandardError());
    QVERIFY2(errors.contains(says), qPrintable(errors));
  }
};

// Makes the QApplication and runs the private slots. The class has Q_OBJECT inside a .cpp file, so
// its moc output must be included after it.
QTEST_MAIN(RunTest)
#include "run_test.moc"
