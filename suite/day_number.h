#pragma once
// Day numbers as the suite's date columns and calendar use them: a 32-bit signed count of
// days, 0001-01-01 (proleptic Gregorian) is day 1; 0 or less means "no date".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dorka {

struct CivilDate {
  std::int64_t year;
  int month;  // 1..12
  int day;    // 1..31
};

// Days of a month of the proleptic Gregorian calendar; 0 for a month outside 1..12.
int daysInMonth(std::int64_t year, int month);
// The date exists in the proleptic Gregorian calendar (any year, 0 and negative included).
bool isValidCivil(std::int64_t year, int month, int day);

// Any valid Gregorian date; the result saturates to the int32 range. A date that does not
// exist (2023-02-30, month 13) gives 0, "no date".
std::int32_t dayNumberFromCivil(std::int64_t year, int month, int day);
// Defined for every int32 (years before 1 come out as 0 or negative).
CivilDate civilFromDayNumber(std::int32_t dayNumber);

// 'YYYY-MM-DD' (as SQLite stores it and PostgreSQL prints a DATE). NULL, malformed text, an
// impossible date (2023-02-30), a 'BC' date or a date before 0001-01-01 give 0.
std::int32_t dayNumberFromIso(std::string_view text);
// 'YYYY-MM-DD', or nothing for day numbers of 0 or less.
std::optional<std::string> isoFromDayNumber(std::int32_t dayNumber);

}  // namespace dorka
