#pragma once
// Numbers written as text without a picture, and text read as a number.
#include <cstdint>
#include <string>
#include <string_view>

#include "generate/decimal.h"

namespace dorka {

// Whole-number text: digits without leading zeros, '-' in front when negative, 0 is "0".
std::string wholeNumberText(std::int64_t value);
std::string wholeNumberText(const Decimal::Integer& value);

// Number-to-text rule for a double: a whole value as whole-number text with every digit;
// another value rounded to 15 significant digits (as %.15g), written in plain decimal
// notation with zeros at the end of the decimals dropped (and then a trailing point),
// 0 before the point below 1; -0 is "0". NaN and infinities are written "0".
std::string numberText(double value);
// Number-to-text rule for an exact decimal: every digit.
std::string numberText(const Decimal& value);

// Text-to-number rule (see Decimal::parse), and the nearest double of that value.
Decimal readNumber(std::string_view text);
double readDouble(std::string_view text);

// A 32-bit whole number stored into 16 bits unsigned: the low 16 bits.
std::uint16_t low16(std::int64_t value);

}  // namespace dorka
