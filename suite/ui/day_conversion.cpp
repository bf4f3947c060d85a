/*
 * Both directions go through year, month and day; 0 gives an invalid date and an invalid date
 * gives 0, so "no date" survives a round trip.
 */
#include "suite/ui/day_conversion.h"

#include "suite/day_number.h"

namespace dorka::suite {

QDate dateFromDayNumber(std::int32_t dayNumber) {
  if (dayNumber <= 0) return {};
  const CivilDate civil = civilFromDayNumber(dayNumber);
  return QDate(static_cast<int>(civil.year), civil.month, civil.day);
}

std::int32_t dayNumberFromDate(const QDate& date) {
  if (!date.isValid()) return 0;
  return dayNumberFromCivil(date.year(), date.month(), date.day());
}

std::int32_t todayDayNumber() {
  return dayNumberFromDate(QDate::currentDate());
}

}  // namespace dorka::suite
