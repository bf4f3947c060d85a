#include "generate/decimal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <utility>

namespace dorka {

namespace {

using Integer = Decimal::Integer;

// The powers of ten the value rules meet all the time (decimals of amounts, the quotient's 30
// places and their sums) are made once.
constexpr int kHeldPowers = 80;

Integer powerOfTen(int exponent) {
  static const std::array<Integer, kHeldPowers> held = [] {
    std::array<Integer, kHeldPowers> powers;
    powers[0] = 1;
    for (int i = 1; i < kHeldPowers; ++i) powers[i] = powers[i - 1] * 10;
    return powers;
  }();
  if (exponent < kHeldPowers) return held[static_cast<std::size_t>(exponent)];
  return boost::multiprecision::pow(Integer(10), static_cast<unsigned>(exponent));
}

constexpr std::uint64_t kSmallPowers[] = {1ull,
                                          10ull,
                                          100ull,
                                          1000ull,
                                          10000ull,
                                          100000ull,
                                          1000000ull,
                                          10000000ull,
                                          100000000ull,
                                          1000000000ull,
                                          10000000000ull,
                                          100000000000ull,
                                          1000000000000ull,
                                          10000000000000ull,
                                          100000000000000ull,
                                          1000000000000000ull,
                                          10000000000000000ull,
                                          100000000000000000ull,
                                          1000000000000000000ull};
constexpr int kSmallPowerCount = static_cast<int>(std::size(kSmallPowers));

// The magnitude of a value held in one 64-bit limb, which most values of the module are: their
// steps in machine arithmetic give the very results of the big-number steps, much faster.
std::optional<std::uint64_t> smallMagnitude(const Integer& value) {
  const auto& backend = value.backend();
  if (backend.size() != 1) return std::nullopt;
  const std::uint64_t magnitude = backend.limbs()[0];
  if (magnitude > (std::numeric_limits<std::uint64_t>::max() >> 1)) return std::nullopt;
  return magnitude;
}

Integer signedInteger(std::uint64_t magnitude, bool negative) {
  Integer value(magnitude);
  if (negative) value = -value;
  return value;
}

// dividend / divisor rounded to a whole number, halves away from zero; divisor > 0.
Integer divideRoundingHalfAway(const Integer& dividend, const Integer& divisor) {
  Integer quotient;
  Integer remainder;
  boost::multiprecision::divide_qr(dividend, divisor, quotient, remainder);
  if (remainder != 0 && 2 * boost::multiprecision::abs(remainder) >= divisor) {
    quotient += dividend.sign();
  }
  return quotient;
}

__extension__ using Wide = unsigned __int128;

constexpr Wide wideTen(int exponent) {
  Wide power = 1;
  for (int i = 0; i < exponent; ++i) power *= 10;
  return power;
}

constexpr Wide kQuotientScale = wideTen(Decimal::kQuotientPlaces);
constexpr Wide kWordLimit = Wide(1) << 64;
// Beyond these the 128-bit steps of wholePartOfQuotient could overflow.
constexpr Wide kOneStepDivisor = wideTen(8);      // rest * 10^30 < 10^38 < 2^128
constexpr std::uint32_t kFactorLimit = 1u << 28;  // 10^30 * 2^28 < 2^128
static_assert(Decimal::kQuotientPlaces == 30, "the steps below are sized for 30 places");

// round(rest * 10^30 / divisor), halves up; rest < divisor < 2^64. One division when rest *
// 10^30 fits in 128 bits; otherwise 19 places, then the other 11 from what remains.
Wide roundedPlaces(Wide rest, Wide divisor) {
  Wide places = 0;
  if (divisor <= kOneStepDivisor) {
    const Wide scaled = rest * kQuotientScale;
    places = scaled / divisor;
    rest = scaled % divisor;
  } else {
    constexpr Wide kFirst = wideTen(19);  // rest * 10^19 < 2^64 * 10^19 < 2^128
    constexpr Wide kSecond = wideTen(Decimal::kQuotientPlaces - 19);
    Wide scaled = rest * kFirst;
    places = scaled / divisor;
    scaled = scaled % divisor * kSecond;
    places = places * kSecond + scaled / divisor;
    rest = scaled % divisor;
  }
  if (rest != 0 && rest >= divisor - rest) ++places;
  return places;
}

Integer integerOf(Wide magnitude, bool negative) {
  if (magnitude <= (std::numeric_limits<std::uint64_t>::max() >> 1)) {
    return signedInteger(static_cast<std::uint64_t>(magnitude), negative);
  }
  Integer value(static_cast<std::uint64_t>(magnitude >> 64));
  value <<= 64;
  value += Integer(static_cast<std::uint64_t>(magnitude));
  if (negative) value = -value;
  return value;
}

}  // namespace

Decimal::Decimal(std::int64_t whole) : mantissa_(whole), scale_(0) {}

Decimal::Decimal(Integer mantissa, int scale) : mantissa_(std::move(mantissa)), scale_(scale) {
  normalize();
}

void Decimal::normalize() {
  if (mantissa_ == 0) {
    scale_ = 0;
    return;
  }
  if (scale_ == 0) return;
  if (boost::multiprecision::bit_test(mantissa_, 0)) return;  // odd: no factor 10 to take out
  if (const auto small = smallMagnitude(mantissa_)) {
    std::uint64_t magnitude = *small;
    const int scale = scale_;
    while (scale_ > 0 && magnitude % 10 == 0) {
      magnitude /= 10;
      --scale_;
    }
    if (scale_ != scale) mantissa_ = signedInteger(magnitude, mantissa_ < 0);
    return;
  }
  while (scale_ > 0) {
    Integer quotient;
    Integer remainder;
    boost::multiprecision::divide_qr(mantissa_, Integer(10), quotient, remainder);
    if (remainder != 0) break;
    mantissa_ = std::move(quotient);
    --scale_;
  }
}

Decimal Decimal::parse(std::string_view text) {
  std::size_t position = text.find_first_not_of(' ');
  if (position == std::string_view::npos) return Decimal();
  const bool negative = text[position] == '-';
  if (negative) ++position;

  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  const std::size_t wholeBegin = position;
  while (position < text.size() && isDigit(text[position])) ++position;
  std::string_view whole = text.substr(wholeBegin, position - wholeBegin);
  std::string_view fraction;
  if (position < text.size() && text[position] == '.') {
    const std::size_t fractionBegin = ++position;
    while (position < text.size() && isDigit(text[position])) ++position;
    fraction = text.substr(fractionBegin, position - fractionBegin);
  }

  // Leading zeros of the whole part and trailing zeros of the fraction carry no value; dropping
  // them first keeps long runs of zeros cheap.
  whole.remove_prefix(std::min(whole.find_first_not_of('0'), whole.size()));
  fraction = fraction.substr(0, fraction.find_last_not_of('0') + 1);
  if (whole.empty() && fraction.empty()) return Decimal();
  if (fraction.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return Decimal();  // beyond any memory; keeps the scale an int
  }

  if (whole.size() + fraction.size() < static_cast<std::size_t>(kSmallPowerCount)) {
    std::uint64_t magnitude = 0;
    for (char c : whole) magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
    for (char c : fraction) magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
    return Decimal(signedInteger(magnitude, negative), static_cast<int>(fraction.size()));
  }
  std::string digits;
  digits.reserve(whole.size() + fraction.size());
  digits.append(whole).append(fraction);
  // cpp_int reads a leading 0 as the prefix of an octal number ("0123" is 83, "08" throws), and
  // a value below 1 starts with the zeros after its point: the mantissa must start at a digit
  // 1 to 9 (there is one, since a value of 0 has returned above).
  digits.erase(0, digits.find_first_not_of('0'));
  Integer mantissa(digits);
  if (negative) mantissa = -mantissa;
  return Decimal(std::move(mantissa), static_cast<int>(fraction.size()));
}

Decimal Decimal::fromDouble(double value) {
  if (!std::isfinite(value) || value == 0) return Decimal();
  // value = significand * 2^exponent with a whole 53-bit significand.
  int exponent = 0;
  const double fraction = std::frexp(value, &exponent);
  constexpr int kSignificandBits = std::numeric_limits<double>::digits;
  auto significand = static_cast<std::int64_t>(std::ldexp(fraction, kSignificandBits));
  exponent -= kSignificandBits;
  // Zero bits at the end of the significand would only become zeros of the decimals.
  while (exponent < 0 && significand % 2 == 0) {
    significand /= 2;
    ++exponent;
  }
  Integer mantissa(significand);
  if (exponent >= 0) return Decimal(mantissa << exponent, 0);
  // m / 2^k = m * 5^k / 10^k
  const int k = -exponent;
  static const std::array<Integer, 64> kPowersOfFive = [] {
    std::array<Integer, 64> powers;
    powers[0] = 1;
    for (std::size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 5;
    return powers;
  }();
  if (static_cast<std::size_t>(k) < kPowersOfFive.size()) {
    mantissa *= kPowersOfFive[static_cast<std::size_t>(k)];
  } else {
    mantissa *= boost::multiprecision::pow(Integer(5), static_cast<unsigned>(k));
  }
  return Decimal(std::move(mantissa), k);
}

Decimal Decimal::fromDoubleRounded(double value, int places) {
  if (!std::isfinite(value) || value == 0 || places < 0 || places >= kSmallPowerCount) {
    return fromDouble(value).rounded(places);
  }
  // |value| * 10^places = significand * 10^places / 2^k, rounded half away from zero, in
  // 128-bit arithmetic: exact while the product stays below 2^127.
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(value), &exponent);
  constexpr int kSignificandBits = std::numeric_limits<double>::digits;
  const auto significand = static_cast<std::uint64_t>(std::ldexp(fraction, kSignificandBits));
  exponent -= kSignificandBits;
  __extension__ using Wide = unsigned __int128;
  const Wide scaled = Wide(significand) * kSmallPowers[places];  // below 2^(53 + 60)
  if (exponent >= 0) return fromDouble(value);                   // a whole value: nothing to round
  const int k = -exponent;
  Wide rounded = 0;  // from 2^120 on, below 2^113 / 2^120: less than half of the last place
  if (k < 120) {
    rounded = scaled >> k;
    const Wide rest = scaled - (rounded << k);
    if (rest != 0 && rest >= (Wide(1) << (k - 1))) ++rounded;
  }
  if (rounded > Wide(std::numeric_limits<std::int64_t>::max())) {
    return fromDouble(value).rounded(places);
  }
  const auto magnitude = static_cast<std::uint64_t>(rounded);
  if (magnitude == 0) return Decimal();
  return Decimal(signedInteger(magnitude, value < 0), places);
}

double Decimal::toDouble() const {
  // from_chars is correctly rounded and, unlike strtod, does not depend on the C locale (a
  // Qt front end sets LC_NUMERIC from the environment, where the point may be a comma).
  const std::string text = toText();
  double result = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
  (void)end;
  if (error == std::errc::result_out_of_range) {
    const double magnitude = wholePart() != 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return isNegative() ? -magnitude : magnitude;
  }
  return result;
}

namespace {

std::string magnitudeDigits(const Integer& value) {
  if (const auto small = smallMagnitude(value)) return std::to_string(*small);
  return Integer(boost::multiprecision::abs(value)).str();
}

}  // namespace

std::string Decimal::toText() const {
  if (mantissa_ == 0) return "0";
  std::string digits = magnitudeDigits(mantissa_);
  const auto scale = static_cast<std::size_t>(scale_);
  if (digits.size() <= scale) digits.insert(0, scale - digits.size() + 1, '0');
  if (scale > 0) digits.insert(digits.size() - scale, 1, '.');
  if (mantissa_ < 0) digits.insert(0, 1, '-');
  return digits;
}

Decimal Decimal::operator+(const Decimal& other) const {
  const int scale = std::max(scale_, other.scale_);
  return Decimal(
      mantissa_ * powerOfTen(scale - scale_) + other.mantissa_ * powerOfTen(scale - other.scale_),
      scale);
}

Decimal Decimal::operator-(const Decimal& other) const {
  const int scale = std::max(scale_, other.scale_);
  return Decimal(
      mantissa_ * powerOfTen(scale - scale_) - other.mantissa_ * powerOfTen(scale - other.scale_),
      scale);
}

Decimal Decimal::operator*(const Decimal& other) const {
  return Decimal(mantissa_ * other.mantissa_, scale_ + other.scale_);
}

std::optional<Decimal> Decimal::divide(const Decimal& dividend, const Decimal& divisor) {
  if (divisor.isZero()) return std::nullopt;
  // (a / 10^sa) / (b / 10^sb) carried to kQuotientPlaces decimals:
  // q * 10^places = a * 10^(sb + places) / (b * 10^sa).
  Integer numerator = dividend.mantissa_ * powerOfTen(divisor.scale_ + kQuotientPlaces);
  Integer denominator = divisor.mantissa_ * powerOfTen(dividend.scale_);
  if (denominator < 0) {
    numerator = -numerator;
    denominator = -denominator;
  }
  return Decimal(divideRoundingHalfAway(numerator, denominator), kQuotientPlaces);
}

std::optional<Decimal::Integer> Decimal::wholePartOfQuotient(const Decimal& dividend,
                                                             const Decimal& divisor,
                                                             std::uint32_t factor) {
  if (divisor.isZero()) return std::nullopt;
  const auto a = smallMagnitude(dividend.mantissa_);
  const auto b = smallMagnitude(divisor.mantissa_);
  if (a && b && factor < kFactorLimit && dividend.scale_ < kSmallPowerCount &&
      divisor.scale_ < kSmallPowerCount) {
    // As in divide: |q| * 10^30 = round(n * 10^30 / d), n = |a| * 10^sb, d = |b| * 10^sa,
    // taken as (n / d) * 10^30 + round((n % d) * 10^30 / d).
    const Wide numerator = Wide(*a) * kSmallPowers[divisor.scale_];  // below 2^63 * 10^18
    const Wide denominator = Wide(*b) * kSmallPowers[dividend.scale_];
    const Wide whole = numerator / denominator;
    if (denominator < kWordLimit && whole < kWordLimit) {
      // The rounded places reach a whole one only when the rest is within half of 10^-30 of
      // the denominator, and a denominator below 2^64 < 2 * 10^30 leaves at least 1 / 2^64:
      // with no factor they never change the whole part.
      if (factor == 1) return integerOf(whole, dividend.isNegative() != divisor.isNegative());
      const Wide places = roundedPlaces(numerator % denominator, denominator);
      const Wide magnitude = whole * factor + places * factor / kQuotientScale;
      return integerOf(magnitude, dividend.isNegative() != divisor.isNegative());
    }
  }
  return (*divide(dividend, divisor) * Decimal(factor)).wholePart();
}

Decimal Decimal::truncated() const {
  return Decimal(wholePart(), 0);
}

Decimal Decimal::rounded(int places) const {
  if (places < 0) places = 0;
  if (places >= scale_) return *this;
  if (const auto small = smallMagnitude(mantissa_); small && scale_ - places < kSmallPowerCount) {
    const std::uint64_t divisor = kSmallPowers[scale_ - places];
    std::uint64_t quotient = *small / divisor;
    if (*small % divisor >= divisor - *small % divisor) ++quotient;  // halves away from zero
    return Decimal(signedInteger(quotient, mantissa_ < 0), places);
  }
  return Decimal(divideRoundingHalfAway(mantissa_, powerOfTen(scale_ - places)), places);
}

Decimal::Integer Decimal::wholePart() const {
  if (scale_ == 0) return mantissa_;
  if (const auto small = smallMagnitude(mantissa_)) {
    if (scale_ >= kSmallPowerCount) return 0;
    return signedInteger(*small / kSmallPowers[scale_], mantissa_ < 0);
  }
  return mantissa_ / powerOfTen(scale_);  // cpp_int division truncates toward zero
}

std::int32_t Decimal::toInt32() const {
  const Integer whole = wholePart();
  // The low 32 bits of the magnitude, then the two's complement of a negative value, all in
  // unsigned arithmetic; the final conversion to int32 is modular (C++20).
  const Integer lowBits = boost::multiprecision::abs(whole) & Integer(0xFFFFFFFFu);
  auto bits = lowBits.convert_to<std::uint32_t>();
  if (whole < 0) bits = 0u - bits;
  return static_cast<std::int32_t>(bits);
}

bool Decimal::isZero() const {
  return mantissa_ == 0;
}

bool Decimal::isNegative() const {
  return mantissa_ < 0;
}

bool Decimal::isWhole() const {
  return scale_ == 0;
}

std::strong_ordering Decimal::operator<=>(const Decimal& other) const {
  const int scale = std::max(scale_, other.scale_);
  const Integer left = mantissa_ * powerOfTen(scale - scale_);
  const Integer right = other.mantissa_ * powerOfTen(scale - other.scale_);
  if (left < right) return std::strong_ordering::less;
  if (left > right) return std::strong_ordering::greater;
  return std::strong_ordering::equal;
}

bool Decimal::operator==(const Decimal& other) const {
  return scale_ == other.scale_ && mantissa_ == other.mantissa_;  // both normalized
}

std::string Decimal::magnitudeText(int places) const {
  if (places < 0) places = 0;
  const Decimal value = rounded(places);
  std::string digits = magnitudeDigits(value.mantissa_);
  // Widen to exactly `places` decimals.
  digits.append(static_cast<std::size_t>(places - value.scale_), '0');
  const auto decimals = static_cast<std::size_t>(places);
  if (digits.size() <= decimals) digits.insert(0, decimals - digits.size() + 1, '0');
  if (decimals > 0) digits.insert(digits.size() - decimals, 1, '.');
  return digits;
}

}  // namespace dorka
