/*
 * Checks the conversions between day numbers, civil dates and ISO text, where day 1 is 0001-01-01.
 * Tables of known and rejected texts fix the format, a walk over ten thousand years checks the
 * calendar against itself, and the last tests cover the ends of the int32 range. Zero is the
 * answer for an invalid date, but it is also the number of the last day of year 0.
 */
#include "suite/day_number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace dorka {
namespace {

constexpr std::int32_t kMaxDay = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMinDay = std::numeric_limits<std::int32_t>::min();

// Reference values: Python's date.toordinal() counts the same way (0001-01-01 is 1).
struct KnownDay {
  const char* iso;
  std::int32_t dayNumber;
};

class KnownDays : public testing::TestWithParam<KnownDay> {};

// Both directions are checked from one row, so a matching error in the two conversions cannot
// cancel out.
TEST_P(KnownDays, IsoTextAndDayNumberAgree) {
  const KnownDay& known = GetParam();
  EXPECT_EQ(dayNumberFromIso(known.iso), known.dayNumber);
  EXPECT_EQ(isoFromDayNumber(known.dayNumber), std::string(known.iso));
}

// The rows sit around leap days: 0004-02-29 is 3 x 365 + 31 + 29 = 1155, and 1900-02-28 and
// 1900-03-01 are neighbours because 1900 has no leap day. The last two rows cross from four-digit
// to five-digit years.
INSTANTIATE_TEST_SUITE_P(
    DayNumber, KnownDays,
    testing::Values(KnownDay{"0001-01-01", 1}, KnownDay{"0001-01-02", 2},
                    KnownDay{"0004-02-29", 1155}, KnownDay{"1582-10-15", 577736},
                    KnownDay{"1600-02-29", 584082}, KnownDay{"1900-02-28", 693654},
                    KnownDay{"1900-03-01", 693655}, KnownDay{"1970-01-01", 719163},
                    KnownDay{"2000-02-29", 730179}, KnownDay{"2024-02-29", 738945},
                    KnownDay{"2026-01-31", 739647}, KnownDay{"9999-12-31", 3652059},
                    KnownDay{"10000-01-01", 3652060}));

class RejectedIsoTexts : public testing::TestWithParam<const char*> {};

TEST_P(RejectedIsoTexts, GiveNoDate) {
  EXPECT_EQ(dayNumberFromIso(GetParam()), 0);
}

// The format is strict: two digits for month and day, at least four for the year, and no sign,
// blank, era or time around them. Year 0 is refused in text, although dayNumberFromCivil counts
// it.
INSTANTIATE_TEST_SUITE_P(DayNumber, RejectedIsoTexts,
                         testing::Values("", "2026", "2026-01", "2026-1-05", "2026-01-5",
                                         "26-01-05", "2026/01/05", " 2026-01-05", "2026-01-05 ",
                                         "2026-01-05 BC", "0044-03-15 BC", "0000-01-01",
                                         "0000-12-31", "-0001-01-01", "+2026-01-05", "2026-13-01",
                                         "2026-00-10", "2026-01-00", "2026-01-32", "2023-02-29",
                                         "2023-02-30", "1900-02-29", "2100-02-29", "2026-04-31",
                                         "abcd-ef-gh", "2026-01-05T10:00:00", "2026-01-05 10:00:00",
                                         "infinity", "-infinity", "2026-01-0x"));

TEST(DayNumber, CivilDatesThatDoNotExistGiveNoDate) {
  EXPECT_EQ(dayNumberFromCivil(2026, 13, 1), 0);
  EXPECT_EQ(dayNumberFromCivil(2026, 0, 1), 0);
  EXPECT_EQ(dayNumberFromCivil(2026, 2, 29), 0);
  EXPECT_EQ(dayNumberFromCivil(2026, 1, 0), 0);
  EXPECT_NE(dayNumberFromCivil(2028, 2, 29), 0);
}

TEST(DayNumber, YearsBeforeOneAreNoDates) {
  // This 0 is a real count, the day before day 1, and not a refusal; the next line shows the count
  // going on below it.
  EXPECT_EQ(dayNumberFromCivil(0, 12, 31), 0);
  EXPECT_EQ(dayNumberFromCivil(0, 12, 30), -1);
  EXPECT_LT(dayNumberFromCivil(-100, 6, 1), 0);
  EXPECT_EQ(isoFromDayNumber(0), std::nullopt);
  EXPECT_EQ(isoFromDayNumber(-1), std::nullopt);
  EXPECT_EQ(isoFromDayNumber(kMinDay), std::nullopt);
}

// Each date must follow the one before by one of three steps: next day, first of next month, or
// first of next year. With day 1 fixed by the asserts, this pins every later date up to
// 10000-01-01, which is day 3652060.
TEST(DayNumber, EveryDayFromYearOneToTenThousandFollowsTheDayBefore) {
  CivilDate previous = civilFromDayNumber(1);
  ASSERT_EQ(previous.year, 1);
  ASSERT_EQ(previous.month, 1);
  ASSERT_EQ(previous.day, 1);
  for (std::int32_t dayNumber = 2; dayNumber <= 3652060; ++dayNumber) {
    const CivilDate date = civilFromDayNumber(dayNumber);
    const bool nextDayOfMonth =
        date.year == previous.year && date.month == previous.month && date.day == previous.day + 1;
    const bool firstOfNextMonth = date.year == previous.year && date.month == previous.month + 1 &&
                                  date.day == 1 &&
                                  previous.day == daysInMonth(previous.year, previous.month);
    const bool firstOfNextYear = date.year == previous.year + 1 && date.month == 1 &&
                                 date.day == 1 && previous.month == 12 && previous.day == 31;
    ASSERT_TRUE(nextDayOfMonth || firstOfNextMonth || firstOfNextYear)
        << "day " << dayNumber << " is " << date.year << "-" << date.month << "-" << date.day;
    ASSERT_EQ(dayNumberFromCivil(date.year, date.month, date.day), dayNumber);
    previous = date;
  }
}

TEST(DayNumber, IsoRoundTripsOverARange) {
  // Steps of 997 days give about four thousand samples, and the limit lies beyond day 3652060, so
  // years of five digits are included.
  for (std::int32_t dayNumber = 1; dayNumber < 4'000'000; dayNumber += 997) {
    const auto iso = isoFromDayNumber(dayNumber);
    ASSERT_TRUE(iso.has_value());
    ASSERT_EQ(dayNumberFromIso(*iso), dayNumber) << *iso;
  }
}

TEST(DayNumber, LeapYearLengths) {
  EXPECT_EQ(daysInMonth(2000, 2), 29);
  EXPECT_EQ(daysInMonth(1900, 2), 28);
  EXPECT_EQ(daysInMonth(2024, 2), 29);
  EXPECT_EQ(daysInMonth(2023, 2), 28);
  // A month outside 1 to 12 has length 0, so no day can be valid in it.
  EXPECT_EQ(daysInMonth(2023, 13), 0);
  EXPECT_EQ(dayNumberFromIso("2001-01-01") - dayNumberFromIso("2000-01-01"), 366);
  EXPECT_EQ(dayNumberFromIso("1901-01-01") - dayNumberFromIso("1900-01-01"), 365);
}

TEST(DayNumber, HugeYearsSaturateInsteadOfOverflowing) {
  EXPECT_EQ(dayNumberFromCivil(std::numeric_limits<std::int64_t>::max(), 12, 31), kMaxDay);
  EXPECT_EQ(dayNumberFromCivil(std::numeric_limits<std::int64_t>::min(), 1, 1), kMinDay);
  // Six million years of about 365.2425 days are some 2.19 thousand million days, just past the
  // int32 maximum of 2147483647.
  EXPECT_EQ(dayNumberFromCivil(6'000'000, 1, 1), kMaxDay);
  EXPECT_EQ(dayNumberFromCivil(-6'000'000, 1, 1), kMinDay);
  EXPECT_EQ(dayNumberFromIso("99999999-01-01"), kMaxDay);
  // This year does not fit 64 bits either, so reading the digits has to saturate before any day is
  // counted.
  EXPECT_EQ(dayNumberFromIso("123456789012345678901234567890-01-01"), kMaxDay);
}

TEST(DayNumber, TheWholeInt32RangeHasADate) {
  // Civil dates go the whole way down, including day 0 and negative years; only the ISO text stops
  // at day 1.
  for (const std::int32_t dayNumber : {kMinDay, kMinDay + 1, -1, 0, 1, kMaxDay - 1, kMaxDay}) {
    const CivilDate date = civilFromDayNumber(dayNumber);
    EXPECT_EQ(dayNumberFromCivil(date.year, date.month, date.day), dayNumber);
  }
  EXPECT_EQ(isoFromDayNumber(kMaxDay), std::string("5879611-07-11"));
  EXPECT_EQ(dayNumberFromIso("5879611-07-11"), kMaxDay);
  // One day past the last one saturates to the same number, so kMaxDay can stand for that date or
  // for anything later.
  EXPECT_EQ(dayNumberFromIso("5879611-07-12"), kMaxDay);
}

}  // namespace
}  // namespace dorka
