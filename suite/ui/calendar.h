#pragma once
// The suite's calendar: a month view with Aceptar and Cancelar.
#include <QDate>
#include <QDialog>

class QCalendarWidget;
class QPushButton;

namespace dorka::suite {

class CalendarDialog final : public QDialog {
  Q_OBJECT

 public:
  explicit CalendarDialog(const QDate& opening, QWidget* parent = nullptr);

  QDate selectedDate() const;
  QCalendarWidget* calendar() const { return calendar_; }
  QPushButton* acceptButton() const { return accept_; }
  QPushButton* cancelButton() const { return cancel_; }

 private:
  QCalendarWidget* calendar_;
  QPushButton* accept_;
  QPushButton* cancel_;
};

}  // namespace dorka::suite
