#pragma once
// Day numbers (the suite's dates) and Qt's dates.
#include <QDate>
#include <cstdint>

namespace dorka::suite {

// An invalid QDate for day numbers of 0 or less.
QDate dateFromDayNumber(std::int32_t dayNumber);
// 0 for an invalid date.
std::int32_t dayNumberFromDate(const QDate& date);
std::int32_t todayDayNumber();

}  // namespace dorka::suite
