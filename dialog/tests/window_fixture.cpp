/*
 * Puts the parameter window on a database and drives it with synthetic keys and clicks, while
 * scripted functions take the place of the browsers and the calendar. A browser call takes the
 * next queued answer, which fills the table buffers and GLOBALRESPONSE as a user's choice would.
 * Both constructors go through start(), which resets the globals, opens the session and then
 * builds the window on it. Call open() before typing, because keys go to whichever widget has the
 * focus.
 */
#include "dialog/tests/window_fixture.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QLabel>

#include "dialog/picture_spin_box.h"

namespace dorka::testing {

using namespace dorka::suite;

dialog::Components ScriptedComponents::components() {
  dialog::Components c;
  // The callbacks hold `this`, so the scripted object must outlive the window that receives them.
  c.BRWRSI = [this](Suite&) { browse("BRWRSI", RSI.CODIGO); };
  c.BRWIMP = [this](Suite&) { browse("BRWIMP", TIM.TABLA); };
  c.BRWVEP = [this](Suite&) { browse("BRWVEP", VEP.CODIGO); };
  c.BRWASO = [this](Suite&) { browse("BRWASO", ASO.CODIGO); };
  c.O_CALENDAR = [this](std::int32_t day) {
    calendarCalls_.push_back(day);
    // With nothing scripted the calendar hands back the day it was given, as if the user had
    // changed nothing.
    if (calendarAnswers_.empty()) return day;
    const std::int32_t answer = calendarAnswers_.front();
    calendarAnswers_.pop_front();
    return answer;
  };
  c.today = [this] { return today; };
  return c;
}

void ScriptedComponents::browse(const char* name, const std::string& key) {
  // Recorded before the answer runs: `key` refers to the live table buffer, which the answer may
  // overwrite.
  calls_.push_back({name, key, GLOBALREQUEST});
  if (answers_.empty()) {
    GLOBALRESPONSE = ResponseCancelled;
    return;
  }
  // Copied out before the pop, which destroys the queued element.
  const auto next = answers_.front();
  answers_.pop_front();
  next();
}

std::function<void()> chooseUnionRelation(std::string code) {
  return [code] {
    RSI.CODIGO = code;
    RSI.DESCRIPCION = "elegida";
    GLOBALRESPONSE = ResponseCompleted;
  };
}
std::function<void()> chooseBand(std::string table, double level) {
  return [table, level] {
    TIM.TABLA = table;
    TIM.NIVEL = level;
    GLOBALRESPONSE = ResponseCompleted;
  };
}
std::function<void()> chooseVariable(std::string code) {
  return [code] {
    VEP.CODIGO = code;
    GLOBALRESPONSE = ResponseCompleted;
  };
}
std::function<void()> chooseAssociation(std::string association, std::string conceptCode) {
  return [association, conceptCode] {
    ASO.CODIGO = association;
    // The association goes into both buffers, so that the row in ASCP agrees with the one in ASO.
    ASCP.ASOCIACION = association;
    ASCP.CONCEPTO = conceptCode;
    GLOBALRESPONSE = ResponseCompleted;
  };
}
std::function<void()> giveUp(std::uint8_t response) {
  return [response] { GLOBALRESPONSE = response; };
}

void resetSuiteState() {
  RSI.clear();
  TIM.clear();
  VEP.clear();
  ASO.clear();
  ASCP.clear();
  GLOBALREQUEST = 0;
  GLOBALRESPONSE = 0;
  GLO::INPUT.clear();
}

WindowFixture::WindowFixture(TestEngine engine)
    : database_(std::make_unique<LookupDatabase>(engine)) {
  start(database_->url());
}

WindowFixture::WindowFixture(const std::string& url) {
  start(url);
}

void WindowFixture::start(const std::string& url) {
  resetSuiteState();
  session_ = Suite::open(url, OpenMode::ReadOnly);
  session_->openAll();
  state_.exitResponse = ResponseCancelled;
  state_.tablesOpen = 1;
  window_ = std::make_unique<dialog::ParameterWindow>(state_, *session_, scripted_.components());
  window_->setBeep([this] { ++beeps_; });
  state_.windowOpen = 1;
}

WindowFixture::~WindowFixture() {
  // The window works on the session and the state, so it goes first, before the tables are closed.
  window_.reset();
  session_->closeAll();
}

bool WindowFixture::open() {
  window_->show();
  window_->activateWindow();
  const bool active = QTest::qWaitForWindowActive(window_.get());
  settle();
  return active;
}

QString WindowFixture::shown(int number) const {
  QWidget* widget = control(number);
  if (auto* entry = qobject_cast<QLineEdit*>(widget)) return entry->text();
  if (auto* spin = qobject_cast<dialog::PictureSpinBox*>(widget)) return spin->typedText();
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  // Reached for other kinds of control, such as buttons, so an empty result does not prove an
  // empty field.
  return {};
}

int WindowFixture::focusedControl() const {
  return window_->controlNumber(QApplication::focusWidget());
}

void WindowFixture::type(int number, const QString& text) {
  QWidget* widget = control(number);
  widget->setFocus(Qt::TabFocusReason);
  settle();
  // The focus may land on a widget other than the control itself, such as an inner editor; the
  // control is used only when nothing has the focus.
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : widget;
  QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
  // Deleting explicitly makes an empty `text` clear the field, since no key would follow to
  // replace the selection.
  QTest::keyClick(target, Qt::Key_Delete);
  if (!text.isEmpty()) QTest::keyClicks(target, text);
}

void typeAndTab(dialog::ParameterWindow& window, int number, const QString& text) {
  window.control(number)->setFocus();
  QCoreApplication::processEvents();
  QWidget* focused = QApplication::focusWidget();
  QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(focused, text);
  QTest::keyClick(focused, Qt::Key_Tab);
  QCoreApplication::processEvents();
}

void WindowFixture::typeAndTab(int number, const QString& text) {
  type(number, text);
  pressTab();
}

void WindowFixture::pressTab() {
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  settle();
}

void WindowFixture::click(int number) {
  QTest::mouseClick(control(number), Qt::LeftButton);
  settle();
}

void WindowFixture::settle() {
  // Several passes, because handling one event can queue others.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

}  // namespace dorka::testing
