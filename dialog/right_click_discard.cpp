/*
 * Filters the whole application's events, but only if the right button is down at construction.
 * Until the next press, right-button releases and context menus aimed at the watched window are
 * swallowed; that press ends the filtering for good.
 */
#include "dialog/right_click_discard.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace dorka::dialog {

RightClickDiscard::RightClickDiscard()
    : active_(QGuiApplication::mouseButtons().testFlag(Qt::RightButton)) {
  if (active_) qApp->installEventFilter(this);
}

RightClickDiscard::~RightClickDiscard() {
  if (qApp) qApp->removeEventFilter(this);
}

void RightClickDiscard::watch(QWidget* window) {
  window_ = window;
}

// False before watch() and once the window is destroyed, since the QPointer is then null.
bool RightClickDiscard::concernsWindow(QObject* watched) const {
  auto* widget = qobject_cast<QWidget*>(watched);
  return widget && window_ && (widget == window_ || window_->isAncestorOf(widget));
}

bool RightClickDiscard::eventFilter(QObject* watched, QEvent* event) {
  if (!active_) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      active_ = false;  // a new click: from here on everything is the user's
      qApp->removeEventFilter(this);
      return false;
    case QEvent::MouseButtonRelease:
      // Releases of other buttons, or outside the window, pass through.
      return concernsWindow(watched) &&
             static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
    case QEvent::ContextMenu:
      return concernsWindow(watched);
    default:
      return false;
  }
}

}  // namespace dorka::dialog
