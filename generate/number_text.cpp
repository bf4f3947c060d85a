#include "generate/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace dorka {

namespace {

constexpr int kSignificantDigits = 15;

// A double that is not whole, rounded to 15 significant digits (as %.15g rounds), in plain
// notation. to_chars rounds correctly and never looks at the C locale.
std::string fifteenDigitText(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                    std::chars_format::scientific, kSignificantDigits - 1);
  // "d.ddddddddddddddde[+-]xx"
  const std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const std::size_t exponentMark = scientific.find('e');
  std::string digits;
  digits.reserve(kSignificantDigits);
  for (char c : scientific.substr(0, exponentMark)) {
    if (c != '.') digits.push_back(c);
  }
  const int exponent = std::atoi(std::string(scientific.substr(exponentMark + 1)).c_str());
  digits.erase(digits.find_last_not_of('0') + 1);  // the first digit is never 0

  // The value is 0.<digits> * 10^(exponent + 1).
  std::string text = value < 0 ? "-" : "";
  if (exponent < 0) {
    text += "0.";
    text.append(static_cast<std::size_t>(-exponent - 1), '0');
    text += digits;
    return text;
  }
  const auto wholeDigits = static_cast<std::size_t>(exponent) + 1;
  if (digits.size() <= wholeDigits) {
    // Rounded to a whole number (e.g. 99999999999999.99 gives 100000000000000).
    text += digits;
    text.append(wholeDigits - digits.size(), '0');
    return text;
  }
  text.append(digits, 0, wholeDigits);
  text += '.';
  text.append(digits, wholeDigits);
  return text;
}

}  // namespace

std::string wholeNumberText(std::int64_t value) {
  return std::to_string(value);
}

std::string wholeNumberText(const Decimal::Integer& value) {
  // One limb (nearly every value): machine-word digits.
  if (value.backend().size() == 1 && value.backend().limbs()[0] <= INT64_MAX) {
    const auto magnitude = static_cast<std::int64_t>(value.backend().limbs()[0]);
    return std::to_string(value < 0 ? -magnitude : magnitude);
  }
  return value.str();
}

std::string numberText(double value) {
  if (!std::isfinite(value)) return "0";
  if (std::trunc(value) == value) {
    // Below 2^63 in magnitude a whole double is a 64-bit integer; -0 gives "0".
    constexpr double kWordLimit = 9223372036854775808.0;
    if (std::fabs(value) < kWordLimit) return std::to_string(static_cast<std::int64_t>(value));
    return Decimal::fromDouble(value).toText();
  }
  return fifteenDigitText(value);
}

std::string numberText(const Decimal& value) {
  return value.toText();
}

Decimal readNumber(std::string_view text) {
  return Decimal::parse(text);
}

double readDouble(std::string_view text) {
  // The numeric part as the Decimal rule reads it, handed to from_chars (correctly rounded,
  // as Decimal::toDouble is); a long text takes the Decimal path, where over- and underflow
  // have their rules.
  constexpr std::size_t kShortNumber = 60;
  char buffer[kShortNumber + 4];
  std::size_t length = 0;
  std::size_t position = text.find_first_not_of(' ');
  if (position == std::string_view::npos) return 0.0;
  if (text[position] == '-') buffer[length++] = text[position++];
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t digits = 0;
  buffer[length++] = '0';  // ".5" and "-" read as 0.5 and 0
  for (; position < text.size() && isDigit(text[position]); ++position, ++digits) {
    if (length >= kShortNumber) return Decimal::parse(text).toDouble();
    buffer[length++] = text[position];
  }
  if (position < text.size() && text[position] == '.') {
    bool point = false;  // written before the first decimal: "5." is 5
    for (++position; position < text.size() && isDigit(text[position]); ++position, ++digits) {
      if (length >= kShortNumber) return Decimal::parse(text).toDouble();
      if (!point) buffer[length++] = '.', point = true;
      buffer[length++] = text[position];
    }
  }
  if (digits == 0) return 0.0;
  double value = 0;
  const auto [end, error] = std::from_chars(buffer, buffer + length, value);
  if (error != std::errc() || end != buffer + length) return Decimal::parse(text).toDouble();
  return value == 0 ? 0.0 : value;  // a zero is never -0
}

std::uint16_t low16(std::int64_t value) {
  return static_cast<std::uint16_t>(value);
}

}  // namespace dorka
