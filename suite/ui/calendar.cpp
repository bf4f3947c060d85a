#include "suite/ui/calendar.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "suite/ui/browsers.h"
#include "suite/ui/day_conversion.h"

namespace dorka::suite {

CalendarDialog::CalendarDialog(const QDate& opening, QWidget* parent)
    : QDialog(parent),
      calendar_(new QCalendarWidget(this)),
      accept_(new QPushButton(QStringLiteral("Aceptar"), this)),
      cancel_(new QPushButton(QStringLiteral("Cancelar"), this)) {
  setWindowTitle(QStringLiteral("Calendario"));
  setObjectName(QStringLiteral("CalendarDialog"));
  calendar_->setObjectName(QStringLiteral("calendar"));
  accept_->setObjectName(QStringLiteral("accept"));
  cancel_->setObjectName(QStringLiteral("cancel"));
  // Any date a day number can hold from the first of January of year 1 on.
  calendar_->setMinimumDate(QDate(1, 1, 1));
  calendar_->setMaximumDate(QDate(9999, 12, 31));
  calendar_->setGridVisible(true);
  calendar_->setSelectedDate(opening);
  calendar_->setCurrentPage(opening.year(), opening.month());
  accept_->setDefault(true);
  cancel_->setAutoDefault(false);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(accept_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(calendar_);
  layout->addLayout(buttons);

  connect(calendar_, &QCalendarWidget::activated, this, &QDialog::accept);
  connect(accept_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  calendar_->setFocus();
}

QDate CalendarDialog::selectedDate() const {
  return calendar_->selectedDate();
}

std::int32_t O_CALENDAR(std::int32_t dayNumber) {
  const QDate given = dateFromDayNumber(dayNumber);
  CalendarDialog dialog(given.isValid() ? given : QDate::currentDate(),
                        QApplication::activeWindow());
  if (dialog.exec() != QDialog::Accepted) return dayNumber;
  return dayNumberFromDate(dialog.selectedDate());
}

}  // namespace dorka::suite
