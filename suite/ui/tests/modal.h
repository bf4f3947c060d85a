#pragma once
// Scripted users for modal dialogs: `onNextModal<T>(act)` runs `act` on the next dialog of type
// T that becomes the active modal widget, from inside that dialog's own event loop. The watch
// ends when the returned handle goes away (at the end of the test that asked for it), when it
// has acted, or after `timeoutMs`.
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

namespace dorka::testing {

// Whether the scripted act ran; tests check it, so a dialog that never opened fails them.
struct ModalSeen {
  bool seen = false;
  QPointer<QTimer> timer;
  ModalSeen() = default;
  ModalSeen(const ModalSeen&) = delete;
  ModalSeen& operator=(const ModalSeen&) = delete;
  ~ModalSeen() {
    if (timer) {
      timer->stop();
      timer->deleteLater();
    }
  }
};

template <class Dialog>
std::shared_ptr<ModalSeen> onNextModal(std::function<void(Dialog&)> act, int timeoutMs = 20000) {
  auto seen = std::make_shared<ModalSeen>();
  auto* timer = new QTimer(qApp);
  seen->timer = timer;
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  std::weak_ptr<ModalSeen> watch = seen;
  QObject::connect(timer, &QTimer::timeout, timer, [timer, act, watch, clock, timeoutMs] {
    const std::shared_ptr<ModalSeen> handle = watch.lock();
    if (!handle || clock->elapsed() > timeoutMs) {
      timer->stop();
      timer->deleteLater();
      return;
    }
    if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      handle->seen = true;
      act(*dialog);
    }
  });
  timer->start(5);
  return seen;
}

}  // namespace dorka::testing
