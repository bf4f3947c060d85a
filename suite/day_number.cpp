#include "suite/day_number.h"

#include <cstdio>
#include <limits>

namespace dorka {

namespace {

// 0001-01-01 counted from 1970-01-01 is -719162; it is day 1.
constexpr std::int64_t kDayOneFromUnixEpoch = -719162;

// Beyond this many years either way every date saturates the int32 day range (about 5.88
// million years), and the arithmetic below stays far from int64 overflow.
constexpr std::int64_t kYearLimit = 6'000'000;

constexpr std::int32_t kMaxDay = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMinDay = std::numeric_limits<std::int32_t>::min();

bool isLeapYear(std::int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Howard Hinnant's days_from_civil: days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;                                   // [0, 399]
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;  // [0, 365]
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;           // [0, 146096]
  return era * 146097 + doe - 719468;
}

// Howard Hinnant's civil_from_days.
CivilDate civilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;                                       // [0, 146096]
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // [0, 399]
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);                // [0, 365]
  const std::int64_t mp = (5 * doy + 2) / 153;                                     // [0, 11]
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return CivilDate{yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Two ASCII digits at `pos`, or -1.
int twoDigits(std::string_view text, std::size_t pos) {
  if (pos + 2 > text.size() || !isDigit(text[pos]) || !isDigit(text[pos + 1])) return -1;
  return (text[pos] - '0') * 10 + (text[pos + 1] - '0');
}

}  // namespace

int daysInMonth(std::int64_t year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

bool isValidCivil(std::int64_t year, int month, int day) {
  return day >= 1 && day <= daysInMonth(year, month);
}

std::int32_t dayNumberFromCivil(std::int64_t year, int month, int day) {
  if (!isValidCivil(year, month, day)) return 0;
  if (year > kYearLimit) return kMaxDay;
  if (year < -kYearLimit) return kMinDay;
  const std::int64_t dayNumber = daysFromCivil(year, month, day) - kDayOneFromUnixEpoch + 1;
  if (dayNumber > kMaxDay) return kMaxDay;
  if (dayNumber < kMinDay) return kMinDay;
  return static_cast<std::int32_t>(dayNumber);
}

CivilDate civilFromDayNumber(std::int32_t dayNumber) {
  return civilFromDays(static_cast<std::int64_t>(dayNumber) - 1 + kDayOneFromUnixEpoch);
}

std::int32_t dayNumberFromIso(std::string_view text) {
  // The year: four digits or more, as PostgreSQL prints years after 9999. A sign, a ' BC'
  // suffix or anything else around the date makes the text malformed.
  std::size_t yearDigits = 0;
  while (yearDigits < text.size() && isDigit(text[yearDigits])) ++yearDigits;
  if (yearDigits < 4) return 0;
  if (text.size() != yearDigits + 6 || text[yearDigits] != '-' || text[yearDigits + 3] != '-') {
    return 0;
  }
  const int month = twoDigits(text, yearDigits + 1);
  const int day = twoDigits(text, yearDigits + 4);
  if (month < 0 || day < 0) return 0;

  std::int64_t year = 0;
  for (std::size_t i = 0; i < yearDigits; ++i) {
    year = year * 10 + (text[i] - '0');
    if (year > kYearLimit) {  // saturates anyway; stop before the accumulator could overflow
      year = kYearLimit + 1;
      break;
    }
  }
  if (year < 1 || !isValidCivil(year, month, day)) return 0;
  return dayNumberFromCivil(year, month, day);
}

std::optional<std::string> isoFromDayNumber(std::int32_t dayNumber) {
  if (dayNumber <= 0) return std::nullopt;
  const CivilDate date = civilFromDayNumber(dayNumber);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04lld-%02d-%02d", static_cast<long long>(date.year),
                date.month, date.day);
  return std::string(buffer);
}

}  // namespace dorka
