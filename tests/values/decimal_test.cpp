/*
 * Checks the Decimal type: reading text, exact arithmetic, division, rounding, truncation to 32
 * bits, and conversion to and from double. Most tests compare toText(), which has a single form
 * for each value, without needless zeros or a minus on zero. Parameterized tables hold expected
 * results, while the last two tests compare a short way of computing with the general one over
 * many values. Many cases sit where a value stops fitting a machine word, since the two ways meet
 * there.
 */
#include "generate/decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace dorka {
namespace {

// Parsing does not fail on bad text but reads what it can, so a mistyped case gives another number
// instead of an error: "1,000" would be 1.
Decimal d(const char* text) {
  return Decimal::parse(text);
}

struct ParseCase {
  std::string text;
  std::string value;  // toText() of the result
};

class Parse : public testing::TestWithParam<ParseCase> {};

// Leading blanks are skipped, then an optional minus, digits and one point are read, and the first
// character that does not fit ends the number. With no digit read, the result is 0.
TEST_P(Parse, ReadsTheLeadingNumericPartAfterBlanks) {
  EXPECT_EQ(Decimal::parse(GetParam().text).toText(), GetParam().value)
      << "text \"" << GetParam().text << '"';
}

// A plus sign or exponent is not part of a number: "+5" gives 0 and "1e5" gives 1. The literals
// with hex escapes are split before the 5 because the escape would otherwise take the 5 as another
// hex digit.
INSTANTIATE_TEST_SUITE_P(
    Decimal, Parse,
    testing::Values(ParseCase{"  42  ", "42"}, ParseCase{"-3.25", "-3.25"}, ParseCase{".5", "0.5"},
                    ParseCase{"-.5", "-0.5"}, ParseCase{"5.", "5"}, ParseCase{"-", "0"},
                    ParseCase{".", "0"}, ParseCase{"-.", "0"}, ParseCase{"", "0"},
                    ParseCase{"          ", "0"}, ParseCase{"-0", "0"}, ParseCase{"-0.000", "0"},
                    ParseCase{"007.500", "7.5"}, ParseCase{"12abc", "12"},
                    ParseCase{"1.2.3", "1.2"}, ParseCase{"+5", "0"}, ParseCase{"1e5", "1"},
                    ParseCase{"1,000", "1"}, ParseCase{"12 34", "12"}, ParseCase{"3-", "3"},
                    ParseCase{"--5", "0"}, ParseCase{"- 5", "0"},
                    ParseCase{"\t5", "0"},  // only U+0020 is a blank
                    ParseCase{"\xC2\xA0"
                              "5",
                              "0"},  // no-break space is not one
                    ParseCase{"\xE2\x88\x92"
                              "5",
                              "0"},                      // U+2212 is not a minus sign
                    ParseCase{"\xD9\xA1\xD9\xA2", "0"},  // Arabic-Indic digits are not digits
                    ParseCase{"999999999999999999999999.000000000000000000001",
                              "999999999999999999999999.000000000000000000001"}));

// Below 1 the digits start with the zeros after the point; they are still decimal digits (they
// were once read as an octal number: 0.0123 came out as 0.0083, and 0.08 threw).
TEST(Decimal, DigitsAfterTheZerosOfAValueBelowOneAreDecimal) {
  struct Case {
    const char* text;
    const char* value;
    std::int64_t scaled;  // the value times 10^6
  };
  for (const Case& c : {Case{"0.0123", "0.0123", 12300}, Case{"0.08", "0.08", 80000},
                        Case{"-0.0777", "-0.0777", -77700}, Case{".09", "0.09", 90000},
                        Case{"0.000089", "0.000089", 89}, Case{"00.0100", "0.01", 10000},
                        Case{"-.0999", "-0.0999", -99900}}) {
    const Decimal value = Decimal::parse(c.text);
    EXPECT_EQ(value.toText(), c.value) << "text \"" << c.text << '"';
    // Compares the value by arithmetic as well, so that reading and writing cannot hide the same
    // error: 0.0123 x 10^6 must be 12300.
    EXPECT_TRUE(value * Decimal(1000000) == Decimal(c.scaled)) << "text \"" << c.text << '"';
  }
}

TEST(Decimal, HugeTextsAreReadExactlyWithoutFailing) {
  // This is 10^4999, far above the largest double, while tiny below is 10^-4001, far under the
  // smallest one.
  const std::string bigWhole = "1" + std::string(4999, '0');
  EXPECT_EQ(Decimal::parse(bigWhole).toText(), bigWhole);
  const std::string tiny = "0." + std::string(4000, '0') + "1";
  EXPECT_EQ(Decimal::parse(tiny).toText(), tiny);
  // A hundred thousand zeros that add nothing to the value must neither fail nor show up in the
  // text.
  EXPECT_EQ(Decimal::parse(std::string(100000, '0') + "7").toText(), "7");
  EXPECT_EQ(Decimal::parse("1." + std::string(100000, '0')).toText(), "1");
  EXPECT_EQ(Decimal::parse(bigWhole).toDouble(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(Decimal::parse("-" + bigWhole).toDouble(), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(Decimal::parse(tiny).toDouble(), 0.0);
  // The value underflows to zero but keeps its sign. signbit is needed because -0.0 == 0.0 is
  // true.
  EXPECT_TRUE(std::signbit(Decimal::parse("-" + tiny).toDouble()));
  EXPECT_EQ(Decimal::parse(bigWhole).toInt32(), 0);  // 10^4999 has 4999 low zero bits
}

TEST(Decimal, AdditionSubtractionAndMultiplicationAreExact) {
  EXPECT_EQ(d("0.1") + d("0.2"), d("0.3"));
  EXPECT_EQ((d("0.1") + d("0.2")).toText(), "0.3");
  EXPECT_EQ(d("0.3") - d("0.1"), d("0.2"));
  EXPECT_EQ((d("1") - d("0.001")).toText(), "0.999");
  EXPECT_EQ((d("0.1") - d("0.3")).toText(), "-0.2");
  EXPECT_EQ((d("1.5") * d("1.5")).toText(), "2.25");
  EXPECT_EQ((d("-0.25") * d("4")).toText(), "-1");
  // The product has 30 decimals, the last of them 0, so the text shows 29.
  EXPECT_EQ((d("123456789012345678901234567890") * d("0.000000000000000000000000000001")).toText(),
            "0.12345678901234567890123456789");
  EXPECT_EQ((d("2.50") - d("2.5")).toText(), "0");
}

struct QuotientCase {
  const char* dividend;
  const char* divisor;
  const char* quotient;
};

class Quotient : public testing::TestWithParam<QuotientCase> {};

// A quotient that ends within 30 places is exact; otherwise the 30th place is rounded, and the
// sign plays no part in that.
TEST_P(Quotient, IsExactOrRoundedHalfAwayAtThirtyPlaces) {
  const auto result = Decimal::divide(d(GetParam().dividend), d(GetParam().divisor));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->toText(), GetParam().quotient);
}

// 2/3 ends in 7 and 1/3 in 3, and -2/3 mirrors 2/3. Quotients that come out shorter, such as 1/8,
// are not padded to 30 places.
INSTANTIATE_TEST_SUITE_P(
    Decimal, Quotient,
    testing::Values(QuotientCase{"1461", "365.25", "4"},  // 4 x 365.25 / 365.25
                    QuotientCase{"487", "365.25", "1.333333333333333333333333333333"},
                    QuotientCase{"974", "365.25", "2.666666666666666666666666666667"},
                    QuotientCase{"-2", "3", "-0.666666666666666666666666666667"},
                    QuotientCase{"2", "-3", "-0.666666666666666666666666666667"},
                    QuotientCase{"-2", "-3", "0.666666666666666666666666666667"},
                    QuotientCase{"1", "8", "0.125"}, QuotientCase{"2", "-0.5", "-4"},
                    QuotientCase{"1234567.891", "1000", "1234.567891"}, QuotientCase{"0", "7", "0"},
                    // 2^-40 has 40 decimals: rounded at the 30th
                    QuotientCase{"1", "1099511627776", "0.000000000000909494701772928238"},
                    QuotientCase{"1", "3", "0.333333333333333333333333333333"}));

TEST(Decimal, FourTimes365Point25DividedBy365Point25IsFourExactly) {
  // The product 1461 is formed first and is exact, so the division has no rest. Dividing first and
  // multiplying later could leave a rounding error in the 30th place.
  const auto quotient = Decimal::divide(Decimal(4) * d("365.25"), d("365.25"));
  ASSERT_TRUE(quotient.has_value());
  EXPECT_EQ(*quotient, Decimal(4));
  EXPECT_TRUE(quotient->isWhole());
}

TEST(Decimal, DivisionByZeroGivesNothing) {
  EXPECT_FALSE(Decimal::divide(d("1"), d("0")).has_value());
  // Zero by zero has no value either, and a divisor written with decimals still counts as zero.
  EXPECT_FALSE(Decimal::divide(d("0"), d("0.000")).has_value());
}

struct TruncationCase {
  const char* value;
  const char* truncated;
  // The low 32 bits of the whole part, read as two's complement.
  std::int32_t int32;
};

class Truncation : public testing::TestWithParam<TruncationCase> {};

// Truncation is exact at any size; only toInt32 loses anything, and it wraps where one might
// expect it to saturate.
TEST_P(Truncation, GoesTowardZeroAndWrapsInto32Bits) {
  const Decimal value = d(GetParam().value);
  EXPECT_EQ(value.truncated().toText(), GetParam().truncated);
  EXPECT_EQ(value.wholePart().str(), GetParam().truncated);
  EXPECT_EQ(value.toInt32(), GetParam().int32);
}

// -2147483649 + 2^32 is 2147483647, and 2147483655 - 2^32 is -2147483641. 10^40 is a multiple of
// 2^32, so it adds nothing to the low bits. The smallest int32 is written as -2147483647 - 1
// because the literal 2147483648 does not fit an int.
INSTANTIATE_TEST_SUITE_P(
    Decimal, Truncation,
    testing::Values(TruncationCase{"999.999", "999", 999}, TruncationCase{"-0.5", "0", 0},
                    TruncationCase{"2.9", "2", 2}, TruncationCase{"-2.9", "-2", -2},
                    TruncationCase{"2147483647.9", "2147483647", 2147483647},
                    TruncationCase{"2147483648", "2147483648", -2147483647 - 1},
                    TruncationCase{"-2147483648.5", "-2147483648", -2147483647 - 1},
                    TruncationCase{"-2147483649", "-2147483649", 2147483647},
                    TruncationCase{"4294967296", "4294967296", 0},
                    TruncationCase{"4294967297", "4294967297", 1},
                    TruncationCase{"-4294967295", "-4294967295", 1},
                    // 10^40 + 2^31 + 7: the low 32 bits are 2^31 + 7
                    TruncationCase{"10000000000000000000000000000000000000002147483655.75",
                                   "10000000000000000000000000000000000000002147483655",
                                   -2147483641},
                    TruncationCase{"-10000000000000000000000000000000000000002147483655",
                                   "-10000000000000000000000000000000000000002147483655",
                                   2147483641}));

// A zero has no sign here, so code that tests isNegative() after truncating does not see one for
// -0.5.
TEST(Decimal, TruncatingANegativeFractionGivesZeroNotMinusZero) {
  const Decimal zero = d("-0.5").truncated();
  EXPECT_TRUE(zero.isZero());
  EXPECT_FALSE(zero.isNegative());
  EXPECT_EQ(zero, Decimal());
}

struct RoundingCase {
  const char* value;
  int places;
  const char* rounded;
};

class Rounding : public testing::TestWithParam<RoundingCase> {};

TEST_P(Rounding, HalvesGoAwayFromZero) {
  EXPECT_EQ(d(GetParam().value).rounded(GetParam().places).toText(), GetParam().rounded);
}

// 999.995 carries through every digit to 1000. Asking for more places than the value has leaves it
// alone, and a negative count acts like 0: 1.25 at -3 places is 1, not 0.
INSTANTIATE_TEST_SUITE_P(
    Decimal, Rounding,
    testing::Values(RoundingCase{"2.345", 2, "2.35"}, RoundingCase{"-2.345", 2, "-2.35"},
                    RoundingCase{"2.3449", 2, "2.34"}, RoundingCase{"999.995", 2, "1000"},
                    RoundingCase{"999.994", 2, "999.99"}, RoundingCase{"0.5", 0, "1"},
                    RoundingCase{"-0.5", 0, "-1"}, RoundingCase{"-0.001", 2, "0"},
                    RoundingCase{"2.5", 5, "2.5"}, RoundingCase{"1.25", -3, "1"}));

// Unlike toText(), this pads with zeros and drops the sign, so the caller has to write the minus
// itself. Excess digits round half away from zero: 0.005 at two places is 0.01.
TEST(Decimal, MagnitudeTextHasExactlyThePlaces) {
  EXPECT_EQ(d("12.3").magnitudeText(2), "12.30");
  EXPECT_EQ(d("0.05").magnitudeText(2), "0.05");
  EXPECT_EQ(d("0.005").magnitudeText(2), "0.01");
  EXPECT_EQ(d("-7").magnitudeText(0), "7");
  EXPECT_EQ(d("6.5").magnitudeText(0), "7");
  EXPECT_EQ(d("0").magnitudeText(2), "0.00");
  EXPECT_EQ(d("-0.5").magnitudeText(2), "0.50");
}

TEST(Decimal, FromDoubleIsTheExactBinaryValue) {
  // No double is exactly 0.1; the text shows all the digits of the nearest one.
  EXPECT_EQ(Decimal::fromDouble(0.1).toText(),
            "0.1000000000000000055511151231257827021181583404541015625");
  EXPECT_EQ(Decimal::fromDouble(-2.5).toText(), "-2.5");
  EXPECT_EQ(Decimal::fromDouble(1e20).toText(), "100000000000000000000");
  // The literal is 2^53 + 1, which no double holds, so it is already 2^53 before fromDouble sees
  // it.
  EXPECT_EQ(Decimal::fromDouble(9007199254740993.0).toText(), "9007199254740992");
  EXPECT_EQ(Decimal::fromDouble(-0.0).toText(), "0");
  // NaN and both infinities have no decimal value and become 0.
  EXPECT_EQ(Decimal::fromDouble(std::nan("")), Decimal());
  EXPECT_EQ(Decimal::fromDouble(std::numeric_limits<double>::infinity()), Decimal());
  EXPECT_EQ(Decimal::fromDouble(-std::numeric_limits<double>::infinity()), Decimal());
  const std::string smallest =
      Decimal::fromDouble(std::numeric_limits<double>::denorm_min()).toText();
  // The smallest double is 2^-1074, which needs exactly 1074 decimals. It is about 4.94 x 10^-324,
  // hence 323 zeros before the first digit.
  EXPECT_EQ(smallest.size(), 2u + 1074u);  // "0." and 1074 decimals
  EXPECT_EQ(smallest.substr(0, 2 + 323 + 6), "0." + std::string(323, '0') + "494065");
}

class DoubleRoundTrip : public testing::TestWithParam<double> {};

// The exact decimal of a double must lead back to that same double. Comparing with == is enough
// for the bits, as none of the values is zero or NaN.
TEST_P(DoubleRoundTrip, ComesBackBitForBit) {
  const double value = GetParam();
  EXPECT_EQ(Decimal::fromDouble(value).toDouble(), value);
}

INSTANTIATE_TEST_SUITE_P(Decimal, DoubleRoundTrip,
                         testing::Values(0.1, -123.456, 1.0 / 3.0, 1e300, 1e-300, 6.02214076e23,
                                         std::numeric_limits<double>::max(),
                                         -std::numeric_limits<double>::max(),
                                         std::numeric_limits<double>::min(),
                                         std::numeric_limits<double>::denorm_min(),
                                         4503599627370495.5, 0.30000000000000004));

TEST(Decimal, ToDoubleRoundsCorrectly) {
  EXPECT_EQ(d("0.1").toDouble(), 0.1);
  EXPECT_EQ(d("0.3").toDouble(), 0.3);
  // Halfway between two doubles: ties to even; a hair above: up.
  EXPECT_EQ(d("9007199254740993").toDouble(), 9007199254740992.0);
  // The far-off last digit decides the direction, so digits beyond a double's precision must not
  // be dropped before rounding.
  EXPECT_EQ(d("9007199254740993.0000000001").toDouble(), 9007199254740994.0);
  EXPECT_EQ(d("-3.25").toDouble(), -3.25);
  EXPECT_EQ(d("0").toDouble(), 0.0);
}

// 1.10 and 1.1 are one value, whatever number of decimals they were written with, and the order
// follows the value: 0.5 comes before 0.55.
TEST(Decimal, OrderAndEqualityIgnoreTheScale) {
  EXPECT_EQ(d("1.10"), d("1.1"));
  EXPECT_EQ(d("2.0"), Decimal(2));
  EXPECT_TRUE(d("2.0").isWhole());
  EXPECT_FALSE(d("2.01").isWhole());
  EXPECT_LT(d("0.5"), d("0.55"));
  EXPECT_LT(d("-1"), d("0"));
  EXPECT_LT(d("-1.5"), d("-1.25"));
  EXPECT_GT(d("10"), d("9.999"));
  EXPECT_EQ(d("0.000") <=> Decimal(), std::strong_ordering::equal);
  EXPECT_TRUE(d("-0.001").isNegative());
  EXPECT_FALSE(Decimal().isNegative());
  EXPECT_TRUE(d("  ").isZero());
}

TEST(Decimal, WholeNumbersConvertExactly) {
  // The magnitude, 2^63, does not fit an int64, so simply negating the argument would overflow.
  EXPECT_EQ(Decimal(std::numeric_limits<std::int64_t>::min()).toText(), "-9223372036854775808");
  EXPECT_EQ(Decimal(std::numeric_limits<std::int64_t>::max()).toText(), "9223372036854775807");
  EXPECT_EQ(Decimal(-15).toText(), "-15");
  EXPECT_EQ(Decimal(0).toText(), "0");
}

// Values of one machine word take shorter steps than big ones; both must give the same
// results, so the cases sit on either side of 2^63 and of 19 decimal places.
struct WordBoundaryCase {
  const char* value;
  int places;
  const char* rounded;  // rounded(places).toText()
  const char* whole;    // wholePart()
};

class WordBoundary : public testing::TestWithParam<WordBoundaryCase> {};

// Checks rounding and whole part on the same value, since both divide the digits by a power of ten
// and may take the short steps or the long ones.
TEST_P(WordBoundary, RoundingAndWholePartAgreeOnBothSides) {
  const WordBoundaryCase& c = GetParam();
  EXPECT_EQ(d(c.value).rounded(c.places).toText(), c.rounded) << c.value;
  EXPECT_EQ(d(c.value).wholePart().str(), c.whole) << c.value;
}

// 92233720368547758.07 has the digits of 2^63 - 1, the largest signed word, and
// 922337203685477580.75 is already past it. 999999999999999999.5 gains a digit by its carry. The
// values ending in 15 have few digits but 22 decimals, and 10^22 exceeds 64 bits, so the scale
// alone can also demand the long way.
INSTANTIATE_TEST_SUITE_P(
    Decimal, WordBoundary,
    testing::Values(
        WordBoundaryCase{"9223372036854775807", 0, "9223372036854775807", "9223372036854775807"},
        WordBoundaryCase{"92233720368547758.07", 1, "92233720368547758.1", "92233720368547758"},
        WordBoundaryCase{"92233720368547758.05", 1, "92233720368547758.1", "92233720368547758"},
        WordBoundaryCase{"-92233720368547758.05", 1, "-92233720368547758.1", "-92233720368547758"},
        WordBoundaryCase{"922337203685477580.75", 1, "922337203685477580.8", "922337203685477580"},
        WordBoundaryCase{"9223372036854775808.5", 0, "9223372036854775809", "9223372036854775808"},
        WordBoundaryCase{"-9223372036854775807.5", 0, "-9223372036854775808",
                         "-9223372036854775807"},
        WordBoundaryCase{"18446744073709551615.5", 0, "18446744073709551616",
                         "18446744073709551615"},
        WordBoundaryCase{"999999999999999999.5", 0, "1000000000000000000", "999999999999999999"},
        WordBoundaryCase{"0.0000000000000000000015", 21, "0.000000000000000000002", "0"},
        WordBoundaryCase{"0.0000000000000000000015", 0, "0", "0"},
        WordBoundaryCase{"-0.0000000000000000000015", 2, "0", "0"}));

// Results are normalized after arithmetic too: 2.5 x 0.4 is 1.00 and must read 1. In
// 9223372036854775.8070 the digits fit a signed word only once the last zero is gone.
TEST(Decimal, ZerosAtTheEndOfTheDecimalsAreDroppedOnEitherSideOfAWord) {
  EXPECT_EQ((d("2.5") * d("0.4")).toText(), "1");
  EXPECT_EQ((d("-0.25") * d("0.4")).toText(), "-0.1");
  EXPECT_EQ(d("9223372036854775.8070").toText(), "9223372036854775.807");
  EXPECT_EQ(d("92233720368547758080.000").toText(), "92233720368547758080");
  EXPECT_EQ((d("4611686018427387904") * Decimal(2)).toText(), "9223372036854775808");
  EXPECT_EQ((d("0.5") + d("0.5")).toText(), "1");
  EXPECT_EQ(Decimal::fromDouble(1.5 * 1024).toText(), "1536");
  EXPECT_EQ(Decimal::fromDouble(0.375).toText(), "0.375");
}

// wholePartOfQuotient takes 128-bit steps when the operands are of one machine word and the
// big-number quotient otherwise; both must give (divide(a, b) * factor).wholePart(). The
// values sit on either side of the short steps' limits (2^63 and 2^64 for the mantissas, 18 and
// 19 decimal places, 10^8 for a divisor's rest, 2^28 for the factor), among the totals, day
// counts and thousands the run divides, and 2^30 / 2^61, whose 31st place is a half.
TEST(Decimal, WholePartOfAQuotientIsTheBigNumberOneOnEitherSideOfAWord) {
  const char* const mantissas[] = {"0",
                                   "1",
                                   "2",
                                   "3",
                                   "7",
                                   "1000",
                                   "36525",
                                   "65535",
                                   "99999999",
                                   "100000000",
                                   "100000001",
                                   "999999999",
                                   "1073741824",
                                   "2305843009213693952",
                                   "9223372036854775807",
                                   "9223372036854775808",
                                   "18446744073709551615",
                                   "18446744073709551616",
                                   "99999999999999999999"};
  std::vector<Decimal> values;
  for (const std::string mantissa : mantissas) {
    for (const std::size_t places : {0, 2, 18, 19}) {
      // The zeros in front ensure there are enough digits for the point: mantissa 7 with 2 places
      // is "007" and becomes "0.07". With 0 places the point lands at the end, as in "7.", which
      // parses as 7.
      std::string text = std::string(places, '0') + mantissa;
      text.insert(text.size() - places, ".");
      values.push_back(d(text.c_str()));
      values.push_back(d(("-" + text).c_str()));
    }
  }
  const std::uint32_t factors[] = {1, 3, 12, 100, (1u << 28) - 1, 1u << 28, 0xFFFFFFFFu};
  int compared = 0;
  for (const Decimal& dividend : values) {
    for (const Decimal& divisor : values) {
      // Eight of the values are zero, from mantissa 0 at four scales with two signs, and as
      // divisors they must give no result.
      if (divisor.isZero()) {
        EXPECT_FALSE(Decimal::wholePartOfQuotient(dividend, divisor).has_value());
        continue;
      }
      // The reference for all factors of this pair. Reading it without a check is fine because the
      // divisor is not zero.
      const Decimal quotient = *Decimal::divide(dividend, divisor);
      for (const std::uint32_t factor : factors) {
        const auto whole = Decimal::wholePartOfQuotient(dividend, divisor, factor);
        ASSERT_TRUE(whole.has_value());
        // The expected side multiplies the already rounded quotient and truncates last; another
        // order would give other whole parts near an integer.
        ASSERT_EQ(whole->str(), (quotient * Decimal(factor)).wholePart().str())
            << dividend.toText() << " / " << divisor.toText() << " * " << factor;
        ++compared;
      }
    }
  }
  // Guards against loops that compare next to nothing: 152 dividends x 144 nonzero divisors x 7
  // factors are 153216 comparisons.
  EXPECT_GT(compared, 100000);
  // The quotient rounded at 30 places, not the exact one, is multiplied: 4/3 times 12 is 15.99...
  EXPECT_EQ(Decimal::wholePartOfQuotient(d("1"), d("3"), 3)->str(), "0");
  // 2/3 was rounded up at the 30th place, so three times it is just over 2, while three times 1/3
  // stays just under 1.
  EXPECT_EQ(Decimal::wholePartOfQuotient(d("2"), d("3"), 3)->str(), "2");
  // -1.33... times 12 is just short of -16, and truncation toward zero makes it -15.
  EXPECT_EQ(Decimal::wholePartOfQuotient(d("-487"), d("365.25"), 12)->str(), "-15");
}

// The rounded exact value of a double, by the double's own bits, is the exact value rounded.
TEST(Decimal, ADoubleRoundedByItsBitsIsItsExactValueRounded) {
  // Compares values, not text, between the direct rounding and the detour through the full exact
  // decimal.
  const auto agree = [](double value, int places) {
    return Decimal::fromDoubleRounded(value, places) == Decimal::fromDouble(value).rounded(places);
  };
  // Some of these are true halves and others only look like them: 0.125 is exact and goes to 0.13
  // at two places, while 2.675 is stored slightly below its text and goes to 2.67.
  for (double value :
       {0.005, 0.015, 0.125, -0.125, 2.675, 1.005, 99.995, 0.5, -0.5, 1e-300, -1e-300, 4.9e-324,
        1e15 + 0.5, 123456789.125, 9.2233720368547758e18, 1e300, -0.0, 0.0}) {
    for (int places : {0, 1, 2, 3, 17, 18, 19}) {
      EXPECT_TRUE(agree(value, places)) << value << " to " << places << " places";
    }
  }
  // A fixed seed gives the same sequence on each run, so a failure can be repeated.
  std::mt19937_64 random(20261222);
  for (int i = 0; i < 100000; ++i) {
    const std::uint64_t bits = random();
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);  // any double, NaN and infinities included
    // Multiples of 1/64 from -15000 to just under 16250, all exact as doubles. Divided by 100
    // below, those ending in .5 land next to a half at two places, as 0.5 gives 0.005.
    const double scaled = static_cast<double>(random() % 2000000) / 64 - 15000;  // halves
    // Runs through 0 to 5 places in turn. For NaN and infinities fromDouble gives 0, so the direct
    // rounding has to give 0 as well.
    ASSERT_TRUE(agree(value, static_cast<int>(i % 6))) << value;
    ASSERT_TRUE(agree(scaled / 100, 2)) << scaled;
  }
}

}  // namespace
}  // namespace dorka
