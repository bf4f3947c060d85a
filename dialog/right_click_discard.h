#pragma once
// When the procedure is entered with the right mouse button down (the click that chose it in
// the suite's menu), what is left of that click must not reach the new window: its release and
// the context-menu event it raises are discarded until the next press of any button.
#include <QObject>
#include <QPointer>

class QWidget;

namespace dorka::dialog {

class RightClickDiscard final : public QObject {
  Q_OBJECT

 public:
  // Records whether the right button is down now.
  RightClickDiscard();
  ~RightClickDiscard() override;
  // The window whose events are filtered.
  void watch(QWidget* window);
  bool active() const { return active_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool concernsWindow(QObject* watched) const;

  bool active_ = false;
  QPointer<QWidget> window_;
};

}  // namespace dorka::dialog
