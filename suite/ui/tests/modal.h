#pragma once
// Scripted users for modal dialogs: `onNextModal<T>(act)` runs `act` on the next dialog of type
// T that becomes the active modal widget, from inside that dialog's own event loop.
#include <QApplication>
#include <QTimer>
#include <functional>
#include <memory>

namespace dorka::testing {

// Whether the scripted act ran; tests check it, so a dialog that never opened fails them.
struct ModalSeen {
  bool seen = false;
};

template <class Dialog>
std::shared_ptr<ModalSeen> onNextModal(std::function<void(Dialog&)> act, int timeoutMs = 20000) {
  auto seen = std::make_shared<ModalSeen>();
  auto* timer = new QTimer(qApp);
  auto waited = std::make_shared<int>(0);
  constexpr int kTick = 5;
  QObject::connect(timer, &QTimer::timeout, timer, [timer, act, seen, waited, timeoutMs] {
    if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      seen->seen = true;
      act(*dialog);
    } else if ((*waited += kTick) > timeoutMs) {
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start(kTick);
  return seen;
}

}  // namespace dorka::testing
