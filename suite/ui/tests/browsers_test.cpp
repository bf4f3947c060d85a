// The suite's browsers and calendar against a real database: what they offer, where they open,
// the filter, a choice and a cancel, and what each leaves in the buffers and the globals.
#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "suite/day_number.h"
#include "suite/globals.h"
#include "suite/tables.h"
#include "suite/ui/browser_rows.h"
#include "suite/ui/browsers.h"
#include "suite/ui/calendar.h"
#include "suite/ui/day_conversion.h"
#include "suite/ui/selection_browser.h"
#include "suite/ui/tests/lookup_database.h"
#include "suite/ui/tests/modal.h"

using namespace dorka;
using namespace dorka::suite;
using dorka::testing::LookupDatabase;
using dorka::testing::onNextModal;
using dorka::testing::TestEngine;

// Lets a QVariant hold a TestEngine, which the "engine" column and QFETCH rely on.
Q_DECLARE_METATYPE(TestEngine)

namespace {

// The cells of the row under the cursor, and the number of rows shown.
QStringList currentCells(SelectionBrowser& browser) {
  // Reads through the table's own model, the filtering proxy, so the row number is that of the
  // rows shown. With no current row, row() is -1 and the result is one empty string per column,
  // not an empty list.
  QStringList cells;
  const QModelIndex current = browser.table()->currentIndex();
  for (int c = 0; c < browser.table()->model()->columnCount(); ++c) {
    cells << browser.table()->model()->index(current.row(), c).data().toString();
  }
  return cells;
}
int rowsShown(SelectionBrowser& browser) {
  return browser.table()->model()->rowCount();
}

// The buffers are globals through which a test passes the opening key and gets the choice back.
// Left uncleared, one test's choice would be the next one's opening key.
void clearBuffers() {
  RSI.clear();
  TIM.clear();
  VEP.clear();
  ASO.clear();
  ASCP.clear();
}

}  // namespace

// Each test plays the user: it puts a key in a buffer, arms onNextModal with the clicks and keys
// to send, then calls the browser, which returns once the handler has closed the dialog. The
// handler must be armed before that call, or nobody would close it. Checking `seen->seen` first
// proves that the dialog did open; otherwise the values compared would be just those the test
// started with.
class BrowsersTest : public QObject {
  Q_OBJECT

 private:
  // The rows for tests that run once per engine; without a PostgreSQL server they run on SQLite
  // alone. It stands outside the slots because QTest would run a private slot as a test.
  void engines() {
    QTest::addColumn<TestEngine>("engine");
    QTest::newRow("sqlite") << TestEngine::SQLite;
    if (dorka::testing::postgresAvailable()) QTest::newRow("postgresql") << TestEngine::PostgreSQL;
  }

 private slots:
  // QTest calls this before every test and again before each of its data rows. Selecting is
  // allowed by default here, so a test of a browser for looking only has to change GLOBALREQUEST
  // itself.
  void init() {
    clearBuffers();
    GLOBALREQUEST = RequestSelect;
    GLOBALRESPONSE = 0;
  }

  void unionRelationsOpenAtTheCallersKeyAndHandOverTheChoice_data() { engines(); }
  void unionRelationsOpenAtTheCallersKeyAndHandOverTheChoice() {
    QFETCH(TestEngine, engine);
    LookupDatabase database(engine);
    auto session = database.open();
    RSI.CODIGO = "05";
    QStringList opened;
    int shown = 0;
    // The handler only copies out what it sees, and the checks wait until BRWRSI has returned. A
    // QCOMPARE that failed in here would leave the handler alone, before the click that closes the
    // browser.
    auto seen = onNextModal<SelectionBrowser>([&](SelectionBrowser& browser) {
      opened = currentCells(browser);
      shown = rowsShown(browser);
      QTest::mouseClick(browser.selectButton(), Qt::LeftButton);
    });
    BRWRSI(*session);
    QVERIFY(seen->seen);
    QCOMPARE(shown, 6);
    QCOMPARE(opened, (QStringList{"05", "Pacto Colectivo"}));
    QCOMPARE(GLOBALRESPONSE, ResponseCompleted);
    QCOMPARE(GLOBALREQUEST, RequestSelect);  // left as the caller set it
    QCOMPARE(RSI.CODIGO, std::string("05"));
    QCOMPARE(RSI.DESCRIPCION, std::string("Pacto Colectivo"));
  }

  // The browser opens at the first code not below the key, and goes back to the first row when
  // there is none: "03" lies between "02" and "05" and opens at "05", while "ZZ" is past the end
  // and opens at "01".
  void aMissingKeyOpensAtTheNextRowOrTheFirst_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("opensAt");
    QTest::newRow("between two codes") << "03"
                                       << "05";
    // If the blanks counted, "02  " would sort after "02" and the browser would open past the row
    // it names.
    QTest::newRow("trailing blanks do not count") << "02  "
                                                  << "02";
    QTest::newRow("after every code") << "ZZ"
                                      << "01";
    QTest::newRow("blank") << ""
                           << "01";
    // Codes compare as text. "01", "02" and "05" all sort below "1", and "10" is the first that
    // does not; compared as numbers, "1" would have found "01".
    QTest::newRow("10 sorts before 9") << "1"
                                       << "10";
  }
  void aMissingKeyOpensAtTheNextRowOrTheFirst() {
    QFETCH(QString, key);
    QFETCH(QString, opensAt);
    LookupDatabase database;
    auto session = database.open();
    RSI.CODIGO = key.toStdString();
    QString opened;
    auto seen = onNextModal<SelectionBrowser>([&](SelectionBrowser& browser) {
      opened = currentCells(browser).value(0);
      QTest::mouseClick(browser.cancelButton(), Qt::LeftButton);
    });
    BRWRSI(*session);
    QVERIFY(seen->seen);
    QCOMPARE(opened, opensAt);
  }

  void theFilterNarrowsTheRowsAndTheChoiceIsAmongThem() {
    LookupDatabase database;
    auto session = database.open();
    // Opens on a row that "sindicato" hides, so the cursor cannot stay where it was. It falls to
    // "01", the first of the two rows left, and Down then takes it to "02", which is the code that
    // must be handed over.
    RSI.CODIGO = "10";
    int shownAfterFilter = -1;
    QStringList current;
    auto seen = onNextModal<SelectionBrowser>([&](SelectionBrowser& browser) {
      // Sent key by key, so the filter runs again after each letter, as it does for a user.
      QTest::keyClicks(browser.filterBox(), "sindicato");
      shownAfterFilter = rowsShown(browser);
      current = currentCells(browser);  // "10" is filtered out: the first row shown
      QTest::keyClick(browser.table(), Qt::Key_Down);
      QTest::mouseClick(browser.selectButton(), Qt::LeftButton);
    });
    BRWRSI(*session);
    QVERIFY(seen->seen);
    QCOMPARE(shownAfterFilter, 2);
    QCOMPARE(current.value(0), QString("01"));
    QCOMPARE(GLOBALRESPONSE, ResponseCompleted);
    QCOMPARE(RSI.CODIGO, std::string("02"));
  }

  // The filter ignores accents and case, both ways; a filter that leaves no row says so.
  void theFilterIgnoresAccentsAndCaseAndSaysWhenNothingIsLeft() {
    // Needs no database: the browser is built straight from these rows and never shown. They hold
    // the same word with and without accents, in capitals and in small letters.
    const std::vector<QStringList> rows = {{"01", QString::fromUtf8("Compañía Nacional")},
                                           {"02", "Sindicato de Base"},
                                           {"03", QString::fromUtf8("COMPANIA del Sur")}};
    SelectionBrowser browser("Relaciones Sindicales", {"Codigo", "Descripcion"}, rows, 0, true);
    const struct {
      const char* typed;
      int shown;
    } cases[] = {
        {"compania", 2}, {"COMPAÑÍA", 2}, {"compañia nacional", 1}, {"SINDICATO", 1}, {"nada", 0}};
    // setText replaces the whole filter, so every case starts again from the three rows.
    // "compania" and "COMPAÑÍA" both fold to "compania" and find rows 01 and 03; "compañia
    // nacional" finds only 01.
    for (const auto& c : cases) {
      browser.filterBox()->setText(QString::fromUtf8(c.typed));
      QCOMPARE(rowsShown(browser), c.shown);
      if (c.shown == 0) {
        // The message repeats the text as it was typed, not in its folded form.
        QCOMPARE(browser.statusText(), QString::fromUtf8("Ningun registro contiene '%1': corrija o "
                                                         "borre el filtro")
                                           .arg(QString::fromUtf8(c.typed)));
      } else {
        QVERIFY(browser.statusText().isEmpty());
      }
    }
    // With no rows at all the message speaks of the table, not of the filter.
    SelectionBrowser empty("Relaciones Sindicales", {"Codigo", "Descripcion"}, {}, -1, true);
    QCOMPARE(empty.statusText(), QString("La tabla no tiene registros"));
  }

  // Why the browser opened is said above its rows, by that browser only.
  void theNoteOfTheNextBrowserIsShownOnce() {
    LookupDatabase database;
    auto session = database.open();
    QStringList notes;
    // The note is set before the first opening only, so the second browser must come up without
    // one.
    for (int i = 0; i < 2; ++i) {
      auto seen = onNextModal<SelectionBrowser>([&](SelectionBrowser& browser) {
        auto* note = browser.findChild<QLabel*>("note");
        // isVisibleTo() tells whether the label itself is hidden within the browser. A hidden
        // label counts as no note, whatever text it may hold.
        notes << (note && note->isVisibleTo(&browser) ? note->text() : QString());
        QTest::mouseClick(browser.cancelButton(), Qt::LeftButton);
      });
      if (i == 0) setNextBrowserNote("El codigo 'ZZ' no existe en la tabla");
      BRWRSI(*session);
      QVERIFY(seen->seen);
    }
    QCOMPARE(notes, (QStringList{"El codigo 'ZZ' no existe en la tabla", QString()}));
  }

  void aFilterThatShowsNothingLeavesNothingToSelect() {
    LookupDatabase database;
    auto session = database.open();
    bool selectEnabled = true;
    auto seen = onNextModal<SelectionBrowser>([&](SelectionBrowser& browser) {
      // No row contains this text, so the filter clears the cursor and Select is disabled. Qt
      // ignores a click on a disabled button, so the browser is still open for the click on
      // Cancel; had the first click chosen a row, the response would be ResponseCompleted.
      QTest::keyClicks(browser.filterBox(), "no existe");
      selectEnabled = browser.selectButton()->isEnabled();
      QTest::mouseClick(browser.selectButton(), Qt::LeftButton);  // does nothing
      QTest::mouseClick(browser.cancelButton(), Qt::LeftButton);
    });
    BRWVEP(*session);
    QVERIFY(seen->seen);
    QVERIFY(!selectEnabled);
    QCOMPARE(GLOBALRESPONSE, ResponseCancelled);
  }

  void cancelLeavesTheBuffersAsTheyWere_data() { engines(); }
  void cancelLeavesTheBuffersAsTheyWere() {
    QFETCH(TestEngine, engine);
    LookupDatabase database(engine);
    auto session = database.open();
    VEP.CODIGO = "NIVEL";
    // Differs from the description the table holds for this code, "Nivel salarial", so a buffer
    // filled again from the table would be noticed.
    VEP.DESCRIPCION = "antes";
    auto seen = onNextModal<SelectionBrowser>([&](SelectionBrowser& browser) {
      // Moves the cursor off the opening row first, to show that moving alone writes nothing to
      // the buffers. Escape then rejects the dialog, as Cancel does.
      QTest::keyClick(browser.table(), Qt::Key_Up);
      QTest::keyClick(&browser, Qt::Key_Escape);
    });
    BRWVEP(*session);
    QVERIFY(seen->seen);
    QCOMPARE(GLOBALRESPONSE, ResponseCancelled);
    QCOMPARE(VEP.CODIGO, std::string("NIVEL"));
    QCOMPARE(VEP.DESCRIPCION, std::string("antes"));
  }

  void enterOnARowChoosesIt() {
    LookupDatabase database;
    auto session = database.open();
    VEP.CODIGO = "HAY";
    auto seen = onNextModal<SelectionBrowser>([&](SelectionBrowser& browser) {
      // From "HAY" the next row is "NIVEL". Return makes the table emit activated, which leads to
      // choose() without the Select button.
      QTest::keyClick(browser.table(), Qt::Key_Down);
      QTest::keyClick(browser.table(), Qt::Key_Return);
    });
    BRWVEP(*session);
    QVERIFY(seen->seen);
    QCOMPARE(GLOBALRESPONSE, ResponseCompleted);
    QCOMPARE(VEP.CODIGO, std::string("NIVEL"));
    QCOMPARE(VEP.DESCRIPCION, std::string("Nivel salarial"));
  }

  // Tab goes filter, table, Select, Cancel and round again; what is typed in the filter and
  // Enter choose the row it leaves under the cursor.
  void theKeyboardReachesTheFilterTheTableAndTheButtons() {
    LookupDatabase database;
    auto session = database.open();
    QStringList visited;
    auto seen = onNextModal<SelectionBrowser>([&](SelectionBrowser& browser) {
      // Keys go where the focus is, once the browser is the active window.
      if (!QTest::qWaitForWindowActive(&browser)) {
        // Put in the list so that the comparison at the end fails with the reason in view.
        // Rejecting lets BRWVEP return.
        visited << "(not active)";
        browser.reject();
        return;
      }
      QWidget* focused = QApplication::focusWidget();
      const auto press = [&](Qt::Key key) {
        QTest::keyClick(focused, key);
        // The application may have no focus widget after a key; the browser then stands in, so the
        // next key still has a target and the list shows where the focus was lost.
        focused = QApplication::focusWidget() ? QApplication::focusWidget() : &browser;
        visited << focused->objectName();
      };
      visited << focused->objectName();
      // The browser opens on "rows". Four Tabs visit select, cancel, filter and rows again; two
      // Backtabs go back to filter and cancel; the last Tab lands on filter. With the starting
      // point that makes the eight names compared below.
      for (int i = 0; i < 4; ++i) press(Qt::Key_Tab);
      for (int i = 0; i < 2; ++i) press(Qt::Key_Backtab);
      press(Qt::Key_Tab);
      // The focus is on the filter by now, so the letters narrow the rows and Return presses
      // Select, the dialog's default button.
      QTest::keyClicks(focused, "HAY");
      QTest::keyClick(focused, Qt::Key_Return);
    });
    BRWVEP(*session);
    QVERIFY(seen->seen);
    QCOMPARE(visited, (QStringList{"rows", "select", "cancel", "filter", "rows", "filter", "cancel",
                                   "filter"}));
    QCOMPARE(GLOBALRESPONSE, ResponseCompleted);
    QCOMPARE(VEP.CODIGO, std::string("HAY"));
  }

  void associationsListConceptsWithTheirAssociationAndFillBothBuffers_data() { engines(); }
  void associationsListConceptsWithTheirAssociationAndFillBothBuffers() {
    QFETCH(TestEngine, engine);
    LookupDatabase database(engine);
    auto session = database.open();
    // Only the association is given, with no concept, and the browser opens at that association's
    // row for concept "0010".
    ASO.CODIGO = "PCAM";
    QStringList opened;
    int shown = 0;
    auto seen = onNextModal<SelectionBrowser>([&](SelectionBrowser& browser) {
      opened = currentCells(browser);
      shown = rowsShown(browser);
      // None of the four cells of the opening row contains "obra", so the cursor moves to concept
      // "0020", "Prima Obra". The choice then differs from the opening row in its concept but not
      // in its association, which shows that ASCP is filled from the row chosen.
      QTest::keyClicks(browser.filterBox(), "obra");
      QTest::mouseClick(browser.selectButton(), Qt::LeftButton);
    });
    BRWASO(*session);
    QVERIFY(seen->seen);
    QCOMPARE(shown, 5);  // the concept without an association is not offered
    QCOMPARE(opened, (QStringList{"PCAM", "Prima de Campo", "0010", "Prima Nomina"}));
    QCOMPARE(GLOBALRESPONSE, ResponseCompleted);
    QCOMPARE(ASO.CODIGO, std::string("PCAM"));
    QCOMPARE(ASO.DESCRIPCION, std::string("Prima de Campo"));
    QCOMPARE(ASCP.ASOCIACION, std::string("PCAM"));
    QCOMPARE(ASCP.CONCEPTO, std::string("0020"));
    QCOMPARE(ASCP.DESCRIPCION, std::string("Prima Obra"));
  }

  void associationsReopenAtTheConceptChosenBefore() {
    LookupDatabase database;
    auto session = database.open();
    // Together these three fields are what an earlier choice leaves behind: the association in
    // both buffers and the concept in ASCP.
    ASO.CODIGO = "SVEH";
    ASCP.ASOCIACION = "SVEH";
    ASCP.CONCEPTO = "0040";
    QStringList opened;
    auto seen = onNextModal<SelectionBrowser>([&](SelectionBrowser& browser) {
      opened = currentCells(browser);
      QTest::mouseClick(browser.cancelButton(), Qt::LeftButton);
    });
    BRWASO(*session);
    QVERIFY(seen->seen);
    // Column 2 is the concept's code; columns 0 and 1 are the association's code and description.
    QCOMPARE(opened.value(2), QString("0040"));
    QCOMPARE(ASCP.CONCEPTO, std::string("0040"));
  }

  void bandsHandOverTheWholeRow_data() { engines(); }
  void bandsHandOverTheWholeRow() {
    QFETCH(TestEngine, engine);
    LookupDatabase database(engine);
    auto session = database.open();
    // A band is found by table and level together, so both are set.
    TIM.TABLA = "01";
    TIM.NIVEL = 2;
    QStringList opened;
    auto seen = onNextModal<SelectionBrowser>([&](SelectionBrowser& browser) {
      opened = currentCells(browser);
      // From table "01", level 2, Down goes to table "02", level 1. Both parts of the key change,
      // so a field left over from the opening row would show.
      QTest::keyClick(browser.table(), Qt::Key_Down);
      QTest::mouseClick(browser.selectButton(), Qt::LeftButton);
    });
    BRWIMP(*session);
    QVERIFY(seen->seen);
    QCOMPARE(opened, (QStringList{"01", "2", "Nivel Dos"}));
    QCOMPARE(GLOBALRESPONSE, ResponseCompleted);
    QCOMPARE(TIM.TABLA, std::string("02"));
    QCOMPARE(TIM.NIVEL, 1.0);
    QCOMPARE(TIM.DESCRIPCION, std::string("Directivos"));
    // The row shows only table, level and description. The two limits are not among its cells, so
    // the choice has to bring more than what is on display.
    QCOMPARE(TIM.MINIMO, 5000000.0);
    QCOMPARE(TIM.MAXIMO, 9000000.0);
  }

  void withoutTheSelectRequestNothingCanBeChosen() {
    LookupDatabase database;
    auto session = database.open();
    // Undoes the RequestSelect that init() set, so the browser opens for looking only.
    GLOBALREQUEST = 0;
    bool selectVisible = true;
    auto seen = onNextModal<SelectionBrowser>([&](SelectionBrowser& browser) {
      selectVisible = browser.selectButton()->isVisible();
      // The table still emits activated here, but a browser that is not selectable ignores it and
      // stays open.
      QTest::keyClick(browser.table(), Qt::Key_Return);
      // Had Return closed the browser, there would be nothing left to click, and the check of the
      // response would tell.
      if (browser.isVisible()) QTest::mouseClick(browser.cancelButton(), Qt::LeftButton);
    });
    RSI.CODIGO = "01";
    BRWRSI(*session);
    QVERIFY(seen->seen);
    QVERIFY(!selectVisible);
    QCOMPARE(GLOBALRESPONSE, ResponseCancelled);
  }

  void aDatabaseThatFailsIsShownAndIsNoChoice() {
    LookupDatabase database;
    auto session = database.open();
    // Drops the table over a second connection, once the session is open, so that it is the
    // browser's own read that fails. The `suite::` is needed: inside a QObject class, a bare
    // connect would find QObject::connect.
    suite::connect(database.url(), OpenMode::ReadWrite)->run("DROP TABLE RSI");
    QString caption;
    // Waits for a message box, not a browser: the failure is to be shown to the user and then
    // count as a cancel.
    auto box = onNextModal<QMessageBox>([&](QMessageBox& message) {
      caption = message.windowTitle();
      message.accept();
    });
    BRWRSI(*session);
    QVERIFY(box->seen);
    QCOMPARE(caption, QString("Revise"));
    QCOMPARE(GLOBALRESPONSE, ResponseCancelled);
  }

  void theCalendarOpensAtTheDateGivenAndReturnsTheDayChosen() {
    const std::int32_t given = dayNumberFromDate(QDate(2026, 12, 31));
    QDate opened;
    auto seen = onNextModal<CalendarDialog>([&](CalendarDialog& calendar) {
      opened = calendar.calendar()->selectedDate();
      // Fifteen days after 31 December 2026, across the end of the year, so the result must be the
      // given day number plus 15.
      calendar.calendar()->setSelectedDate(QDate(2027, 1, 15));
      QTest::mouseClick(calendar.acceptButton(), Qt::LeftButton);
    });
    const std::int32_t chosen = O_CALENDAR(given);
    QVERIFY(seen->seen);
    QCOMPARE(opened, QDate(2026, 12, 31));
    QCOMPARE(chosen, given + 15);
  }

  // Whatever the process's locale, the calendar speaks Spanish without accents.
  void theCalendarNamesMonthsAndDaysInSpanish() {
    // A default-constructed QLocale is the current default, kept here to be put back.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QString month;
    QStringList months;
    auto seen = onNextModal<CalendarDialog>([&](CalendarDialog& calendar) {
      // This is the name Qt gives the month button inside QCalendarWidget. If it were not found,
      // `month` would stay empty and the comparison below would fail.
      auto* button = calendar.findChild<QToolButton*>("qt_calendar_monthbutton");
      if (button) {
        month = button->text();
        if (button->menu()) {
          for (QAction* action : button->menu()->actions()) months << action->text();
        }
      }
      calendar.reject();
    });
    O_CALENDAR(dayNumberFromDate(QDate(2026, 12, 31)));
    // Put back before the first check: a check that fails returns from the test at once, and the
    // tests after it would run with the English locale.
    QLocale::setDefault(before);
    QVERIFY(seen->seen);
    QCOMPARE(month, QString("diciembre"));
    // Checked before the entries are read, so that a menu that was not found ends the test here
    // and not in front() on an empty list.
    QCOMPARE(months.size(), 12);
    QCOMPARE(months.front(), QString("enero"));
    QCOMPARE(months[8], QString("septiembre"));
    QStringList days;
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day) {
      days << calendarDayName(static_cast<Qt::DayOfWeek>(day));
    }
    QCOMPARE(days, (QStringList{"lun", "mar", "mie", "jue", "vie", "sab", "dom"}));
  }

  void theCalendarClosedWithoutAChoiceReturnsWhatItWasGiven_data() {
    QTest::addColumn<int>("given");
    QTest::addColumn<QDate>("opensAt");
    QTest::newRow("a date") << int(dayNumberFromDate(QDate(2024, 2, 29))) << QDate(2024, 2, 29);
    // For 0 the calendar opens at today, yet closing it must return 0 and not today's number.
    QTest::newRow("no date opens at today") << 0 << QDate::currentDate();
  }
  void theCalendarClosedWithoutAChoiceReturnsWhatItWasGiven() {
    QFETCH(int, given);
    QFETCH(QDate, opensAt);
    QDate opened;
    auto seen = onNextModal<CalendarDialog>([&](CalendarDialog& calendar) {
      opened = calendar.calendar()->selectedDate();
      // Moves the selection away before Cancel, so that returning the calendar's date instead of
      // the number given would show.
      calendar.calendar()->setSelectedDate(QDate(2001, 1, 1));
      QTest::mouseClick(calendar.cancelButton(), Qt::LeftButton);
    });
    QCOMPARE(O_CALENDAR(given), given);
    QVERIFY(seen->seen);
    QCOMPARE(opened, opensAt);
  }

  void dayNumbersAndDatesAgree_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("dayNumber");
    // Day numbers start at 1 on 1 January of year 1. That year has 365 days, so the next one
    // starts at 1 + 365 = 366.
    QTest::newRow("first day") << QDate(1, 1, 1) << 1;
    QTest::newRow("a year later") << QDate(2, 1, 1) << 366;
    // The expected number comes from dayNumberFromCivil itself, so this row proves that 29
    // February passes through QDate unchanged, not what its number is.
    QTest::newRow("leap day") << QDate(2024, 2, 29) << int(dayNumberFromCivil(2024, 2, 29));
  }
  void dayNumbersAndDatesAgree() {
    QFETCH(QDate, date);
    QFETCH(int, dayNumber);
    QCOMPARE(dayNumberFromDate(date), dayNumber);
    QCOMPARE(dateFromDayNumber(dayNumber), date);
  }
};

// Supplies main() with the application object that the dialogs need. As the Q_OBJECT class is
// defined in this source file, its moc output is included after it.
QTEST_MAIN(BrowsersTest)
#include "browsers_test.moc"
