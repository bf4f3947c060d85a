/*
 * Shows a modal month calendar and returns the day chosen as a day number. O_CALENDAR converts the
 * number to a date, runs CalendarDialog on it and converts the selection back. The dialog swaps
 * the item delegate of the calendar's inner table view, so that the row of day names is painted
 * through calendarDayName(), in Spanish without accents, while the day cells still go to the
 * delegate found there.
 */
#include "suite/ui/calendar.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include "suite/ui/browsers.h"
#include "suite/ui/day_conversion.h"

namespace dorka::suite {

namespace {

// Its month names have no accents; two of its day names do.
const QLocale& calendarLocale() {
  static const QLocale spanish(QLocale::Spanish, QLocale::LatinAmerica);
  return spanish;
}

// Form D splits an accented letter into the letter and a nonspacing mark, and the marks are then
// dropped: mié becomes mie. An ñ would likewise become n.
QString withoutAccents(const QString& text) {
  QString plain;
  for (const QChar c : text.normalized(QString::NormalizationForm_D)) {
    if (c.category() != QChar::Mark_NonSpacing) plain += c;
  }
  return plain;
}

// The calendar's own delegate paints the days; the row of day names it would paint from the
// locale, accents and all, is painted here with the suite's names.
class DayNamesDelegate final : public QStyledItemDelegate {
 public:
  DayNamesDelegate(QCalendarWidget* calendar, QAbstractItemDelegate* days, QObject* parent)
      : QStyledItemDelegate(parent), calendar_(calendar), days_(days) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    if (index.row() != 0) {
      days_->paint(painter, option, index);
      return;
    }
    const int first = calendar_->firstDayOfWeek();
    // Days run from Monday 1 to Sunday 7. With first at 1, column 0 gives 1 and column 6 gives 7;
    // with first at 7, column 1 gives 7 % 7 + 1 = 1. This counts on column 0 being a day, hence
    // NoVerticalHeader in the constructor.
    const auto day = static_cast<Qt::DayOfWeek>((first - 1 + index.column()) % 7 + 1);
    painter->save();
    const QVariant background = index.data(Qt::BackgroundRole);
    painter->fillRect(option.rect, background.canConvert<QBrush>() ? background.value<QBrush>()
                                                                   : option.palette.base());
    const QVariant foreground = index.data(Qt::ForegroundRole);
    painter->setPen(foreground.canConvert<QBrush>() ? foreground.value<QBrush>().color()
                                                    : option.palette.text().color());
    const QVariant font = index.data(Qt::FontRole);
    painter->setFont(font.canConvert<QFont>() ? font.value<QFont>() : option.font);
    painter->drawText(option.rect, Qt::AlignCenter, calendarDayName(day));
    painter->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return days_->sizeHint(option, index);
  }

 private:
  QCalendarWidget* calendar_;
  QAbstractItemDelegate* days_;
};

}  // namespace

QString calendarDayName(Qt::DayOfWeek day) {
  return withoutAccents(calendarLocale().dayName(day, QLocale::ShortFormat));
}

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
  calendar_->setLocale(calendarLocale());
  calendar_->setFirstDayOfWeek(Qt::Monday);
  calendar_->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
  calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  // The view is found by the name Qt gives it internally; if none has that name, the day names
  // stay as the locale writes them.
  if (auto* view = calendar_->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"))) {
    // setItemDelegate() neither deletes the old delegate, which stays usable for the day cells,
    // nor owns the new one, whose parent is therefore the view.
    view->setItemDelegate(new DayNamesDelegate(calendar_, view->itemDelegate(), view));
  }
  calendar_->setSelectedDate(opening);
  calendar_->setCurrentPage(opening.year(), opening.month());
  accept_->setDefault(true);
  // Keeps Cancelar from becoming the default button when it has the focus.
  cancel_->setAutoDefault(false);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(accept_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(calendar_);
  layout->addLayout(buttons);

  // Sent on a double click or Enter on a day; a single click only moves the selection.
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
  // The number comes back unchanged, so 0, which opens at today, still returns 0 when cancelled.
  if (dialog.exec() != QDialog::Accepted) return dayNumber;
  return dayNumberFromDate(dialog.selectedDate());
}

}  // namespace dorka::suite
