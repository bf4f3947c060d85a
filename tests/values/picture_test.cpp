/*
 * Checks the fixed-width pictures that show numbers and day numbers, and the readers that take
 * typed numbers and dates back in. Each rule is a table of cases fed to one parameterised test, so
 * a new case needs only a new row. On the way out, a value that does not fit turns into hashes of
 * the picture's full width. On the way in, text that breaks the form gives no value, while blank
 * text is accepted as 0.
 */
#include "generate/picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "suite/day_number.h"

namespace dorka {
namespace {

// The value is kept as text so that 12.345 or a number of 401 digits reaches format exactly,
// without passing through a double.
struct NumericCase {
  NumericPicture picture;
  std::string value;  // read by the text-to-number rule
  std::string shown;
};

class Numeric : public testing::TestWithParam<NumericCase> {};

// One body serves the four numeric pictures, since each case carries its own picture.
TEST_P(Numeric, RoundsFillsAndOverflowsToHashes) {
  const NumericCase& c = GetParam();
  EXPECT_EQ(format(c.picture, Decimal::parse(c.value)), c.shown) << "value " << c.value;
}

// Short names for the table rows below.
constexpr auto N6 = NumericPicture::N6;
constexpr auto N_12 = NumericPicture::N_12;
constexpr auto N02 = NumericPicture::N02;
constexpr auto N_6_2 = NumericPicture::N_6_2;

// The comma takes one of the six places, so 99,999 is the largest value that fits. Rounding comes
// before the fit is judged: 99999.5 becomes 100000 and overflows, while -0.4 becomes 0 and is
// shown without a sign. A value still negative after rounding gives hashes.
INSTANTIATE_TEST_SUITE_P(
    N6, Numeric,
    testing::Values(NumericCase{N6, "0", "     0"}, NumericCase{N6, "1", "     1"},
                    NumericCase{N6, "999", "   999"}, NumericCase{N6, "1000", " 1,000"},
                    NumericCase{N6, "1234", " 1,234"}, NumericCase{N6, "65535", "65,535"},
                    NumericCase{N6, "99999", "99,999"}, NumericCase{N6, "100000", "######"},
                    NumericCase{N6, "1.5", "     2"}, NumericCase{N6, "0.4", "     0"},
                    NumericCase{N6, "-0.4", "     0"}, NumericCase{N6, "-1", "######"},
                    NumericCase{N6, "99999.5", "######"}));

// Without commas the twelve places hold up to 999999999999. Halves round up, so 12.5 shows 13, and
// a value of 41 digits must give hashes just as 1000000000000 does.
INSTANTIATE_TEST_SUITE_P(N_12, Numeric,
                         testing::Values(NumericCase{N_12, "0", "           0"},
                                         NumericCase{N_12, "1234567", "     1234567"},
                                         NumericCase{N_12, "65535", "       65535"},
                                         NumericCase{N_12, "12.5", "          13"},
                                         NumericCase{N_12, "999999999999", "999999999999"},
                                         NumericCase{N_12, "1000000000000", "############"},
                                         NumericCase{N_12, "-5", "############"},
                                         NumericCase{N_12, "1" + std::string(40, '0'),
                                                     "############"}));

// Missing places are filled with zeros instead of blanks. 99.4 rounds down to 99 and fits, but
// 99.5 rounds to 100 and needs a third place.
INSTANTIATE_TEST_SUITE_P(
    N02, Numeric,
    testing::Values(NumericCase{N02, "0", "00"}, NumericCase{N02, "5", "05"},
                    NumericCase{N02, "7", "07"}, NumericCase{N02, "11", "11"},
                    NumericCase{N02, "99", "99"}, NumericCase{N02, "99.4", "99"},
                    NumericCase{N02, "99.5", "##"}, NumericCase{N02, "100", "##"},
                    NumericCase{N02, "65535", "##"}, NumericCase{N02, "-1", "##"}));

// Two decimals are shown, which leaves three places before the point. 999.994 rounds to 999.99 and
// fits, while 999.995 rounds to 1000.00 and needs seven places. On the negative side -0.001 rounds
// to zero and is shown, but -0.005 rounds away from zero to -0.01 and gives hashes.
INSTANTIATE_TEST_SUITE_P(
    N_6_2, Numeric,
    testing::Values(NumericCase{N_6_2, "0", "  0.00"}, NumericCase{N_6_2, "0.5", "  0.50"},
                    NumericCase{N_6_2, "0.005", "  0.01"}, NumericCase{N_6_2, "0.004", "  0.00"},
                    NumericCase{N_6_2, "90", " 90.00"}, NumericCase{N_6_2, "30.75", " 30.75"},
                    NumericCase{N_6_2, "12.345", " 12.35"}, NumericCase{N_6_2, "110", "110.00"},
                    NumericCase{N_6_2, "999.99", "999.99"}, NumericCase{N_6_2, "999.994", "999.99"},
                    NumericCase{N_6_2, "999.995", "######"}, NumericCase{N_6_2, "1000", "######"},
                    NumericCase{N_6_2, "-0.001", "  0.00"}, NumericCase{N_6_2, "-0.005", "######"},
                    NumericCase{N_6_2, "-5", "######"},
                    NumericCase{N_6_2, "1" + std::string(400, '0'), "######"}));

// Covers the overload for 64-bit integers, including both ends of the type, where the digits far
// exceed the picture.
TEST(Picture, WholeNumbersAsTheirDecimals) {
  EXPECT_EQ(format(N6, std::int64_t{65535}), "65,535");
  EXPECT_EQ(format(N02, std::int64_t{5}), "05");
  EXPECT_EQ(format(N_12, std::numeric_limits<std::int64_t>::max()), "############");
  EXPECT_EQ(format(N_12, std::numeric_limits<std::int64_t>::min()), "############");
  EXPECT_EQ(format(N_6_2, std::int64_t{7}), "  7.00");
  // Whole numbers take their own digits, not the Decimal's rounding: the same texts.
  constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max();
  for (const NumericPicture picture : {N6, N_12, N02, N_6_2}) {
    // The values stand on both sides of the widths: 99 and 100 for N02, 999 and 1000 for the first
    // comma and for N_6_2, 999999999999 and 1000000000000 for N_12. The minimum is written as
    // -kLimit - 1 because its positive digits do not fit the type.
    for (const std::int64_t value :
         {std::int64_t{0}, std::int64_t{-1}, std::int64_t{9}, std::int64_t{99}, std::int64_t{100},
          std::int64_t{999}, std::int64_t{1000}, std::int64_t{999999}, std::int64_t{1000000},
          std::int64_t{999999999999}, std::int64_t{1000000000000}, kLimit, -kLimit - 1}) {
      EXPECT_EQ(format(picture, value), format(picture, Decimal(value))) << value;
    }
  }
}

// One day number with its expected text in both date pictures, eight characters for d12 and ten
// for d6.
struct DateCase {
  std::int32_t dayNumber;
  std::string d12;
  std::string d6;
};

class Dates : public testing::TestWithParam<DateCase> {};

TEST_P(Dates, D12AndD6) {
  EXPECT_EQ(format(DatePicture::D12, GetParam().dayNumber), GetParam().d12);
  EXPECT_EQ(format(DatePicture::D6, GetParam().dayNumber), GetParam().d6);
}

// Day 1 is 01.01.0001. Zero and negative day numbers mean no date and give blanks of the full
// width, whereas days from the year 10000 on give hashes, because the year no longer fits four
// digits.
INSTANTIATE_TEST_SUITE_P(
    Picture, Dates,
    testing::Values(DateCase{dayNumberFromCivil(2026, 1, 1), "20260101", "01.01.2026"},
                    DateCase{dayNumberFromCivil(2026, 7, 20), "20260720", "20.07.2026"},
                    DateCase{dayNumberFromCivil(2026, 1, 31), "20260131", "31.01.2026"},
                    DateCase{1, "00010101", "01.01.0001"},
                    DateCase{dayNumberFromCivil(9999, 12, 31), "99991231", "31.12.9999"},
                    DateCase{dayNumberFromCivil(10000, 1, 1), "########", "##########"},
                    DateCase{std::numeric_limits<std::int32_t>::max(), "########", "##########"},
                    DateCase{0, "        ", "          "}, DateCase{-5, "        ", "          "},
                    DateCase{std::numeric_limits<std::int32_t>::min(), "        ", "          "}));

// An empty optional means the text is refused, which differs from 0, the accepted reading of a
// blank field.
struct TypedNumber {
  const char* typed;
  std::optional<std::int64_t> value;
};

class ReadWholeNumber : public testing::TestWithParam<TypedNumber> {};

TEST_P(ReadWholeNumber, DigitsWithOptionalCommaGroups) {
  EXPECT_EQ(readWholeNumber(GetParam().typed), GetParam().value) << '"' << GetParam().typed << '"';
}

// Commas are optional, but once used they must set off groups of three: "1,234,567" is read, while
// "1234,567" fails on its four-digit first group and "1,23" on its short last one. Blanks around
// the number are ignored, a tab is not. One past the 64-bit maximum is refused rather than
// wrapped.
INSTANTIATE_TEST_SUITE_P(
    Picture, ReadWholeNumber,
    testing::Values(TypedNumber{"", 0}, TypedNumber{"   ", 0}, TypedNumber{"1", 1},
                    TypedNumber{"65535", 65535}, TypedNumber{" 65,535 ", 65535},
                    TypedNumber{"1,234", 1234}, TypedNumber{"1,234,567", 1234567},
                    TypedNumber{"007", 7}, TypedNumber{"9223372036854775807", INT64_MAX},
                    TypedNumber{"-1", std::nullopt}, TypedNumber{"+1", std::nullopt},
                    TypedNumber{"1,23", std::nullopt}, TypedNumber{"12,3456", std::nullopt},
                    TypedNumber{",123", std::nullopt}, TypedNumber{"123,", std::nullopt},
                    TypedNumber{"1,,234", std::nullopt}, TypedNumber{"1234,567", std::nullopt},
                    TypedNumber{"12 34", std::nullopt}, TypedNumber{"1.5", std::nullopt},
                    TypedNumber{"abc", std::nullopt}, TypedNumber{"\t1", std::nullopt},
                    TypedNumber{"9223372036854775808", std::nullopt},
                    TypedNumber{"99999999999999999999", std::nullopt}));

// As with typed numbers, an empty optional is a refusal and 0 stands for a field left blank.
struct TypedDate {
  const char* typed;
  std::optional<std::int32_t> dayNumber;
};

class ReadDate : public testing::TestWithParam<TypedDate> {};

TEST_P(ReadDate, DayMonthYearOfARealDate) {
  EXPECT_EQ(readDate(GetParam().typed), GetParam().dayNumber) << '"' << GetParam().typed << '"';
}

// Day and month take one or two digits and the year exactly four, so "1.2.2026" is the first of
// February but "1.2.26" and "001.02.2026" are refused. The date must exist: 29.02 is accepted in
// 2024, a leap year, and refused in 2023. Blank text gives 0, the day number that the date
// pictures show as blanks.
INSTANTIATE_TEST_SUITE_P(
    Picture, ReadDate,
    testing::Values(TypedDate{"31.01.2026", dayNumberFromCivil(2026, 1, 31)},
                    TypedDate{"1.2.2026", dayNumberFromCivil(2026, 2, 1)},
                    TypedDate{" 01.02.2026  ", dayNumberFromCivil(2026, 2, 1)},
                    TypedDate{"29.02.2024", dayNumberFromCivil(2024, 2, 29)},
                    TypedDate{"01.01.0001", 1}, TypedDate{"", 0}, TypedDate{"   ", 0},
                    TypedDate{"29.02.2023", std::nullopt}, TypedDate{"31.04.2026", std::nullopt},
                    TypedDate{"32.01.2026", std::nullopt}, TypedDate{"00.01.2026", std::nullopt},
                    TypedDate{"01.13.2026", std::nullopt}, TypedDate{"01.00.2026", std::nullopt},
                    TypedDate{"01.02.0000", std::nullopt}, TypedDate{"1.2.26", std::nullopt},
                    TypedDate{"01.02.02026", std::nullopt}, TypedDate{"001.02.2026", std::nullopt},
                    TypedDate{"01/02/2026", std::nullopt}, TypedDate{"01.02.2026x", std::nullopt},
                    TypedDate{".02.2026", std::nullopt}, TypedDate{"1..2026", std::nullopt},
                    TypedDate{"01.02.", std::nullopt}, TypedDate{"a.b.cdef", std::nullopt},
                    TypedDate{"-1.02.2026", std::nullopt}));

}  // namespace
}  // namespace dorka
