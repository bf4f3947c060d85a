// One call of the procedure: the globals at entry and exit, the exit response after the
// look-ups, the tables opened for the window's time, what a second call remembers, the right
// click that led here, and a call without a database.
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <thread>

#include "dialog/controls.h"
#include "dialog/parameter_window.h"
#include "dialog/procedure.h"
#include "dialog/tests/window_fixture.h"
#include "generate/txn.h"
#include "suite/ui/tests/lookup_database.h"

using namespace dorka;
using namespace dorka::dialog;
using namespace dorka::testing;
using suite::GLOBALREQUEST;
using suite::GLOBALRESPONSE;

namespace {

// The click lands on the middle of the control. Pending events are then run, so whatever the click
// posted has taken effect before the next step of a script.
void click(ParameterWindow& window, int number) {
  QTest::mouseClick(window.control(number), Qt::LeftButton);
  QCoreApplication::processEvents();
}

// Counts the events of some types that reach a widget.
class EventCounter : public QObject {
 public:
  // The counter is only a filter on the widget and does not own it. Qt drops the filter when the
  // counter is destroyed, so it may live on the stack of a script.
  EventCounter(QWidget* widget, std::initializer_list<QEvent::Type> types) : types_(types) {
    widget->installEventFilter(this);
  }
  int count = 0;

 protected:
  // Returning false lets the event go on to the widget, so counting changes nothing. Filters on
  // the application run before those on a widget, so an event swallowed there is not counted.
  bool eventFilter(QObject*, QEvent* event) override {
    if (types_.contains(event->type())) ++count;
    return false;
  }

 private:
  QList<QEvent::Type> types_;
};

}  // namespace

// Each script runs inside callProcedure, through the `opened` callback, and must close the window
// itself. Values are carried out by reference and compared after the call, because a failed
// QVERIFY inside the lambda would leave only the lambda, not the test.
class ProcedureTest : public QObject {
  Q_OBJECT

  std::unique_ptr<LookupDatabase> database_;
  ScriptedComponents scripted_;

  CallOptions options(std::function<void(ParameterWindow&)> script) {
    CallOptions o;
    o.components = scripted_.components();
    o.databaseUrl = database_->url();
    o.opened = std::move(script);
    return o;
  }

 private slots:
  void initTestCase() { database_ = std::make_unique<LookupDatabase>(); }
  // QtTest runs this before each test function and before each row of a data-driven one, so
  // neither globals nor scripted answers pass from one row to the next.
  void init() {
    resetSuiteState();
    scripted_ = ScriptedComponents();
  }

  void cancelWithoutALookUpHandsBack2AndTheGlobalsStartAt0() {
    GLOBALREQUEST = 9;
    GLOBALRESPONSE = 9;
    // Starting at -1 makes the checks for 0 fail if the script never runs. The 9s above do the
    // same for a call that leaves the globals alone.
    int requestInside = -1, responseInside = -1;
    bool tablesOpen = false;
    QVERIFY(callProcedure(options([&](ParameterWindow& window) {
      requestInside = GLOBALREQUEST;
      responseInside = GLOBALRESPONSE;
      auto& relate = window.suite().RELATE();
      tablesOpen = relate.ARE.isOpen() && relate.ASCP.isOpen() && relate.EMP.isOpen() &&
                   relate.VSY.isOpen() && relate.TIM.isOpen();
      click(window, control::CANCELBUTTON);
    })));
    QCOMPARE(requestInside, 0);
    QCOMPARE(responseInside, 0);
    QVERIFY(tablesOpen);
    QCOMPARE(GLOBALRESPONSE, suite::ResponseCancelled);
  }

  // The latest entry look-up decides: chosen gives 1, given up or answered 0 gives 2. In
  // "entry-chosen,button-cancelled" the button changes nothing, so the 1 stays. A button alone
  // leaves the 2 of a cancelled window.
  void theExitResponseFollowsTheEntryLookUpsOnly_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("response");
    QTest::newRow("entry, browser chosen") << "entry-chosen" << 1;
    QTest::newRow("entry, browser given up") << "entry-cancelled" << 2;
    QTest::newRow("entry, browser answered 0") << "entry-zero" << 2;
    QTest::newRow("button, browser chosen") << "button-chosen" << 2;
    QTest::newRow("entry chosen, then a button given up") << "entry-chosen,button-cancelled" << 1;
    QTest::newRow("entry chosen, then an entry found") << "entry-chosen,entry-found" << 1;
    QTest::newRow("entry chosen, then given up") << "entry-chosen,entry-cancelled" << 2;
  }
  void theExitResponseFollowsTheEntryLookUpsOnly() {
    QFETCH(QString, script);
    QFETCH(int, response);
    QVERIFY(callProcedure(options([&](ParameterWindow& window) {
      for (const QString& step : script.split(',')) {
        if (step == "entry-chosen") {
          // The answer is set before the typing, since the browser opens while the typed value is
          // being checked. "HAY" in the step "entry-found" needs no answer because it is found
          // without a browser.
          scripted_.answer(chooseVariable("NIVEL"));
          typeAndTab(window, control::CDGVEP, "NADA");
        } else if (step == "entry-cancelled") {
          scripted_.answer(giveUp());
          typeAndTab(window, control::CDGGAI, "NADA");
        } else if (step == "entry-zero") {
          scripted_.answer(giveUp(0));
          typeAndTab(window, control::CDGGAI, "NADA");
        } else if (step == "entry-found") {
          typeAndTab(window, control::CDGGAI, "HAY");
        } else if (step == "button-chosen") {
          scripted_.answer(chooseVariable("HAY"));
          click(window, control::CALLCDGGAI);
        } else if (step == "button-cancelled") {
          scripted_.answer(giveUp());
          click(window, control::CALLCDGGAI);
        }
      }
      window.control(control::DSCLUGTRB)->setFocus();  // off a cycled entry, so Cancelar works
      QCoreApplication::processEvents();
      click(window, control::CANCELBUTTON);
    })));
    QCOMPARE(int(GLOBALRESPONSE), response);
  }

  void aSecondCallRemembersOnlyThePathAndTheRecord() {
    QVERIFY(callProcedure(options([&](ParameterWindow& window) {
      typeAndTab(window, control::RELSININI, "05");
      typeAndTab(window, control::DSCLUGTRB, "Bogota");
      typeAndTab(window, control::GLO_INPUT, "/tmp/curva-recordada.txt");
      typeAndTab(window, control::NROCNS, "77");
      click(window, control::CANCELBUTTON);
    })));
    // The record is stored between the two calls, so the name seen in the second window can only
    // come from the thread's record. It is cleared at the end because it outlives the call.
    threadTxn().NMBEMP.store("ULTIMO EMPLEADO");
    QStringList shown;
    int sequence = 0;
    QVERIFY(callProcedure(options([&](ParameterWindow& window) {
      for (int number :
           {control::RELSININI, control::RELSINFNL, control::DSCLUGTRB, control::GLO_INPUT}) {
        shown << qobject_cast<QLineEdit*>(window.control(number))->text();
      }
      // This control is a label, unlike the four line edits above. Casting it to QLineEdit would
      // give null and crash.
      shown << qobject_cast<QLabel*>(window.control(control::NMBEMP))->text();
      // The 77 typed in the first call must be gone: the second window starts again at 1.
      sequence = window.state().loc.NROCNS;
      click(window, control::CANCELBUTTON);
    })));
    QCOMPARE(shown, (QStringList{"", "", "", "/tmp/curva-recordada.txt", "ULTIMO EMPLEADO"}));
    QCOMPARE(sequence, 1);
    threadTxn().clear();
  }

  void whatIsLeftOfTheRightClickThatLedHereDoesNotReachTheWindow() {
    QWidget menu;  // the suite's menu, where the right click started
    menu.resize(100, 100);
    menu.show();
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    // The button is pressed and not released here, so the call begins in the middle of a right
    // click.
    QTest::mousePress(&menu, Qt::RightButton, {}, QPoint(10, 10));
    int reachedBeforeNewClick = -1, reachedAfter = -1;
    QVERIFY(callProcedure(options([&](ParameterWindow& window) {
      QWidget* entry = window.control(control::CDGVEP);
      EventCounter counter(entry, {QEvent::MouseButtonRelease, QEvent::ContextMenu});
      QTest::mouseRelease(entry, Qt::RightButton, {}, QPoint(5, 5));
      // The context menu event is built and sent by hand, to follow the release as it would on a
      // desktop.
      QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5),
                                  entry->mapToGlobal(QPoint(5, 5)));
      QApplication::sendEvent(entry, &menuEvent);
      reachedBeforeNewClick = counter.count;
      // A fresh press ends the wait for the old click's leftovers. Presses are not among the
      // counted types, so the total of 2 does not include it.
      QTest::mousePress(entry, Qt::LeftButton, {}, QPoint(5, 5));
      QTest::mouseRelease(entry, Qt::LeftButton, {}, QPoint(5, 5));
      QContextMenuEvent laterMenu(QContextMenuEvent::Mouse, QPoint(5, 5),
                                  entry->mapToGlobal(QPoint(5, 5)));
      QApplication::sendEvent(entry, &laterMenu);
      reachedAfter = counter.count;
      click(window, control::CANCELBUTTON);
    })));
    QCOMPARE(reachedBeforeNewClick, 0);
    QCOMPARE(reachedAfter, 2);  // the new click's release and its context menu
  }

  void aThreadThatDoesNotOwnTheWindowsGetsNoWindow() {
    // Both flags start at the value that would fail the test or be changed by a wrong call. They
    // are read only after join, so the two threads never touch them at once.
    bool opened = false, returned = true;
    GLOBALRESPONSE = 0;
    std::thread other([&] {
      returned = callProcedure(options([&](ParameterWindow& window) {
        opened = true;
        window.reject();
      }));
    });
    other.join();
    QVERIFY(!returned);
    QVERIFY(!opened);
    QCOMPARE(GLOBALRESPONSE, suite::ResponseCancelled);
  }

  void withoutADatabaseTheFailureIsReportedAndNothingOpens() {
    CallOptions o;
    o.components = scripted_.components();
    o.databaseUrl = "sqlite:/no-such-folder/nomina.db";
    bool opened = false;
    QString failure;
    o.opened = [&](ParameterWindow& window) {
      opened = true;
      window.reject();
    };
    // The text is kept for both calls below. The first message lacks the variable's name unless it
    // is reported, so a stale text would not normally satisfy the second check.
    o.reportFailure = [&](const std::string& text) { failure = QString::fromStdString(text); };
    QVERIFY(!callProcedure(o));
    QVERIFY(!opened);
    QVERIFY2(failure.contains("/no-such-folder/nomina.db"), qPrintable(failure));
    QCOMPARE(GLOBALRESPONSE, suite::ResponseCancelled);

    // With no address in the options and the environment variable unset, the call has no database
    // to try, and the report must name the variable.
    o.databaseUrl.clear();
    qunsetenv("DORKA_DATABASE");
    QVERIFY(!callProcedure(o));
    QVERIFY2(failure.contains("DORKA_DATABASE"), qPrintable(failure));
  }
};

QTEST_MAIN(ProcedureTest)
#include "procedure_test.moc"
