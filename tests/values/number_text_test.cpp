/*
 * Pins down how numbers become text and text becomes numbers, for doubles, exact decimals and
 * 64-bit whole numbers. The table of doubles runs through one parameterised test that compares
 * texts, while the other rules have a test each with their edge values. The closing test needs no
 * expected values: it takes the exact decimal's conversion as the reference and holds readDouble
 * to it, first on hand-picked texts and then on random ones.
 */
#include "generate/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>

namespace dorka {
namespace {

struct DoubleCase {
  double value;
  std::string text;
};

class DoubleText : public testing::TestWithParam<DoubleCase> {};

// Comparing texts rather than doubles matters for -0.0, which equals 0.0 as a number but would
// show a wrong "-0" here.
TEST_P(DoubleText, WholeValuesInFullOthersAtFifteenDigitsInPlainNotation) {
  EXPECT_EQ(numberText(GetParam().value), GetParam().text);
}

// The literal 9007199254740993.0 has no double of its own and is already 9007199254740992 when
// numberText gets it. 4503599627370495.5 does exist as a double: its first 15 digits are
// 450359962737049, the rest rounds them up to 450359962737050, and a zero fills the units place.
INSTANTIATE_TEST_SUITE_P(
    NumberText, DoubleText,
    testing::Values(
        // whole values: every digit
        DoubleCase{150.0, "150"}, DoubleCase{800000.0, "800000"}, DoubleCase{-15.0, "-15"},
        DoubleCase{1e20, "100000000000000000000"}, DoubleCase{0.0, "0"}, DoubleCase{-0.0, "0"},
        DoubleCase{9007199254740993.0, "9007199254740992"},
        // on either side of 2^63, where whole values leave machine words
        DoubleCase{9223372036854774784.0, "9223372036854774784"},
        DoubleCase{-9223372036854774784.0, "-9223372036854774784"},
        DoubleCase{9223372036854775808.0, "9223372036854775808"},
        DoubleCase{-9223372036854775808.0, "-9223372036854775808"},
        DoubleCase{18446744073709551616.0, "18446744073709551616"},
        // other values: 15 significant digits, trailing zeros dropped
        DoubleCase{2.5, "2.5"}, DoubleCase{-2.5, "-2.5"}, DoubleCase{0.1, "0.1"},
        DoubleCase{0.1 + 0.2, "0.3"}, DoubleCase{1.0 / 3.0, "0.333333333333333"},
        DoubleCase{2.0 / 3.0, "0.666666666666667"}, DoubleCase{1000000.0 / 3.0, "333333.333333333"},
        DoubleCase{1234567.891, "1234567.891"}, DoubleCase{-1234.5678, "-1234.5678"},
        DoubleCase{123456789.123456789, "123456789.123457"},
        // tiny values: no exponent
        DoubleCase{1.5e-7, "0.00000015"}, DoubleCase{-1.5e-7, "-0.00000015"},
        DoubleCase{1e-5, "0.00001"},
        DoubleCase{std::numeric_limits<double>::denorm_min(),
                   "0." + std::string(323, '0') + "494065645841247"},
        // values that round to a whole number at 15 digits are written as that number
        DoubleCase{0.9999999999999999, "1"}, DoubleCase{-0.9999999999999999, "-1"},
        DoubleCase{99999999999999.99, "100000000000000"},
        DoubleCase{1e15 + 0.5, "1000000000000000"},
        DoubleCase{4503599627370495.5, "4503599627370500"},
        // not numbers
        DoubleCase{std::nan(""), "0"}, DoubleCase{std::numeric_limits<double>::infinity(), "0"},
        DoubleCase{-std::numeric_limits<double>::infinity(), "0"}));

// The double nearest to 1e300 is not a power of ten, so its own digits appear after the first 17.
// The largest double has 309 digits, and the minus sign makes 310.
TEST(NumberText, HugeWholeDoublesKeepEveryDigit) {
  const std::string text = numberText(1e300);
  EXPECT_EQ(text.size(), 301u);
  EXPECT_EQ(text.substr(0, 40), "1000000000000000052504760255204420248704");
  EXPECT_EQ(numberText(-std::numeric_limits<double>::max()).size(), 310u);
}

TEST(NumberText, ExactDecimalsKeepEveryDigit) {
  EXPECT_EQ(numberText(Decimal::parse("2.5")), "2.5");
  EXPECT_EQ(numberText(Decimal::parse("2.500")), "2.5");
  EXPECT_EQ(numberText(Decimal::parse("-15")), "-15");
  EXPECT_EQ(numberText(Decimal::parse("-0.05")), "-0.05");
  EXPECT_EQ(numberText(Decimal::parse("-0.000")), "0");
  EXPECT_EQ(numberText(Decimal::parse("123456789012345678901234567890.123456789012345")),
            "123456789012345678901234567890.123456789012345");
  // The division hands back an optional, so the assertion must stop the test before the value is
  // dereferenced.
  const auto third = Decimal::divide(Decimal(1000000), Decimal(3));
  ASSERT_TRUE(third.has_value());
  EXPECT_EQ(numberText(*third), "333333.333333333333333333333333333333");
}

TEST(NumberText, WholeNumberText) {
  EXPECT_EQ(wholeNumberText(-15), "-15");
  EXPECT_EQ(wholeNumberText(0), "0");
  // The minimum has no positive counterpart in 64 bits, so negating it before writing the digits
  // would overflow.
  EXPECT_EQ(wholeNumberText(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
  // The fraction .9 is dropped towards zero: rounding or flooring would end in 346 instead of 345.
  EXPECT_EQ(wholeNumberText(Decimal::parse("-1234567890123456789012345.9").wholePart()),
            "-1234567890123456789012345");
  EXPECT_EQ(wholeNumberText(Decimal::Integer(0)), "0");
  // Either side of what one machine word holds.
  for (const char* text : {"9223372036854775807", "-9223372036854775807", "9223372036854775808",
                           "-9223372036854775808", "18446744073709551616", "-1"}) {
    EXPECT_EQ(wholeNumberText(Decimal::Integer(text)), text);
  }
}

TEST(NumberText, ReadingTextAsNumbers) {
  EXPECT_EQ(readNumber("  42  "), Decimal(42));
  EXPECT_EQ(readNumber("          "), Decimal(0));
  EXPECT_EQ(readDouble("-3.25"), -3.25);
  // The exponent is not applied: the number ends at the "e", which gives 1 and not 100000.
  EXPECT_EQ(readDouble("1e5"), 1.0);
  EXPECT_EQ(readDouble(""), 0.0);
  EXPECT_EQ(readDouble("333333.333"), 333333.333);
}

// The result is the value modulo 65536: 70000 - 65536 = 4464, and -1 becomes 65535. The 64-bit
// minimum is a multiple of 65536, so it leaves 0.
TEST(NumberText, SixteenBitStoresKeepTheLowBits) {
  EXPECT_EQ(low16(65535), 65535);
  EXPECT_EQ(low16(65536), 0);
  // The uint16_t is promoted to int before the addition, so low16 receives 65536 and does the
  // wrapping itself.
  EXPECT_EQ(low16(std::uint16_t{65535} + 1), 0);  // the sequence number wraps to 0
  EXPECT_EQ(low16(70000), 4464);
  EXPECT_EQ(low16(-1), 65535);
  EXPECT_EQ(low16(std::numeric_limits<std::int64_t>::min()), 0);
}

// readDouble reads short texts by a shorter road than the exact decimal; both roads must give
// the same double, bit for bit, for any text.
TEST(NumberText, ReadingADoubleAgreesWithTheExactDecimalBitForBit) {
  const auto same = [](std::string_view text) {
    const double fast = readDouble(text);
    const double exact = Decimal::parse(text).toDouble();
    // Bytes are compared because == would accept 0.0 for -0.0.
    return std::memcmp(&fast, &exact, sizeof fast) == 0;
  };
  // 9007199254740993 lies halfway between two neighbouring doubles, and the tiny fraction in the
  // text after it breaks that tie, so a road that drops far digits can differ there.
  for (const char* text :
       {"-0",
        "-0.000",
        "-",
        ".",
        "-.",
        ".5",
        "-.5",
        "5.",
        "-5.",
        "0.1",
        "0.30000000000000004",
        "9007199254740993",
        "9007199254740993.0000000001",
        "  -12.5e3",
        "1.2.3",
        "--1",
        "+1",
        "000000000000000000000000000000000000000000000000000000000000000000000001.5",
        "0.000000000000000000000000000000000000000000000000000000000000000000000001",
        "123456789012345678901234567890123456789012345678901234567890.5",
        "12345678901234567890123456789012345678901234567890123456789",
        "1e400",
        "99999999999999999999999999999999999999999999999999999999999999999999999"}) {
    EXPECT_TRUE(same(text)) << '"' << text << '"';
  }
  // The fixed seed makes each run try the same texts, so a failure can be repeated.
  std::mt19937 random(20261222);
  // Zeros and blanks are repeated to come up more often: 4 and 2 places out of 18.
  const std::string alphabet = "0123456789000  .-e";
  for (int i = 0; i < 20000; ++i) {
    // Lengths run from 0 to 79, so the empty text can occur too.
    std::string text(random() % 80, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    ASSERT_TRUE(same(text)) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace dorka
