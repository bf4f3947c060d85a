#pragma once
// The parameter window "Generacion Plano para Curva Salarial": its controls laid out in dialog
// units of the window font, bound to the procedure's variables, and its event rules.
//
// Completing a control (typing and leaving it, Enter, ticking a box, stepping a spin box) stores
// its text through its picture at once and queues its accepted event; input the picture does
// not admit is the rejected event instead (beep, redraw, focus back). Queued events are handled
// from the event loop, and before any button's own rule, so a look-up that ends cycled also
// swallows the click or Enter that completed its entry.
#include <QDialog>
#include <deque>
#include <functional>
#include <map>

#include "dialog/bindings.h"
#include "dialog/components.h"
#include "dialog/dialog_units.h"
#include "dialog/lookups.h"
#include "dialog/procedure_state.h"
#include "generate/run.h"

class QStatusBar;

namespace dorka::suite {
class Suite;
}

namespace dorka::dialog {

class ParameterWindow final : public QDialog, private LookupWindow {
  Q_OBJECT

 public:
  ParameterWindow(ProcedureState& state, suite::Suite& suite, Components components,
                  QWidget* parent = nullptr);
  ~ParameterWindow() override;

  // The widget of a control number (1 to 52), and the number of a widget or of the control it
  // belongs to (0: none).
  QWidget* control(int number) const;
  int controlNumber(const QWidget* widget) const;
  // The area that the dialog units measure; the status bar lies below it.
  QWidget* clientArea() const { return client_; }
  QStatusBar* statusBar() const { return statusBar_; }
  const DialogUnits& units() const { return units_; }
  ProcedureState& state() { return state_; }
  suite::Suite& suite() { return suite_; }

  // The redisplay routine: every control redrawn from its variable, except while the window
  // checks every control before closing (validate-all mode).
  void redisplay() override;
  // The controls a run changes (name display, progress bar, first sequence number) redrawn
  // from their variables.
  void redisplayRunState();
  // Paints the window at once without reading any event (a run reads none).
  void paintNow();
  // Paints only the controls the run changes.
  void paintRunStateNow();
  // A message box that waits until the user closes it: exclamation icon, or the stop icon.
  void showMessage(const QString& text, const QString& caption, bool stopIcon);

  // The "required" property of a control; none of the window's entries has it.
  void setRequired(int control, bool required);
  // The standard beep of a rejected input (tests count it).
  void setBeep(std::function<void()> beep) { beep_ = std::move(beep); }

  // Closing goes through the validate-all check, then through `closeCheck` (when set) for
  // Esc and "Cancelar": false keeps the window open.
  void done(int result) override;
  void setCloseCheck(std::function<bool()> check) { closeCheck_ = std::move(check); }

  // Called when "Aceptar" starts a run (its values as accepted), and when the run has ended.
  void setRunHooks(std::function<void()> starting, std::function<void()> ended) {
    runStarting_ = std::move(starting);
    runEnded_ = std::move(ended);
  }

  // Called after a run that wrote lines, before its closing message, which shows what it
  // returns (what was kept or written besides the file).
  void setAfterGenerated(std::function<std::string(const RunResult&)> hook) {
    afterGenerated_ = std::move(hook);
  }
  std::string afterGenerated(const RunResult& result) {
    return afterGenerated_ ? afterGenerated_(result) : std::string();
  }

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct Pending {
    int control;
    bool rejected;
  };

  void build();
  QWidget* createControl(const ControlDef& def);
  void connectControl(const ControlDef& def, QWidget* widget);
  void showStatusMessage(QWidget* focused);

  void completeControl(int number);
  void queue(Pending pending);
  EventEnd handlePending();
  EventEnd accepted(int number);
  void commandAccepted(int number);
  void sheetEvent();
  void runGeneration();
  // Before a database action: a session the server lost is made again, once; the user hears
  // of it only when that fails too.
  // False when that fails (said in a box).
  bool reconnectIfLost();
  void redrawControl(int number);
  // A browser, the calendar or a message box has closed: the window asks for the activation
  // back, so the user's next click or key reaches it (not every window manager gives it back,
  // and one that does may spend the first click on it).
  void takeBackActivation();
  bool validateAll();

  // LookupWindow
  void select(int number) override;
  void setBusy(bool busy) override;
  bool isRequired(int number) const override;

  ProcedureState& state_;
  suite::Suite& suite_;
  Components components_;
  Bindings bindings_;
  DialogUnits units_;
  QWidget* client_ = nullptr;
  QStatusBar* statusBar_ = nullptr;
  std::map<int, QWidget*> controls_;
  std::map<int, bool> required_;
  std::deque<Pending> pending_;
  bool handling_ = false;
  bool validatingAll_ = false;
  bool opened_ = false;
  std::function<void()> beep_;
  std::function<bool()> closeCheck_;
  QString rejection_;  // why the last rejected input was refused, for the status bar
  std::function<void()> runStarting_, runEnded_;
  std::function<std::string(const RunResult&)> afterGenerated_;
  QMetaObject::Connection focusWatch_;
};

}  // namespace dorka::dialog
