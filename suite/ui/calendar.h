#pragma once
// The suite's calendar: a month view with Aceptar and Cancelar, in Spanish whatever the
// process's locale, its names without accents as the suite writes them.
#include <QDate>
#include <QDialog>
#include <QString>

class QCalendarWidget;
class QPushButton;

namespace dorka::suite {

// The day names over the calendar's columns: "lun" ... "mie" ... "sab", "dom".
QString calendarDayName(Qt::DayOfWeek day);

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
