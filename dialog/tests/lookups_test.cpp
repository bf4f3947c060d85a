// The event rules of the window with scripted browsers and calendar: the look-ups of the code
// entries, the "..." buttons, the range rule, the calendar rule, the exit response, rejected
// input, the cuts of the text pictures, and what a cycled look-up swallows.
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

#include "dialog/controls.h"
#include "dialog/tests/window_fixture.h"
#include "generate/picture.h"
#include "suite/day_number.h"
#include "suite/ui/tests/modal.h"

using namespace dorka;
using namespace dorka::dialog;
using namespace dorka::testing;
using suite::GLOBALRESPONSE;

// Lets a TestEngine travel through QTest::addColumn and QFETCH. The macro has to stand outside
// every namespace.
Q_DECLARE_METATYPE(dorka::testing::TestEngine)

namespace {
// A FixedText comes back padded with blanks to its width, so tests compare it without them. A text
// of blanks alone becomes empty.
std::string trimmed(const FixedText& text) {
  std::string value = text.text();
  while (!value.empty() && value.back() == ' ') value.pop_back();
  return value;
}
// The server process of the window's session.
std::string backend(WindowFixture& f) {
  // Asks through the window's own session, so the number identifies the connection that the
  // look-ups use. It works on PostgreSQL only, and the text is copied out before the statement
  // goes away.
  auto statement = f.session().engine().prepare("SELECT pg_backend_pid()");
  statement->execute();
  return statement->next() ? std::string(statement->text(0)) : std::string();
}

// The server ends the window's session, as a restart would, and the session is gone from the
// server before this returns; the pid it had.
std::string endSession(WindowFixture& f) {
  // Ends the process through a second connection, since a session that was ended cannot report its
  // own end. The callers check postgresAvailable() first, because the address comes from the
  // environment.
  const std::string pid = backend(f);
  if (pid.empty()) return pid;
  auto admin = suite::connect(std::getenv("DORKA_TEST_PG"), suite::OpenMode::ReadWrite);
  admin->run("SELECT pg_terminate_backend(" + pid + ")");
  auto gone = admin->prepare("SELECT count(*) FROM pg_stat_activity WHERE pid = " + pid);
  // The server only signals the process, which may live on for a moment, so the list of sessions
  // is asked until the pid is gone. A thousand tries 10 ms apart give it about ten seconds; after
  // that the empty result fails the caller's check.
  for (int i = 0; i < 1000; ++i) {
    gone->execute();
    if (gone->next() && gone->text(0) == "0") return pid;
    QTest::qWait(10);
  }
  return {};
}

}  // namespace

// Each test scripts what the browsers or the calendar will answer, types or clicks in a window of
// its own, and reads back four things: what the entries show, what the variables hold, which
// browsers were called and the exit response. A scripted answer has to be queued before the input
// that opens its browser. Variables set before open() are shown by it, while those set later stay
// unseen until a redisplay.
class LookupsTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs before each test and each data row. The tests write suite globals such as GLO::INPUT and
  // TIM.NIVEL, which would otherwise carry over into the next window.
  void init() { resetSuiteState(); }

  // --- Range rule through the initial entry ------------------------------------------------

  void theInitialEntryAppliesTheRangeRuleAsText_data() {
    QTest::addColumn<QString>("initialBefore");
    QTest::addColumn<QString>("finalBefore");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("finalAfter");
    // The final code takes the initial one when it sorts below it: "01" comes before "05" and
    // becomes "05".
    QTest::newRow("final below: raised") << ""
                                         << "01"
                                         << "05"
                                         << "05";
    QTest::newRow("final equal: stays") << ""
                                        << "05"
                                        << "05"
                                        << "05";
    QTest::newRow("final above: stays") << ""
                                        << "10"
                                        << "05"
                                        << "10";
    // The first characters decide: '1' sorts before '9', so "10" counts as lower than "9" and is
    // replaced.
    QTest::newRow("9 and 10 as text: 10 sorts before 9") << ""
                                                         << "10"
                                                         << "9"
                                                         << "9";
    // The same order the other way round: "9" sorts after "10", so a final code that is smaller as
    // a number stays.
    QTest::newRow("10 after 9: stays") << ""
                                       << "9"
                                       << "10"
                                       << "9";
    QTest::newRow("blank final takes the initial") << ""
                                                   << ""
                                                   << "02"
                                                   << "02";
    // The initial entry starts with "01", so leaving it blank is a real change and not an entry
    // left alone.
    QTest::newRow("blank initial, blank final") << "01"
                                                << ""
                                                << ""
                                                << "";
    // A blank sorts before every digit, so no final code lies below it.
    QTest::newRow("blank initial keeps a set final") << "01"
                                                     << "05"
                                                     << ""
                                                     << "05";
  }
  void theInitialEntryAppliesTheRangeRuleAsText() {
    QFETCH(QString, initialBefore);
    QFETCH(QString, finalBefore);
    QFETCH(QString, typed);
    QFETCH(QString, finalAfter);
    WindowFixture f;
    f.state().loc.RELSININI.store(initialBefore.toStdString());
    f.state().loc.RELSINFNL.store(finalBefore.toStdString());
    QVERIFY(f.open());
    f.typeAndTab(control::RELSININI, typed);
    QVERIFY(f.scripted().calls().empty());  // every code typed exists, a blank is not looked up
    QCOMPARE(f.shown(control::RELSININI), typed);
    QCOMPARE(f.shown(control::RELSINFNL), finalAfter);
    QCOMPARE(QString::fromStdString(trimmed(f.state().loc.RELSINFNL)), finalAfter);
    // A code found in the table, or a blank, ends with response 2; a choice made in the browser
    // ends with 1.
    QCOMPARE(f.state().exitResponse, 2);
  }

  void theFinalEntryNeverAppliesTheRangeRule() {
    WindowFixture f;
    f.state().loc.RELSININI.store("05");
    // The two codes end up in reverse order, "05" to "01", and the window lets them stand.
    QVERIFY(f.open());
    f.typeAndTab(control::RELSINFNL, "01");
    QCOMPARE(f.shown(control::RELSINFNL), QString("01"));
    QCOMPARE(f.shown(control::RELSININI), QString("05"));
  }

  // --- A code the table does not hold ------------------------------------------------------

  void aMissingCodeOpensTheBrowserAndTheChoiceReplacesIt() {
    WindowFixture f;
    // Any code above "01" raises this one, so the test can tell whether the range rule ran after
    // the choice.
    f.state().loc.RELSINFNL.store("01");
    QVERIFY(f.open());
    f.scripted().answer(chooseUnionRelation("ABC"));
    f.typeAndTab(control::RELSININI, "07");
    QCOMPARE(f.scripted().calls().size(), std::size_t(1));
    const auto& call = f.scripted().calls()[0];
    QCOMPARE(call.browser, std::string("BRWRSI"));
    QCOMPARE(call.key, std::string("07"));
    QCOMPARE(call.request, suite::RequestSelect);
    QCOMPARE(f.shown(control::RELSININI), QString("AB"));  // its first two characters
    // "01" sorts before "AB", as digits come before letters. The rule uses the code already cut,
    // not the "ABC" of the record.
    QCOMPARE(f.shown(control::RELSINFNL), QString("AB"));  // and the range rule followed
    QCOMPARE(f.state().exitResponse, 1);
    QCOMPARE(suite::GLOBALREQUEST, suite::RequestSelect);  // not reset after the call
  }

  // Only response 1 counts as a choice. Cancelling, no response and an unknown number all take the
  // same path and differ only in the exit response they leave.
  void aBrowserGivenUpKeepsTheTypedCodeAndCyclesTheEvent_data() {
    QTest::addColumn<int>("response");
    QTest::newRow("cancelled") << 2;
    QTest::newRow("no response at all") << 0;
    QTest::newRow("another response") << 7;
  }
  void aBrowserGivenUpKeepsTheTypedCodeAndCyclesTheEvent() {
    QFETCH(int, response);
    WindowFixture f;
    f.state().loc.RELSINFNL.store("01");
    QVERIFY(f.open());
    // The data column is an int, while a response is a single byte.
    f.scripted().answer(giveUp(static_cast<std::uint8_t>(response)));
    // Typed without leaving the entry, so that the variable below can be changed before the
    // look-up runs.
    f.type(control::RELSININI, "07");
    // Changed behind the window's back: a redisplay would show it.
    f.state().loc.DSCLUGTRB.store("cambiado");
    f.pressTab();
    QCOMPARE(f.scripted().calls().size(), std::size_t(1));
    QCOMPARE(f.focusedControl(), control::RELSININI);  // the focus is back on the entry
    QCOMPARE(f.shown(control::RELSININI), QString("07"));
    QCOMPARE(trimmed(f.state().loc.RELSININI), std::string("07"));
    QCOMPARE(f.shown(control::RELSINFNL), QString("01"));  // no range rule
    QCOMPARE(trimmed(f.state().loc.RELSINFNL), std::string("01"));
    QCOMPARE(f.shown(control::DSCLUGTRB), QString());  // no redisplay
    // The browser's response is stored as it came, even when it is not one of the usual two.
    QCOMPARE(f.state().exitResponse, response);
  }

  void aCycledLookUpSwallowsTheButtonThatCompletedItsEntry() {
    WindowFixture f;
    QVERIFY(f.open());
    f.scripted().answer(giveUp());
    f.type(control::TBLNIV, "77");
    // One click would cause two things: the look-up of the entry being left and then the button's
    // own browser, BRWVEP. Only BRWIMP is called, so giving up the first cancels the second.
    f.click(control::CALLCDGVEP);  // leaves the entry; its look-up is given up
    QCOMPARE(f.scripted().calls().size(), std::size_t(1));
    QCOMPARE(f.scripted().calls()[0].browser, std::string("BRWIMP"));
    QCOMPARE(f.focusedControl(), control::TBLNIV);
  }

  // Enter both completes the entry and presses the default button. When the look-up is given up,
  // the press must be lost with it, or a run would start with a code that does not exist.
  void enterInAnEntryWhoseLookUpIsGivenUpDoesNotRun() {
    WindowFixture f;
    QVERIFY(f.open());
    f.scripted().answer(giveUp());
    f.type(control::CDGVEP, "NOEXISTE");
    auto box = onNextModal<QMessageBox>([](QMessageBox& m) { m.accept(); }, 300);
    QTest::keyClick(f.control(control::CDGVEP), Qt::Key_Return);
    f.settle();
    // Waits longer than the 300 given to onNextModal, so a box that comes late is not missed.
    QTest::qWait(400);
    QVERIFY(!box->seen);  // "Aceptar" did not run
    QCOMPARE(f.scripted().calls().size(), std::size_t(1));
    QCOMPARE(f.focusedControl(), control::CDGVEP);
  }

  void enterElsewherePressesAceptar() {
    WindowFixture f;
    QVERIFY(f.open());
    // A check box has no look-up to give up, so nothing stands between Enter and the default
    // button.
    f.control(control::GENENC)->setFocus();
    QString text;
    // Set before the key is pressed, so that it is there to read and accept the message box the
    // run puts up.
    auto box = onNextModal<QMessageBox>([&](QMessageBox& m) {
      text = m.text();
      m.accept();
    });
    suite::GLO::INPUT = QDir::temp().filePath("dorka-enter-test.txt").toStdString();
    f.state().loc.FCHCRT = 739000;
    QTest::keyClick(f.control(control::GENENC), Qt::Key_Return);
    f.settle();
    QVERIFY(box->seen);
    QVERIFY2(text.startsWith("No se pudo abrir el archivo"), qPrintable(text));  // a run it was
    // A run that ends in an error leaves the window open for another try.
    QVERIFY(f.window().isVisible());
  }

  // --- Associations --------------------------------------------------------------------------

  void choosingAnAssociationFillsItsConcept() {
    WindowFixture f;
    QVERIFY(f.open());
    // The record chosen carries both the association and its concept; the test sees that the two
    // entries are filled from the same record.
    f.scripted().answer(chooseAssociation("SVEH", "0040"));
    f.typeAndTab(control::ASCMOT, "XXXX");
    QCOMPARE(f.scripted().calls().back().browser, std::string("BRWASO"));
    QCOMPARE(f.scripted().calls().back().key, std::string("XXXX"));
    QCOMPARE(f.shown(control::ASCMOT), QString("SVEH"));
    QCOMPARE(f.shown(control::CPTMOT), QString("0040"));
    QCOMPARE(f.state().exitResponse, 1);
  }

  void anAssociationThatExistsLeavesItsConceptAsItWas() {
    WindowFixture f;
    // A value of its own, so that any write to the concept would show.
    f.state().loc.CPTCMPNMN.store("0099");
    QVERIFY(f.open());
    f.typeAndTab(control::ASCCMPNMN, "PCAM");
    QVERIFY(f.scripted().calls().empty());
    QCOMPARE(f.shown(control::ASCCMPNMN), QString("PCAM"));
    QCOMPARE(f.shown(control::CPTCMPNMN), QString("0099"));
    // The concept stays blank here although "LEAS" was found: finding a code does not fill it,
    // choosing one in the browser does.
    f.typeAndTab(control::ASCLEA, "LEAS");
    QCOMPARE(f.shown(control::CPTLEA), QString());
  }

  void theAssociationButtonsFillBothAndLeaveTheExitResponse() {
    WindowFixture f;
    QVERIFY(f.open());
    // Each button is paired with the concept entry of its row.
    const std::pair<int, int> rows[] = {{control::CALLASCLEA, control::CPTLEA},
                                        {control::CALLASCCMPNMN, control::CPTCMPNMN},
                                        {control::CALLASCCMPOBR, control::CPTCMPOBR},
                                        {control::CALLASCVEH, control::CPTVEH},
                                        {control::CALLASCMOT, control::CPTMOT}};
    for (const auto& [button, conceptEntry] : rows) {
      f.scripted().answer(chooseAssociation("PCAM", "0020"));
      f.click(button);
      QCOMPARE(f.shown(conceptEntry), QString("0020"));
      // An association entry is numbered just before its concept, for example 32 and 33, so one
      // less gives its control. A change in the numbering would break this step.
      QCOMPARE(f.shown(conceptEntry - 1), QString("PCAM"));
    }
    QCOMPARE(f.scripted().calls().size(), std::size_t(5));
    QCOMPARE(f.state().exitResponse, 2);  // a button never changes it
  }

  // --- The "..." buttons ----------------------------------------------------------------------

  void aButtonNextToABlankEntryOpensTheBrowserAllTheSame_data() {
    // An entry leaves a blank alone, but a button opens its browser with it; each row names the
    // browser that belongs to the button.
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("browser");
    QTest::newRow("initial union relation") << control::CALLRELSININI << "BRWRSI";
    QTest::newRow("final union relation") << control::CALLRELSINFNL << "BRWRSI";
    QTest::newRow("level table") << control::CALLTBLNIV << "BRWIMP";
    QTest::newRow("level variable") << control::CALLCDGVEP << "BRWVEP";
    QTest::newRow("HAY variable") << control::CALLCDGGAI << "BRWVEP";
    QTest::newRow("leasing") << control::CALLASCLEA << "BRWASO";
  }
  void aButtonNextToABlankEntryOpensTheBrowserAllTheSame() {
    QFETCH(int, button);
    QFETCH(QString, browser);
    WindowFixture f;
    QVERIFY(f.open());
    // Leftovers in the suite's records. The key handed to the browser must come from the blank
    // entry and not from what an earlier look-up left there.
    suite::RSI.CODIGO = suite::TIM.TABLA = suite::VEP.CODIGO = suite::ASO.CODIGO = "old";
    f.click(button);
    QCOMPARE(f.scripted().calls().size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(f.scripted().calls()[0].browser), browser);
    // The key may arrive padded to the entry's width, so only its blanks are removed before
    // comparing.
    QCOMPARE(QString::fromStdString(f.scripted().calls()[0].key).trimmed(), QString());
    QCOMPARE(f.scripted().calls()[0].request, suite::RequestSelect);
  }

  void aButtonGivenUpChangesNoEntryAndLeavesTheExitResponse() {
    WindowFixture f;
    f.state().loc.CDGGAI.store("HAY");
    QVERIFY(f.open());
    // Set by hand to a value that a cancelled browser does not give, so that copying the response
    // would show.
    f.state().exitResponse = 1;
    f.scripted().answer(giveUp());
    f.click(control::CALLCDGGAI);
    QCOMPARE(QString::fromStdString(f.scripted().calls()[0].key).trimmed(), QString("HAY"));
    QCOMPARE(f.shown(control::CDGGAI), QString("HAY"));
    QCOMPARE(f.state().exitResponse, 1);
  }

  void aButtonChoiceIsCutToTheEntrysWidth() {
    WindowFixture f;
    QVERIFY(f.open());
    // The table entry holds two characters, so "0123" becomes "01".
    f.scripted().answer(chooseBand("0123", 1));
    f.click(control::CALLTBLNIV);
    QCOMPARE(f.shown(control::TBLNIV), QString("01"));
    // The code has 25 characters and the entry holds 20, which ends it just after the V of the
    // last word.
    f.scripted().answer(chooseVariable("VARIABLE_DE_MAS_DE_VEINTE"));
    f.click(control::CALLCDGVEP);
    QCOMPARE(f.shown(control::CDGVEP), QString("VARIABLE_DE_MAS_DE_V"));
  }

  // Here button and entry differ. An entry given up stops before the range rule, while this button
  // goes on to it, so "01" rises to "05" with nothing chosen.
  void theInitialButtonAppliesTheRangeRuleEvenWithoutAChoice() {
    WindowFixture f;
    f.state().loc.RELSININI.store("05");
    f.state().loc.RELSINFNL.store("01");
    QVERIFY(f.open());
    f.scripted().answer(giveUp());
    f.click(control::CALLRELSININI);
    QCOMPARE(f.shown(control::RELSINFNL), QString("05"));
    // "9" sorts after "05", so the final code follows once more, now because of a choice.
    f.scripted().answer(chooseUnionRelation("9"));
    f.click(control::CALLRELSININI);
    QCOMPARE(f.shown(control::RELSININI), QString("9"));
    QCOMPARE(f.shown(control::RELSINFNL), QString("9"));
  }

  void theFinalButtonNeverAppliesTheRangeRule() {
    WindowFixture f;
    f.state().loc.RELSININI.store("05");
    f.state().loc.RELSINFNL.store("05");
    QVERIFY(f.open());
    // "01" lies below the initial "05", where the initial button would have corrected it.
    f.scripted().answer(chooseUnionRelation("01"));
    f.click(control::CALLRELSINFNL);
    QCOMPARE(f.shown(control::RELSINFNL), QString("01"));
    QCOMPARE(f.shown(control::RELSININI), QString("05"));
  }

  // --- Other tables ----------------------------------------------------------------------------

  void aLevelTableThatHasBandsIsAcceptedWhateverLevelTheBufferHolds() {
    WindowFixture f;
    QVERIFY(f.open());
    // Set after opening, so the record holds it when the look-up runs. A search by table and level
    // together would miss "02".
    suite::TIM.NIVEL = 7;  // no band of that level
    f.typeAndTab(control::TBLNIV, "02");
    QVERIFY(f.scripted().calls().empty());
    QCOMPARE(f.shown(control::TBLNIV), QString("02"));
    // "03" has no bands, so this time the browser opens, and the table of the chosen band replaces
    // what was typed.
    f.scripted().answer(chooseBand("01", 2));
    f.typeAndTab(control::TBLNIV, "03");
    QCOMPARE(f.scripted().calls().size(), std::size_t(1));
    QCOMPARE(f.scripted().calls()[0].key, std::string("03"));
    QCOMPARE(f.shown(control::TBLNIV), QString("01"));
  }

  void codesAreLookedUpAsTheEngineHoldsThem_data() {
    // The second row is added only when a server answers, so without one the test still covers
    // SQLite.
    QTest::addColumn<TestEngine>("engine");
    QTest::newRow("sqlite") << TestEngine::SQLite;
    if (postgresAvailable()) QTest::newRow("postgresql") << TestEngine::PostgreSQL;
  }
  void codesAreLookedUpAsTheEngineHoldsThem() {
    QFETCH(TestEngine, engine);
    WindowFixture f(engine);
    QVERIFY(f.open());
    suite::TIM.NIVEL = 7;
    // Padding and comparison of codes differ between engines, so the same codes are typed on each
    // one and none may open a browser.
    f.typeAndTab(control::RELSININI, "9");  // held as 9 and a blank
    f.typeAndTab(control::RELSINFNL, "10");
    f.typeAndTab(control::TBLNIV, "02");
    f.typeAndTab(control::CDGVEP, "NIVEL");
    f.typeAndTab(control::ASCVEH, "SVEH");
    QVERIFY(f.scripted().calls().empty());
    QCOMPARE(f.shown(control::RELSININI), QString("9"));
    QCOMPARE(f.shown(control::RELSINFNL), QString("10"));
    f.scripted().answer(giveUp());
    f.typeAndTab(control::CDGGAI, "NIVE");  // the start of a code is not the code
    // The earlier check found no calls, so this single one belongs to the incomplete code.
    QCOMPARE(f.scripted().calls().size(), std::size_t(1));
    QCOMPARE(f.state().exitResponse, 2);
  }

  // The server ends the window's session (as a restart would): the next look-up connects again
  // and finds the code, with no message and no browser.
  void aLostPostgresSessionIsMadeAgainAtTheNextLookUp() {
    if (!postgresAvailable()) QSKIP("no PostgreSQL server (DORKA_TEST_PG)");
    WindowFixture f(TestEngine::PostgreSQL);
    QVERIFY(f.open());
    // The session ends while the window is open and idle, so the first to notice is the look-up
    // typed next.
    const std::string before = endSession(f);
    QVERIFY(!before.empty());
    f.typeAndTab(control::RELSININI, "9");
    f.typeAndTab(control::CDGVEP, "NIVEL");
    QVERIFY(f.scripted().calls().empty());
    QCOMPARE(f.shown(control::RELSININI), QString("9"));
    QCOMPARE(f.shown(control::CDGVEP), QString("NIVEL"));
    // A message box would still be open here, as no watcher was set to close it.
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    const std::string after = backend(f);
    // A different pid proves that there is a new session, and not that the old one survived.
    QVERIFY(!after.empty() && after != before);
  }

  // The same for a "..." button: it connects again, opens its browser and takes the choice,
  // with no message.
  void aLostPostgresSessionIsMadeAgainByAButton() {
    if (!postgresAvailable()) QSKIP("no PostgreSQL server (DORKA_TEST_PG)");
    WindowFixture f(TestEngine::PostgreSQL);
    QVERIFY(f.open());
    const std::string before = endSession(f);
    QVERIFY(!before.empty());
    // The browser is scripted and needs no database, so the reconnection shown by the pid below is
    // the button's work or that of the query for it.
    f.scripted().answer(chooseUnionRelation("9"));
    f.click(control::CALLRELSININI);
    QCOMPARE(f.scripted().calls().size(), std::size_t(1));
    QCOMPARE(f.scripted().calls()[0].browser, std::string("BRWRSI"));
    QCOMPARE(f.shown(control::RELSININI), QString("9"));
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    const std::string after = backend(f);
    QVERIFY(!after.empty() && after != before);
  }

  // And for "Aceptar": the run on the new session ends with the message a run on a live one
  // gives, never with the lost connection.
  void aLostPostgresSessionIsMadeAgainByAceptar() {
    if (!postgresAvailable()) QSKIP("no PostgreSQL server (DORKA_TEST_PG)");
    WindowFixture f(TestEngine::PostgreSQL);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    suite::GLO::INPUT = folder.filePath("curva.txt").toStdString();
    f.state().loc.FCHCRT = 739000;
    // Both runs work with the same parameters and file, so that their messages can be compared.
    f.state().loc.BRRACT = 1;
    QVERIFY(f.open());
    // Presses "Aceptar", notes the title and first line of the message that follows and accepts
    // it. False when no message came, which the callers treat as a failure.
    auto accept = [&f](QString& message) {
      auto box = onNextModal<QMessageBox>([&message](QMessageBox& m) {
        // Only the first line is kept, so details on later lines do not enter the comparison.
        message = m.windowTitle() + ": " + m.text().section('\n', 0, 0);
        m.accept();
      });
      f.click(control::OKBUTTON);
      f.settle();
      return box->seen;
    };
    QString live, afterLoss;
    QVERIFY(accept(live));
    const std::string before = endSession(f);
    QVERIFY(!before.empty());
    QVERIFY(accept(afterLoss));
    // Compared with the live run instead of a fixed text, so the test does not depend on how a run
    // over this database ends.
    QCOMPARE(afterLoss, live);
    QVERIFY2(!afterLoss.contains("conexion"), qPrintable(afterLoss));
    const std::string after = backend(f);
    QVERIFY(!after.empty() && after != before);
  }

  void variablesAreLookedUpWithoutTheirTrailingBlanks() {
    WindowFixture f;
    QVERIFY(f.open());
    // The variable is 20 wide, so "NIVEL" is held with 15 blanks after it. A search with those
    // blanks could miss the code.
    f.typeAndTab(control::CDGVEP, "NIVEL");
    f.typeAndTab(control::CDGGAI, "HAY");
    QVERIFY(f.scripted().calls().empty());
    f.scripted().answer(chooseVariable("HAY"));
    f.typeAndTab(control::CDGGAI, "hay");  // codes compare exactly
    QCOMPARE(f.scripted().calls().size(), std::size_t(1));
    QCOMPARE(f.shown(control::CDGGAI), QString("HAY"));
  }

  void aRequiredBlankEntryIsLookedUpAndHoldsTheWindowOpen() {
    WindowFixture f;
    // Must come before the entry is left. A blank is normally accepted without a look-up, but not
    // in a required entry.
    f.window().setRequired(control::CDGVEP, true);
    // Gives the entry something to lose, so that clearing it is a change.
    f.state().loc.CDGVEP.store("X");
    QVERIFY(f.open());
    f.scripted().answer(giveUp());
    f.typeAndTab(control::CDGVEP, "");
    QCOMPARE(f.scripted().calls().size(), std::size_t(1));
    // Closing is refused and the focus goes to the entry that still lacks its value.
    f.window().reject();
    f.settle();
    QVERIFY(f.window().isVisible());
    QCOMPARE(f.focusedControl(), control::CDGVEP);
  }

  // --- Calendar ---------------------------------------------------------------------------------

  void theCalendarOpensAtTodayWithoutADateAndAtTheDateOtherwise() {
    WindowFixture f;
    // A fixed day keeps the test independent of the clock.
    f.scripted().today = dayNumberFromCivil(2026, 12, 22);
    QVERIFY(f.open());
    const std::int32_t chosen = dayNumberFromCivil(2026, 12, 31);
    f.scripted().calendarAnswers(chosen);
    f.click(control::BTNFCHCRT);
    QCOMPARE(f.scripted().calendarCalls().back(), f.scripted().today);
    QCOMPARE(f.state().loc.FCHCRT, chosen);
    QCOMPARE(f.shown(control::FCHCRT), QString("31.12.2026"));
    // No answer is queued, so the calendar gives back the day it opened at and the date stays.
    f.click(control::BTNFCHCRT);  // closed without a choice: the date it was given
    QCOMPARE(f.scripted().calendarCalls().back(), chosen);
    QCOMPARE(f.state().loc.FCHCRT, chosen);
    // A day number below zero counts as no date, so the calendar opens at today again.
    f.state().loc.FCHCRT = -5;
    f.scripted().calendarAnswers(0);  // stored without a check
    f.click(control::BTNFCHCRT);
    QCOMPARE(f.scripted().calendarCalls().back(), f.scripted().today);
    // A chosen 0 is stored like any other day and shows as an empty entry.
    QCOMPARE(f.state().loc.FCHCRT, 0);
    QCOMPARE(f.shown(control::FCHCRT), QString());
  }

  // --- Pictures ---------------------------------------------------------------------------------

  void inputThePictureRejectsBeepsRedrawsAndTakesTheFocusBack_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("typed");
    QTest::newRow("letters in the sequence") << control::NROCNS << "abc";
    // The largest value in 16 bits is 65535; without a check 70000 would wrap to 4464.
    QTest::newRow("sequence beyond 16 bits") << control::NROCNS << "70000";
    QTest::newRow("negative sequence") << control::NROCNS << "-5";
    QTest::newRow("no such day") << control::FCHCRT << "31.02.2026";
    QTest::newRow("not a date") << control::FCHCRT << "manana";
  }
  void inputThePictureRejectsBeepsRedrawsAndTakesTheFocusBack() {
    QFETCH(int, number);
    QFETCH(QString, typed);
    WindowFixture f;
    // Both variables start with valid values, so a rejected text that reached either of them would
    // show.
    f.state().loc.NROCNS = 12;
    f.state().loc.FCHCRT = dayNumberFromCivil(2026, 6, 30);
    QVERIFY(f.open());
    f.typeAndTab(number, typed);
    QCOMPARE(f.beeps(), 1);
    // The Tab does not get away: the focus returns to the entry, which shows its last valid value
    // again.
    QCOMPARE(f.focusedControl(), number);
    QCOMPARE(f.state().loc.NROCNS, 12);
    QCOMPARE(f.state().loc.FCHCRT, dayNumberFromCivil(2026, 6, 30));
    QCOMPARE(f.shown(number), number == control::NROCNS ? QString("12") : QString("30.06.2026"));
  }

  void inputThePictureAdmitsIsStoredAndShownThroughIt_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("sequence with a group comma") << control::NROCNS << "1,234"
                                                 << "1,234";
    // The comma is added when the value is shown, whether or not it was typed.
    QTest::newRow("sequence of four digits") << control::NROCNS << "5000"
                                             << "5,000";
    QTest::newRow("largest sequence") << control::NROCNS << "65535"
                                      << "65,535";
    // The day comes first, so this is the fifth of January, and one-digit parts are filled with a
    // zero.
    QTest::newRow("short date") << control::FCHCRT << "5.1.2026"
                                << "05.01.2026";
    QTest::newRow("no date") << control::FCHCRT << ""
                             << "";
  }
  void inputThePictureAdmitsIsStoredAndShownThroughIt() {
    QFETCH(int, number);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    WindowFixture f;
    // The date entry starts filled, so the row with the empty text shows that clearing it removes
    // the date.
    f.state().loc.FCHCRT = dayNumberFromCivil(2026, 6, 30);
    QVERIFY(f.open());
    f.typeAndTab(number, typed);
    QCOMPARE(f.beeps(), 0);
    QCOMPARE(f.shown(number), shown);
  }

  void theSpinBoxesStepOneUnit() {
    WindowFixture f;
    f.scripted().today = dayNumberFromCivil(2026, 12, 22);
    QVERIFY(f.open());
    f.control(control::NROCNS)->setFocus();
    QTest::keyClick(f.control(control::NROCNS), Qt::Key_Up);
    f.settle();
    // The sequence starts at 1, so one step up gives 2.
    QCOMPARE(f.state().loc.NROCNS, 2);
    f.control(control::FCHCRT)->setFocus();
    QTest::keyClick(f.control(control::FCHCRT), Qt::Key_Up);  // from no date: today
    f.settle();
    QCOMPARE(f.state().loc.FCHCRT, f.scripted().today);
    QTest::keyClick(f.control(control::FCHCRT), Qt::Key_Down);
    f.settle();
    QCOMPARE(f.shown(control::FCHCRT), QString("21.12.2026"));
  }

  void thePathShowsAndKeepsItsFirst60Characters() {
    WindowFixture f;
    // The parts have 5, 61 and 6 characters. The first 60 are "/tmp/" and 55 times the letter a,
    // so the extension is lost.
    const std::string seventy = "/tmp/" + std::string(61, 'a') + "/x.txt";  // 72 characters
    suite::GLO::INPUT = seventy;
    QVERIFY(f.open());
    QCOMPARE(f.shown(control::GLO_INPUT), QString::fromStdString(seventy.substr(0, 60)));
    f.typeAndTab(control::GLO_INPUT, QString::fromStdString(seventy));
    // Typing the long path cuts the global itself, and not just what the entry shows.
    QCOMPARE(suite::GLO::INPUT, seventy.substr(0, 60));
  }

  void theWorkplaceTakes60CharactersAndKeeps40() {
    WindowFixture f;
    QVERIFY(f.open());
    const QString sixty =
        QString("Planta Principal de la Compania, Bogota D.C., ") + "Colombia 12345";
    QCOMPARE(sixty.size(), 60);
    // Sixty-three characters are typed and the variable keeps the first 40.
    f.typeAndTab(control::DSCLUGTRB, sixty + "XYZ");
    QCOMPARE(f.state().loc.DSCLUGTRB.text(), sixty.left(40).toStdString());
    // The fortieth character is the blank after "Bogota". The variable keeps it and the entry does
    // not show it.
    QCOMPARE(f.shown(control::DSCLUGTRB), sixty.left(40).trimmed());
  }

  void theCheckBoxesStoreOneAndZero() {
    WindowFixture f;
    QVERIFY(f.open());
    f.click(control::BRRACT);
    QCOMPARE(f.state().loc.BRRACT, 1);
    f.click(control::GENENC);
    // The second click takes the tick away, which must store 0 and not leave the 1 behind.
    f.click(control::GENENC);
    QCOMPARE(f.state().loc.GENENC, 0);
  }

  // --- Window events ------------------------------------------------------------------------

  void theSheetAndARegainedFocusRedisplay() {
    WindowFixture f;
    QVERIFY(f.open());
    f.state().loc.DSCLUGTRB.store("desde la hoja");
    auto* sheet = qobject_cast<QTabWidget*>(f.control(control::SHEET1));
    // The sheet has a single tab, already selected, so the click changes no page; the redisplay
    // has to follow from the click itself.
    QTest::mouseClick(sheet->tabBar(), Qt::LeftButton, {}, sheet->tabBar()->tabRect(0).center());
    f.settle();
    QCOMPARE(f.shown(control::DSCLUGTRB), QString("desde la hoja"));

    // What is being typed when the tab is clicked is completed, not lost.
    f.type(control::CDGVEP, "NIVEL");
    QTest::mouseClick(sheet->tabBar(), Qt::LeftButton, {}, sheet->tabBar()->tabRect(0).center());
    f.settle();
    QCOMPARE(f.shown(control::CDGVEP), QString("NIVEL"));
    QCOMPARE(trimmed(f.state().loc.CDGVEP), std::string("NIVEL"));

    f.state().loc.DSCLUGTRB.store("al volver");
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    // Losing the activation redisplays nothing; the new text waits until the window is active
    // again.
    QCOMPARE(f.shown(control::DSCLUGTRB), QString("desde la hoja"));
    f.window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.window()));
    f.settle();
    QCOMPARE(f.shown(control::DSCLUGTRB), QString("al volver"));
  }
};

// Supplies the application object and runs the private slots. The moc file below is needed because
// the class is defined in this .cpp.
QTEST_MAIN(LookupsTest)
#include "lookups_test.moc"
