#include "generate/number_text.h"

#include <charconv>
#include <cmath>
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
  return value.str();
}

std::string numberText(double value) {
  if (!std::isfinite(value)) return "0";
  if (std::trunc(value) == value) return Decimal::fromDouble(value).toText();  // -0 too
  return fifteenDigitText(value);
}

std::string numberText(const Decimal& value) {
  return value.toText();
}

Decimal readNumber(std::string_view text) {
  return Decimal::parse(text);
}

double readDouble(std::string_view text) {
  return Decimal::parse(text).toDouble();
}

std::uint16_t low16(std::int64_t value) {
  return static_cast<std::uint16_t>(value);
}

}  // namespace dorka
