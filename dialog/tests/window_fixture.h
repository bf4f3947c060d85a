#pragma once
// The parameter window on the lookup database, with scripted browsers and calendar, shown
// offscreen and driven through the keyboard and mouse as a user would.
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialog/components.h"
#include "dialog/parameter_window.h"
#include "dialog/procedure_state.h"
#include "suite/globals.h"
#include "suite/suite.h"
#include "suite/tables.h"
#include "suite/ui/tests/lookup_database.h"

namespace dorka::testing {

// On a window of its own (not a fixture's): puts the focus in a control, replaces its text by
// typing, and leaves it with Tab.
void typeAndTab(dialog::ParameterWindow& window, int number, const QString& text);

// Browsers and calendar that record how they were called and answer from a script.
class ScriptedComponents {
 public:
  struct BrowserCall {
    std::string browser;  // "BRWRSI", ...
    std::string key;      // the key column of its table's buffer when called
    std::uint8_t request;
  };

  // What the next browser call does (choose a row or give up); an unscripted call gives up.
  void answer(std::function<void()> next) { answers_.push_back(std::move(next)); }
  void calendarAnswers(std::int32_t dayNumber) { calendarAnswers_.push_back(dayNumber); }

  const std::vector<BrowserCall>& calls() const { return calls_; }
  const std::vector<std::int32_t>& calendarCalls() const { return calendarCalls_; }
  std::int32_t today = 739000;

  dialog::Components components();

 private:
  void browse(const char* name, const std::string& key);

  std::deque<std::function<void()>> answers_;
  std::deque<std::int32_t> calendarAnswers_;
  std::vector<BrowserCall> calls_;
  std::vector<std::int32_t> calendarCalls_;
};

// Answers for the script.
std::function<void()> chooseUnionRelation(std::string code);
std::function<void()> chooseBand(std::string table, double level);
std::function<void()> chooseVariable(std::string code);
std::function<void()> chooseAssociation(std::string association, std::string conceptCode);
std::function<void()> giveUp(std::uint8_t response = suite::ResponseCancelled);

class WindowFixture {
 public:
  // On the lookup database of the engine.
  explicit WindowFixture(TestEngine engine = TestEngine::SQLite);
  // On the database at `url`.
  explicit WindowFixture(const std::string& url);
  ~WindowFixture();

  // Shows the window and waits until it is active (the window-opened rules have run).
  bool open();

  dialog::ParameterWindow& window() { return *window_; }
  dialog::ProcedureState& state() { return state_; }
  ScriptedComponents& scripted() { return scripted_; }
  suite::Suite& session() { return *session_; }
  int beeps() const { return beeps_; }

  QWidget* control(int number) const { return window_->control(number); }
  // The text a control shows (entries, spin boxes, the name display).
  QString shown(int number) const;
  int focusedControl() const;

  // Puts the focus in a control, replaces its text by typing, and leaves it with Tab.
  void typeAndTab(int number, const QString& text);
  // Replaces the text by typing, without leaving the control.
  void type(int number, const QString& text);
  void pressTab();
  void click(int number);
  // Lets the queued events of the window run.
  void settle();

 private:
  void start(const std::string& url);

  std::unique_ptr<LookupDatabase> database_;
  std::unique_ptr<suite::Suite> session_;
  dialog::ProcedureState state_;
  ScriptedComponents scripted_;
  std::unique_ptr<dialog::ParameterWindow> window_;
  int beeps_ = 0;
};

// Clears the buffers of the tables the look-ups use, and the globals.
void resetSuiteState();

}  // namespace dorka::testing
