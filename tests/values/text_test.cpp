/*
 * Checks the text rules, which count in characters of UTF-8 instead of bytes. Length comes first,
 * because the fixed-width test uses it to measure its own results. Cutting, padding, trimming,
 * equality and order follow, and they share one idea of a blank: U+0020 and nothing else. Bytes
 * that form no valid character count one each, so broken input still has a definite length and
 * place to cut. The last test tries the ASCII checks with each byte value at each position.
 */
#include "generate/text.h"

#include <gtest/gtest.h>

#include <string>

namespace dorka::text {
namespace {

struct LengthCase {
  const char* utf8;
  std::size_t characters;
};

class Length : public testing::TestWithParam<LengthCase> {};

TEST_P(Length, CountsCodePointsAndEachStrayByte) {
  EXPECT_EQ(length(GetParam().utf8), GetParam().characters) << GetParam().utf8;
}

// A sequence that is not valid UTF-8 counts byte by byte: "a" followed by two bytes of an
// unfinished three-byte sequence gives 3. Some literals are split in two because a hex escape
// swallows the hex digits after it, so "\xB1" and "ez" must stand apart.
INSTANTIATE_TEST_SUITE_P(Text, Length,
                         testing::Values(LengthCase{"", 0}, LengthCase{"abc", 3},
                                         LengthCase{"N\xC3\xBA\xC3\xB1"
                                                    "ez",
                                                    5},
                                         LengthCase{"\xE2\x82\xAC", 1},  // euro sign
                                         LengthCase{"\xE6\x97\xA5\xE6\x9C\xAC",
                                                    2},                      // two CJK characters
                                         LengthCase{"\xF0\x9F\x98\x80", 1},  // outside the BMP
                                         LengthCase{"\xFF\xFE", 2},          // never valid in UTF-8
                                         LengthCase{"\xC3", 1},              // sequence cut short
                                         LengthCase{"a\xE2\x82", 3},     // cut short: two strays
                                         LengthCase{"\xC0\xAF", 2},      // overlong form of '/'
                                         LengthCase{"\xED\xA0\x80", 3},  // a surrogate
                                         LengthCase{"\xF4\x90\x80\x80", 4},  // above U+10FFFF
                                         LengthCase{"\x80z", 2}));  // lone continuation byte

// Shared by two tests: size is the exact width for Fixed and the capacity, with one place held
// back, for Terminated.
struct CutCase {
  std::string value;
  std::size_t size;
  std::string expected;
};

class Fixed : public testing::TestWithParam<CutCase> {};

TEST_P(Fixed, CutsOrPadsToTheWidthInCharacters) {
  const std::string stored = fixed(GetParam().value, GetParam().size);
  EXPECT_EQ(stored, GetParam().expected);
  // The width holds in characters, so the result may have more bytes than size.
  EXPECT_EQ(length(stored), GetParam().size);
}

// "Salario Mes" has 11 characters and loses the last to fit 10. The accented name cut to 5
// characters keeps 7 bytes, since two of its letters take two bytes each. Leading blanks stay, and
// width 0 gives an empty text.
INSTANTIATE_TEST_SUITE_P(
    Text, Fixed,
    testing::Values(CutCase{"HAY", 10, "HAY       "}, CutCase{"Salario Mes", 10, "Salario Me"},
                    CutCase{"  x", 5, "  x  "}, CutCase{"a b ", 4, "a b "}, CutCase{"", 3, "   "},
                    CutCase{"abc", 0, ""},
                    CutCase{"N\xC3\xBA\xC3\xB1"
                            "ez Pe\xC3\xB1"
                            "a",
                            5,
                            "N\xC3\xBA\xC3\xB1"
                            "ez"},
                    CutCase{"N\xC3\xBA\xC3\xB1"
                            "ez",
                            7,
                            "N\xC3\xBA\xC3\xB1"
                            "ez  "},
                    CutCase{"a\xC3\xA9"
                            "b",
                            2, "a\xC3\xA9"},  // never splits a character
                    CutCase{"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 2, "\xE6\x97\xA5\xE6\x9C\xAC"},
                    CutCase{"\xFF\xFF"
                            "ab",
                            3,
                            "\xFF\xFF"
                            "a"}));

class Terminated : public testing::TestWithParam<CutCase> {};

TEST_P(Terminated, KeepsCapacityLessOneCharacters) {
  EXPECT_EQ(terminated(GetParam().value, GetParam().size), GetParam().expected);
}

// Capacity 5 keeps 4 characters, and capacities 1 and 0 both keep none, so the subtraction must
// not wrap below zero. In the last two rows the limit is 3 characters: the first text has exactly
// 3 in 5 bytes and stays whole, the second has 4 and loses one.
INSTANTIATE_TEST_SUITE_P(
    Text, Terminated,
    testing::Values(CutCase{"ABCDEFGHIJKL", 5, "ABCD"}, CutCase{"ABC", 5, "ABC"},
                    CutCase{"ABC", 1, ""}, CutCase{"ABC", 0, ""}, CutCase{"AB  ", 4, "AB "},
                    CutCase{std::string(70, 'p'), 61, std::string(60, 'p')},
                    CutCase{"\xC3\xB1\xC3\xB1\xC3\xB1", 3, "\xC3\xB1\xC3\xB1"},
                    // as many bytes as the capacity holds characters, and one more
                    CutCase{"\xC3\xB1\xC3\xB1", 5, "\xC3\xB1\xC3\xB1"},
                    CutCase{"a\xC3\xB1\xC3\xB1", 4, "a\xC3\xB1\xC3\xB1"},
                    CutCase{"ab\xC3\xB1\xC3\xB1", 4, "ab\xC3\xB1"}));

TEST(Text, TrimRightRemovesOnlyTrailingBlanks) {
  EXPECT_EQ(trimRight("ab  "), "ab");
  EXPECT_EQ(trimRight("  "), "");
  EXPECT_EQ(trimRight(""), "");
  EXPECT_EQ(trimRight("  a b "), "  a b");
  EXPECT_EQ(trimRight("ab\t"), "ab\t");  // only U+0020 is a blank
  // These two bytes are the no-break space U+00A0, which is not trimmed.
  EXPECT_EQ(trimRight("ab\xC2\xA0"), "ab\xC2\xA0");
}

TEST(Text, EqualityIgnoresTrailingBlanksOnly) {
  EXPECT_TRUE(equal("AB", "AB          "));
  EXPECT_TRUE(equal("AB  ", "AB"));
  EXPECT_FALSE(equal("AB", " AB"));
  EXPECT_FALSE(equal("AB", "ab"));
  // An empty text equals any run of blanks, so equality cannot tell an empty field from a blank
  // one.
  EXPECT_TRUE(equal("", "   "));
}

TEST(Text, BlankMeansOnlyU0020OrNothing) {
  EXPECT_TRUE(isBlank(""));
  EXPECT_TRUE(isBlank("  "));
  EXPECT_FALSE(isBlank(" a "));
  EXPECT_FALSE(isBlank("\t"));
  EXPECT_FALSE(isBlank("\xC2\xA0"));  // no-break space
}

struct OrderCase {
  const char* a;
  const char* b;
  int expected;  // sign of compare(a, b)
};

class Order : public testing::TestWithParam<OrderCase> {};

// Reduces the result to -1, 0 or 1, so the test relies on the sign of compare and not on its size.
int signOf(int value) {
  return (value > 0) - (value < 0);
}

TEST_P(Order, ExtendsTheShorterWithBlanksThenComparesCodePoints) {
  const OrderCase& c = GetParam();
  EXPECT_EQ(signOf(compare(c.a, c.b)), c.expected) << '"' << c.a << "\" vs \"" << c.b << '"';
  // Swapping the arguments must flip the sign, which a sort needs to be consistent.
  EXPECT_EQ(signOf(compare(c.b, c.a)), -c.expected);
}

// "10" comes before "9" because characters are compared, not numbers. "A" against "A\x01" is
// extended to "A ", and the blank 0x20 is above 0x01, hence 1. U+FFFD must come before U+1F600, an
// order that comparing UTF-16 units would reverse, as the second starts there with the surrogate
// D83D.
INSTANTIATE_TEST_SUITE_P(
    Text, Order,
    testing::Values(OrderCase{"10", "9 ", -1}, OrderCase{"10", "9", -1}, OrderCase{"09", "10", -1},
                    OrderCase{"AB", "AB   ", 0}, OrderCase{"", "  ", 0}, OrderCase{" ", "0", -1},
                    OrderCase{"0", "9", -1}, OrderCase{"9", "A", -1}, OrderCase{"A", "a", -1},
                    OrderCase{"ab", "abc", -1}, OrderCase{" a", "a", -1},
                    OrderCase{"z", "\xC3\xA9", -1},             // é above every ASCII letter
                    OrderCase{"\xC3\xA9", "\xE2\x82\xAC", -1},  // U+00E9 before U+20AC
                    OrderCase{"\xEF\xBF\xBD", "\xF0\x9F\x98\x80", -1},  // U+FFFD before U+1F600
                    OrderCase{"A", "A\x01", 1}));  // the padding blank sorts above a control

}  // namespace
// Texts are tested eight bytes at a time: every byte value, at every place of a word and of
// the tail, must be judged as it is alone.
TEST(Text, AsciiTestsJudgeEveryByteWhereverItStands) {
  // Length 19 makes two full words of eight and a tail of three, and the shorter lengths give the
  // other tail sizes.
  for (std::size_t length = 1; length <= 19; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (int value = 0; value < 256; ++value) {
        // The filler is printable ASCII, so the verdict depends on the one replaced byte.
        std::string bytes(length, 'a');
        bytes[at] = static_cast<char>(value);
        EXPECT_EQ(isAscii(bytes), value < 0x80) << length << ' ' << at << ' ' << value;
        // 0x7F separates the two checks at the top: it is ASCII but not printable.
        EXPECT_EQ(isPrintableAscii(bytes), value >= 0x20 && value <= 0x7E)
            << length << ' ' << at << ' ' << value;
      }
    }
  }
  // With no byte to break the rule, the empty text passes both checks.
  EXPECT_TRUE(isAscii(""));
  EXPECT_TRUE(isPrintableAscii(""));
}

}  // namespace dorka::text
