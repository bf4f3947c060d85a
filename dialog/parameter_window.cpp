/*
 * Builds the parameter dialog from the control table and runs its events. The values live in
 * state_.loc: a completed control stores its text there through bindings_, and redisplay writes
 * the stored values back to the widgets. Completion only queues an event; handlePending later runs
 * the look-up or redisplay, and a button drains that queue before it acts. A rejected text or a
 * cancelled look-up empties the queue and returns the focus to the control. handling_ keeps nested
 * event loops from working the queue twice, and validatingAll_ holds redisplay back during the
 * closing check.
 */
#include "dialog/parameter_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <exception>
#include <new>

#include <fmt/format.h>

#include "dialog/picture_spin_box.h"
#include "dialog/window_run_view.h"
#include "generate/run.h"
#include "generate/text.h"

// Resources of a static library are registered by hand (outside any namespace).
static void registerDialogResources() {
  Q_INIT_RESOURCE(dialog);
}

namespace dorka::dialog {

namespace {

// Dynamic property with the control's number, by which controlNumber gets from a focused widget
// back to its table row.
constexpr const char* kNumberProperty = "controlNumber";
// How far above its place a control reaches (the group box's caption): pixels.
constexpr const char* kCaptionReachProperty = "captionReach";
constexpr const char* kNoCutoffMessage =
    "Falta la Fecha de Corte: escribala como DD.MM.AAAA o eligala en el calendario, y "
    "oprima Aceptar de nuevo";
const QColor kGreen(0, 128, 0);

QString q(const char* text) {
  return text ? QString::fromUtf8(text) : QString();
}
QString q(const std::string& text) {
  return QString::fromStdString(text);
}

void paintGreen(QWidget* widget) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, kGreen);
  widget->setPalette(palette);
}

}  // namespace

ParameterWindow::ParameterWindow(ProcedureState& state, suite::Suite& suite, Components components,
                                 QWidget* parent)
    : QDialog(parent),
      state_(state),
      suite_(suite),
      components_(std::move(components)),
      bindings_(state),
      units_(windowFont()),
      beep_([] { QApplication::beep(); }) {
  // Must come before build(), which loads the calendar icon from these resources.
  registerDialogResources();
  setFont(windowFont());  // the font the dialog units are measured in
  setWindowTitle(q(kWindowCaption));
  setObjectName(QStringLiteral("DORKA"));
  setSizeGripEnabled(false);
  build();
  // The connection is kept because the application object outlives the window; the destructor cuts
  // it by this handle.
  focusWatch_ = connect(qApp, &QApplication::focusChanged, this,
                        [this](QWidget*, QWidget* now) { showStatusMessage(now); });
}

// The focus moves while the controls go away: no status message for them then, and no entry
// left with typing in it completes into a window that is no longer there.
ParameterWindow::~ParameterWindow() {
  disconnect(focusWatch_);
  // The child widgets are deleted by the base class, after this class's own members are gone, so
  // their signals must no longer reach it.
  for (const auto& [number, widget] : controls_) widget->disconnect(this);
}

void ParameterWindow::build() {
  client_ = new QWidget(this);
  client_->setObjectName(QStringLiteral("client"));
  client_->setGeometry(0, 0, units_.x(kWindowWidth), units_.y(kWindowHeight));

  QWidget* previousInTabOrder = nullptr;
  // Table order matters: the sheet must exist before its tab, and the Tab key follows the control
  // numbers.
  for (const ControlDef& def : controlTable()) {
    QWidget* widget = createControl(def);
    widget->setObjectName(q(def.name));
    widget->setProperty(kNumberProperty, def.number);
    if (def.rect) {
      // An unset property reads as 0. With a reach of 6, a control at y 100 and 50 high starts at
      // 94 and is 56 high, so its bottom edge stays in place.
      const int reach = widget->property(kCaptionReachProperty).toInt();
      widget->setGeometry(units_.rect(*def.rect).adjusted(0, -reach, 0, 0));
    }
    if (def.green) paintGreen(widget);
    if (def.tooltip) widget->setToolTip(q(def.tooltip));
    controls_[def.number] = widget;
    connectControl(def, widget);
    // Controls with no focus or click focus only are left out of the chain, so the previous one
    // links straight to the next Tab stop.
    if (widget->focusPolicy() & Qt::TabFocus) {
      if (previousInTabOrder) setTabOrder(previousInTabOrder, widget);
      previousInTabOrder = widget;
    }
  }

  // The sheet's events are wired once every control exists: adding its tab raises one.
  auto* sheet = static_cast<QTabWidget*>(controls_.at(control::SHEET1));
  connect(sheet, &QTabWidget::currentChanged, this, &ParameterWindow::sheetEvent);
  connect(sheet, &QTabWidget::tabBarClicked, this, &ParameterWindow::sheetEvent);

  statusBar_ = new QStatusBar(this);
  statusBar_->setObjectName(QStringLiteral("statusBar"));
  statusBar_->setSizeGripEnabled(false);
  const int statusHeight = statusBar_->sizeHint().height();
  // The status bar lies below the client area, so its height is added to the window and takes
  // nothing from the controls.
  statusBar_->setGeometry(0, client_->height(), client_->width(), statusHeight);
  setFixedSize(client_->width(), client_->height() + statusHeight);
}

// The widgets belong to client_, except the tab's page, which the sheet takes over in addTab.
QWidget* ParameterWindow::createControl(const ControlDef& def) {
  switch (def.kind) {
    case ControlKind::Sheet: {
      auto* sheet = new QTabWidget(client_);
      // Tab passes over the sheet; a click on its tab takes the focus, so the control being
      // typed into completes before the sheet's redisplay.
      sheet->setFocusPolicy(Qt::NoFocus);
      sheet->tabBar()->setFocusPolicy(Qt::ClickFocus);
      return sheet;
    }
    case ControlKind::Tab: {
      auto* sheet = static_cast<QTabWidget*>(controls_.at(control::SHEET1));
      auto* page = new QWidget;
      sheet->addTab(page, q(def.text));
      return page;
    }
    case ControlKind::String:
    case ControlKind::Prompt:
    case ControlKind::Display: {
      auto* label = new QLabel(q(def.text), client_);
      // Plain text keeps a value containing "<" from being read as markup.
      label->setTextFormat(Qt::PlainText);
      label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      return label;
    }
    case ControlKind::Entry:
    case ControlKind::ConceptEntry: {
      auto* entry = new QLineEdit(client_);
      // The limit also makes Qt raise inputRejected, on which connectControl beeps and explains.
      entry->setMaxLength(def.pictureWidth);
      if (def.kind == ControlKind::ConceptEntry) {
        entry->setReadOnly(true);
        entry->setFocusPolicy(Qt::NoFocus);
        // Drawn on the window's colour: filled in by the browser, not typed.
        QPalette palette = entry->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Window));
        entry->setPalette(palette);
      }
      return entry;
    }
    case ControlKind::Button: {
      auto* button = new QPushButton(q(def.text), client_);
      // Enter in an entry presses the default button, so the entry's completion may still be
      // waiting when the click arrives.
      if (def.number == control::OKBUTTON) button->setDefault(true);
      return button;
    }
    case ControlKind::IconButton: {
      auto* button = new QPushButton(client_);
      button->setIcon(QIcon(QStringLiteral(":/dorka/CALENDAR.ICO")));
      // Leaves 3 pixels on each side but never goes below 8: a button 20 pixels high gets a
      // 14-pixel icon, one 10 pixels high gets 8. The table row must have a rectangle here.
      const int side = std::max(8, units_.y(def.rect->height) - 6);
      button->setIconSize(QSize(side, side));
      return button;
    }
    case ControlKind::SequenceSpin:
    case ControlKind::DateSpin: {
      auto* spin = new PictureSpinBox(def.kind == ControlKind::SequenceSpin
                                          ? PictureSpinBox::Picture::Sequence
                                          : PictureSpinBox::Picture::Date,
                                      client_);
      // The same source of today's date that calendarAccepted uses.
      spin->setToday(components_.today);
      return spin;
    }
    case ControlKind::CheckBox:
      return new QCheckBox(q(def.text), client_);
    case ControlKind::Group: {
      // The frame stands at the control's place with the caption on its top edge, as the
      // suite's platform draws framed group boxes: the widget reaches up by half a caption.
      auto* group = new QGroupBox(q(def.text), client_);
      // The same number serves as the style's top margin and as the reach, so the two cancel out
      // and the frame lands on the control's place. A font height of 13 gives 6.
      const int half = QFontMetrics(windowFont()).height() / 2;
      group->setStyleSheet(QStringLiteral("QGroupBox { border: 1px solid palette(mid); "
                                          "margin-top: %1px; } "
                                          "QGroupBox::title { subcontrol-origin: margin; "
                                          "subcontrol-position: top left; left: %2px; "
                                          "padding: 0px 2px; }")
                               .arg(half)
                               .arg(units_.x(3)));
      group->setProperty(kCaptionReachProperty, half);
      return group;
    }
    case ControlKind::Progress: {
      auto* bar = new QProgressBar(client_);
      bar->setRange(0, 100);
      bar->setValue(0);
      bar->setTextVisible(false);
      return bar;
    }
  }
  return nullptr;
}

// Input controls lead to completeControl and buttons to commandAccepted. Kinds without a case,
// such as labels and concept entries, raise no event of their own; the sheet is wired in build().
void ParameterWindow::connectControl(const ControlDef& def, QWidget* widget) {
  const int number = def.number;
  switch (def.kind) {
    case ControlKind::Entry: {
      auto* entry = static_cast<QLineEdit*>(widget);
      connect(entry, &QLineEdit::editingFinished, this, [this, entry, number] {
        // editingFinished also comes when the focus merely passes through, so only an entry the
        // user has changed completes.
        if (entry->isModified()) completeControl(number);
      });
      // Typing or pasting past the picture's width: what does not fit is not taken, and the
      // user hears and reads it.
      connect(entry, &QLineEdit::inputRejected, this, [this, entry] {
        beep_();
        statusBar_->showMessage(q(fmt::format(
            "El campo admite {} caracteres: lo que sigue no se tomo", entry->maxLength())));
      });
      break;
    }
    case ControlKind::SequenceSpin:
    case ControlKind::DateSpin:
      connect(static_cast<PictureSpinBox*>(widget), &PictureSpinBox::completed, this,
              [this, number] { completeControl(number); });
      break;
    case ControlKind::CheckBox:
      // clicked comes only from the user, while toggled would also follow the setChecked of a
      // redisplay and complete the box again.
      connect(static_cast<QCheckBox*>(widget), &QCheckBox::clicked, this,
              [this, number] { completeControl(number); });
      break;
    case ControlKind::Button:
    case ControlKind::IconButton:
      connect(static_cast<QPushButton*>(widget), &QPushButton::clicked, this,
              [this, number] { commandAccepted(number); });
      break;
    default:
      break;
  }
}

QWidget* ParameterWindow::control(int number) const {
  const auto found = controls_.find(number);
  return found == controls_.end() ? nullptr : found->second;
}

int ParameterWindow::controlNumber(const QWidget* widget) const {
  // The focus may sit on a widget inside a control, so the search climbs the parents until one
  // carries a number. It gives 0 when none does.
  for (; widget && widget != this; widget = widget->parentWidget()) {
    const QVariant number = widget->property(kNumberProperty);
    if (number.isValid()) return number.toInt();
  }
  return 0;
}

void ParameterWindow::showStatusMessage(QWidget* focused) {
  // When the focus goes to nothing or to another window, the present message stays.
  if (!focused || !isAncestorOf(focused)) return;
  const int number = controlNumber(focused);
  const char* message = number ? controlDef(number).message : nullptr;
  if (message) {
    statusBar_->showMessage(q(message));
  } else {
    statusBar_->clearMessage();
  }
}

// --- Events ---------------------------------------------------------------------------------

void ParameterWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous show comes from the window system, for example on restoring a minimised window,
  // and must not move the focus back to the start.
  if (event->spontaneous() || opened_) return;
  opened_ = true;
  if (!state_.windowInitialised) {
    redisplay();
    state_.windowInitialised = 1;
  }
  select(control::STRING1);
}

void ParameterWindow::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // The event comes on losing activation too, hence the second test. Each return to the window
  // rewrites the controls from the state.
  if (event->type() != QEvent::ActivationChange || !isActiveWindow()) return;
  if (!state_.windowInitialised) {
    redisplay();
    state_.windowInitialised = 1;
  } else {
    redisplay();
  }
}

// Stores what the user entered and queues the follow-up. A refused text is replaced at once by the
// value held, and its event is queued as rejected so that the focus can come back.
void ParameterWindow::completeControl(int number) {
  const ControlKind kind = controlDef(number).kind;
  QWidget* widget = control(number);
  bool admitted = true;
  if (kind == ControlKind::CheckBox) {
    bindings_.storeTicked(number, static_cast<QCheckBox*>(widget)->isChecked());
  } else if (kind == ControlKind::Entry) {
    auto* entry = static_cast<QLineEdit*>(widget);
    admitted = bindings_.store(number, entry->text().toStdString());
    // Cleared so that a second editingFinished for the same typing does not complete the entry
    // again.
    entry->setModified(false);
  } else {
    auto* spin = static_cast<PictureSpinBox*>(widget);
    admitted = bindings_.store(number, spin->typedText().toStdString());
  }
  if (!admitted) {
    beep_();
    if (number == control::FCHCRT) {
      // Said where the user looks next: the text goes back to the date held.
      rejection_ = q(fmt::format(
          "'{}' no es una fecha: escribala como DD.MM.AAAA (31.12.2026; tambien 31/12/2026, "
          "31.12.26 o 2026-12-31)",
          static_cast<PictureSpinBox*>(widget)->typedText().toStdString()));
    }
    // Comes after the message is composed, because redrawing overwrites the typed text it quotes.
    redrawControl(number);
  }
  // Queued even when refused: the focus change that caused the completion is still under way, and
  // select would interfere with it here.
  queue({number, !admitted});
}

void ParameterWindow::queue(Pending pending) {
  pending_.push_back(pending);
  // Runs once the current Qt event is over. If a button drains the queue first, this later call
  // finds it empty and does nothing.
  QMetaObject::invokeMethod(
      this, [this] { handlePending(); }, Qt::QueuedConnection);
}

EventEnd ParameterWindow::handlePending() {
  if (handling_) return EventEnd::Done;  // a browser's own event loop: the outer call goes on
  handling_ = true;
  EventEnd end = EventEnd::Done;
  // Events added while one is being handled are picked up by the same loop. If 6 and 8 are waiting
  // and the browser for 6 is cancelled, the loop stops and 8 is dropped; its value is already
  // stored, but its look-up does not run.
  while (!pending_.empty() && end == EventEnd::Done) {
    const Pending next = pending_.front();
    pending_.pop_front();
    if (next.rejected) {
      select(next.control);
      // Must follow select, which puts the control's own message in the status bar.
      if (!rejection_.isEmpty()) statusBar_->showMessage(rejection_);
      rejection_.clear();
      end = EventEnd::Cycled;
    } else {
      end = accepted(next.control);
    }
  }
  if (end == EventEnd::Cycled) pending_.clear();
  handling_ = false;
  return end;
}

// Code entries go through the look-up rules; for other controls a redisplay is enough. When the
// database cannot be reached, the code stays stored without having been looked up.
EventEnd ParameterWindow::accepted(int number) {
  if (const Lookup* lookup = lookupForEntry(number)) {
    // A database that cannot be reached is said once, not again by the look-up.
    if (!reconnectIfLost()) return EventEnd::Done;
    const EventEnd end = entryAccepted(*lookup, state_, suite_, components_, *this);
    takeBackActivation();
    return end;
  }
  redisplay();
  return EventEnd::Done;
}

void ParameterWindow::commandAccepted(int number) {
  // The control that was left for this button completes first; a cycled end keeps the focus
  // there and the button is not pressed.
  if (handlePending() == EventEnd::Cycled) return;
  if (const Lookup* lookup = lookupForButton(number)) {
    if (!reconnectIfLost()) return;
    buttonAccepted(*lookup, state_, suite_, components_, *this);
    takeBackActivation();
    return;
  }
  switch (number) {
    case control::BTNFCHCRT:
      calendarAccepted(state_, components_, *this);
      takeBackActivation();
      break;
    case control::OKBUTTON:
      runGeneration();
      break;
    case control::CANCELBUTTON:
      // Deferred so that the button's click has finished before the window closes.
      QMetaObject::invokeMethod(
          this, [this] { reject(); }, Qt::QueuedConnection);
      break;
    default:
      break;
  }
}

void ParameterWindow::sheetEvent() {
  redisplay();
}

// Shows the error itself and returns false, so callers just stop without adding a message.
bool ParameterWindow::reconnectIfLost() {
  try {
    suite_.reconnectIfLost();
    return true;
  } catch (const suite::DatabaseError& error) {
    showMessage(QString::fromStdString(analystWords(error.what())), QString::fromUtf8(texts::Check),
                true);
    return false;
  }
}

void ParameterWindow::runGeneration() {
  // Without a cut-off date no age or length of service can be computed: every line would carry
  // '#' there.
  if (state_.loc.FCHCRT <= 0) {
    showMessage(q(kNoCutoffMessage), q(texts::Check), false);
    // After the message box has closed, so the focus lands on the date and stays there.
    select(control::FCHCRT);
    return;
  }
  // A database that cannot be reached is said once: no run to say it again.
  if (!reconnectIfLost()) return;
  // From here on the two hooks come in pairs: the failures caught below still reach runEnded_,
  // while the early returns above call neither.
  if (runStarting_) runStarting_();
  WindowRunView view(*this);
  try {
    run(state_.loc, suite_, view);
  } catch (const std::bad_alloc&) {
    // The view is finished before the message appears, and again after the handlers, so finish()
    // must stay harmless when repeated.
    view.finish();
    showMessage(QString::fromUtf8(texts::OutOfMemory), QString::fromUtf8(texts::Check), true);
  } catch (const suite::DatabaseError& error) {
    view.finish();
    showMessage(QString::fromStdString(analystWords(error.what())), QString::fromUtf8(texts::Check),
                true);
  } catch (const std::exception& error) {
    view.finish();
    showMessage(QString::fromUtf8(error.what()), QString::fromUtf8(texts::Check), true);
  }
  view.finish();
  if (runEnded_) runEnded_();
}

// Accepting, rejecting and the window's close button all end here; returning early keeps the
// window open. closeCheck_ is asked only when the window is being rejected.
void ParameterWindow::done(int result) {
  if (!validateAll()) return;
  if (result == QDialog::Rejected && closeCheck_ && !closeCheck_()) return;
  QDialog::done(result);
}

bool ParameterWindow::validateAll() {
  validatingAll_ = true;
  for (const auto& [number, required] : required_) {
    if (!required) continue;
    const FixedText* variable = nullptr;
    // Only code entries have a variable to test here; a required control of another kind passes.
    if (const Lookup* lookup = lookupForEntry(number)) variable = &(state_.loc.*lookup->variable);
    if (variable && text::isBlank(variable->text())) {
      // Lifted before the focus moves, so that redisplays work again while the user fills the
      // entry in.
      validatingAll_ = false;
      select(number);
      return false;
    }
  }
  validatingAll_ = false;
  return true;
}

// --- Display --------------------------------------------------------------------------------

void ParameterWindow::redisplay() {
  if (validatingAll_) return;
  for (const ControlDef& def : controlTable()) redrawControl(def.number);
}

void ParameterWindow::redrawControl(int number) {
  QWidget* widget = control(number);
  switch (controlDef(number).kind) {
    case ControlKind::Entry:
    case ControlKind::ConceptEntry: {
      auto* entry = static_cast<QLineEdit*>(widget);
      const QString shown = q(bindings_.shown(number));
      // Setting the text would move the cursor to the end, so an unchanged entry is left alone.
      // Typing that has not completed is replaced by the stored value.
      if (entry->text() != shown) entry->setText(shown);
      entry->setModified(false);
      break;
    }
    case ControlKind::SequenceSpin:
    case ControlKind::DateSpin:
      static_cast<PictureSpinBox*>(widget)->setShownText(q(bindings_.shown(number)));
      break;
    case ControlKind::CheckBox:
      static_cast<QCheckBox*>(widget)->setChecked(bindings_.ticked(number));
      break;
    case ControlKind::Display: {
      auto* label = static_cast<QLabel*>(widget);
      const QString shown = q(bindings_.shown(number));
      if (label->text() != shown) label->setText(shown);
      break;
    }
    case ControlKind::Progress:
      static_cast<QProgressBar*>(widget)->setValue(bindings_.progress());
      break;
    default:
      break;
  }
}

void ParameterWindow::redisplayRunState() {
  if (validatingAll_) return;
  // Redraws only these controls, so a run that reports often does not rewrite the whole table.
  for (int number : {control::NMBEMP, control::REGTTL, control::NROCNS}) redrawControl(number);
}

void ParameterWindow::paintNow() {
  // repaint draws at once, whereas update would wait for the event loop, which may not turn during
  // a run.
  repaint();
}

void ParameterWindow::paintRunStateNow() {
  // The progress bar paints itself when its value changes what it shows.
  for (int number : {control::NMBEMP, control::NROCNS}) control(number)->repaint();
}

void ParameterWindow::showMessage(const QString& text, const QString& caption, bool stopIcon) {
  QMessageBox box(stopIcon ? QMessageBox::Critical : QMessageBox::Warning, caption, text,
                  QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("message"));
  // exec runs its own event loop, so queued events can be delivered while the box is open.
  box.exec();
  takeBackActivation();
}

void ParameterWindow::takeBackActivation() {
  // A hidden window is not brought up, and one already active is left as it is.
  if (isVisible() && !isActiveWindow()) {
    raise();
    activateWindow();
  }
}

// --- What the look-ups need -----------------------------------------------------------------

void ParameterWindow::select(int number) {
  // Labels, click-only and disabled controls are skipped towards higher numbers: if 11 is
  // disabled, 12 is tried, then 13. With no match up to the last control, the focus stays where it
  // was.
  for (int n = number; n <= kLastControl; ++n) {
    QWidget* widget = control(n);
    if (widget && (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled()) {
      widget->setFocus(Qt::OtherFocusReason);
      showStatusMessage(widget);  // also before the window is active
      return;
    }
  }
}

void ParameterWindow::setBusy(bool busy) {
  if (busy) {
    // Qt stacks override cursors, so each true needs exactly one false; BusyCursor pairs them even
    // when a fetch throws.
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void ParameterWindow::setRequired(int number, bool required) {
  // Takes effect twice: a blank entry then goes through its look-up, and validateAll refuses to
  // close while it is blank.
  required_[number] = required;
}

bool ParameterWindow::isRequired(int number) const {
  const auto found = required_.find(number);
  // A control never passed to setRequired counts as optional.
  return found != required_.end() && found->second;
}

}  // namespace dorka::dialog
