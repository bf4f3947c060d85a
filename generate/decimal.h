#pragma once
// Exact decimal numbers: an arbitrary-precision integer mantissa and a decimal scale.
// Addition, subtraction and multiplication are exact; a quotient is exact when it terminates
// within kQuotientPlaces decimals and is otherwise rounded (half away from zero) to that many.
// GCC 12 reports a false -Wrestrict inside std::string when it inlines cpp_int's str() (a
// known fault of that release's string copies); the warning is off for this header only.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
#include <boost/multiprecision/cpp_int.hpp>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dorka {

class Decimal {
 public:
  using Integer = boost::multiprecision::cpp_int;
  static constexpr int kQuotientPlaces = 30;

  Decimal() = default;          // 0
  Decimal(std::int64_t whole);  // NOLINT: whole numbers convert implicitly and exactly

  // Text-to-number rule: leading U+0020 blanks skipped, then the leading numeric part
  // (optional '-', ASCII digits, at most one point, which may come first); none gives 0.
  static Decimal parse(std::string_view text);
  // The exact value of a finite double; NaN and infinities give 0.
  static Decimal fromDouble(double value);
  // fromDouble(value).rounded(places), without the exact value's long digits where the
  // double's own bits suffice.
  static Decimal fromDoubleRounded(double value, int places);

  // The nearest double (correctly rounded).
  double toDouble() const;
  // Every digit, zeros at the end of the decimals dropped, 0 before the point below 1,
  // no exponent; 0 is "0" (never "-0").
  std::string toText() const;

  Decimal operator+(const Decimal& other) const;
  Decimal operator-(const Decimal& other) const;
  Decimal operator*(const Decimal& other) const;
  // Empty when the divisor is 0.
  static std::optional<Decimal> divide(const Decimal& dividend, const Decimal& divisor);
  // (divide(dividend, divisor) * factor).wholePart(): the quotient rounded at kQuotientPlaces,
  // times the factor, toward zero. Operands of one machine word each take 128-bit steps with
  // the same result, without the big-number quotient; larger ones go through divide(). Empty
  // when the divisor is 0.
  static std::optional<Integer> wholePartOfQuotient(const Decimal& dividend, const Decimal& divisor,
                                                    std::uint32_t factor = 1);

  // Toward zero: 2.9 gives 2, -2.9 gives -2.
  Decimal truncated() const;
  // To `places` decimals, halves away from zero.
  Decimal rounded(int places) const;

  // The whole part (toward zero) as an integer of any size.
  Integer wholePart() const;
  // Decimal-to-whole-number conversion into 32 bits: truncation toward zero, keeping the low
  // 32 bits of a value that does not fit (as a store into a 32-bit variable would).
  std::int32_t toInt32() const;

  bool isZero() const;
  bool isNegative() const;  // below 0 (never true for 0)
  bool isWhole() const;

  std::strong_ordering operator<=>(const Decimal& other) const;
  bool operator==(const Decimal& other) const;

  // Digits of the magnitude with exactly `places` decimals after a point ("12.30", "0.05";
  // "7" for 0 places). The value is rounded (halves away from zero) first.
  std::string magnitudeText(int places) const;

 private:
  Decimal(Integer mantissa, int scale);
  void normalize();

  Integer mantissa_ = 0;  // value = mantissa_ / 10^scale_
  int scale_ = 0;         // >= 0
};

}  // namespace dorka
