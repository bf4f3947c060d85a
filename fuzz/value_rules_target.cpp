/*
 * Runs one fuzz input through one area of value rules for texts, decimals, doubles, dates and
 * records, and aborts at the first rule that does not hold. The first byte picks the area; the
 * bytes after it are read front to back through one Input, so the order of reads in each area's
 * check function is the layout of that area's inputs. Failures end in brokenRule, which takes the
 * handler and the current input from two namespace variables, so the entry point sets the input
 * before it runs a check. The rules are round trips, order laws and comparisons with a second
 * computation made here or by the C library, so no table of expected results is needed.
 */
#include "fuzz/value_rules_target.h"

#include <fmt/format.h>
#include <iconv.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "generate/decimal.h"
#include "generate/number_text.h"
#include "generate/picture.h"
#include "generate/text.h"
#include "generate/txn.h"
#include "generate/txn_file.h"
#include "suite/day_number.h"

namespace dorka::fuzz {

namespace {

// Null means that a broken rule is printed to stderr before the abort.
BrokenRuleHandler brokenRuleHandler = nullptr;
// A view of the caller's buffer, not a copy: it is good only while the call of
// LLVMFuzzerTestOneInput that set it is running.
std::string_view currentInput;

// Makes arbitrary bytes printable on one line. Quotes and backslashes are escaped too, so that the
// quotes brokenRule puts around a value stay unambiguous. The limit counts bytes: of a 200-byte
// input the first 160 are shown, then "... (200 bytes)".
std::string escaped(std::string_view bytes) {
  constexpr std::size_t kShown = 160;
  std::string text;
  for (const char c : bytes.substr(0, kShown)) {
    // Where char is signed, a byte such as 0xE9 is negative; as unsigned char it keeps its value
    // for the range test and prints as \xe9.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\' && byte != '"') {
      text += c;
    } else {
      text += fmt::format("\\x{:02x}", byte);
    }
  }
  if (bytes.size() > kShown) text += fmt::format("... ({} bytes)", bytes.size());
  return text;
}

// Does not return to the check, so code after a failed rule may rely on the rule. The description
// carries the whole context, the rule, the value and the input, because nothing else is reported.
[[noreturn]] void brokenRule(std::string_view rule, std::string_view subject) {
  std::string description =
      fmt::format("{}; got \"{}\"; input \"{}\"", rule, escaped(subject), escaped(currentInput));
  // A handler that returns still runs into the abort below; one that throws leaves before it.
  if (brokenRuleHandler != nullptr) brokenRuleHandler(description);
  std::fprintf(stderr, "value rules: broken rule: %s\n", description.c_str());
  std::abort();
}

// `subject` is the value that shows the fault (the text produced, or the value examined).
void require(bool holds, std::string_view rule, std::string_view subject = {}) {
  if (!holds) brokenRule(rule, subject);
}

// The input, taken from the front: bytes, little-endian whole numbers, fields.
class Input {
 public:
  // Keeps a view only, so the buffer must outlive this object and every view that field() and
  // rest() hand out.
  Input(const std::uint8_t* data, std::size_t size)
      : bytes_(reinterpret_cast<const char*>(data), size) {}

  // 0 once the input is used up.
  std::uint8_t byte() {
    if (bytes_.empty()) return 0;
    const auto value = static_cast<std::uint8_t>(bytes_.front());
    bytes_.remove_prefix(1);
    return value;
  }

  // Assembled by shifts, so an input means the same number on a host of either byte order. Missing
  // bytes count as 0: with only 01 02 left, a 32-bit read gives 0x0201, that is 513. Types wider
  // than 64 bits would shift out of range.
  template <typename Whole>
  Whole whole() {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < sizeof(Whole); ++i) {
      bits |= static_cast<std::uint64_t>(byte()) << (8 * i);
    }
    return static_cast<Whole>(bits);  // modular, as C++20 defines it
  }

  // Every bit pattern is allowed, so NaN, infinities, subnormals and -0.0 all reach the checks.
  // The bits are copied with memcpy because reading them through a cast pointer would break the
  // aliasing rules.
  double real() {
    const auto bits = whole<std::uint64_t>();
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

  // Up to the next '|' (which is dropped), or the rest.
  std::string_view field() {
    // Without a '|' the position is npos, and substr then takes everything. From "12|3.5|x" the
    // first call gives "12" and leaves "3.5|x".
    const std::size_t end = bytes_.find('|');
    const std::string_view value = bytes_.substr(0, end);
    bytes_.remove_prefix(end == std::string_view::npos ? bytes_.size() : end + 1);
    return value;
  }

  // Keeps any '|' in the text and leaves the input empty, so it has to be the last read of an
  // area.
  std::string_view rest() {
    const std::string_view value = bytes_;
    bytes_ = {};
    return value;
  }

 private:
  std::string_view bytes_;
};

// True for an empty text, which the padding and trimming rules need when there is no blank to look
// at.
bool allOf(std::string_view text, char c) {
  return std::all_of(text.begin(), text.end(), [c](char x) { return x == c; });
}

// Compared directly: std::isdigit is undefined for the negative values that arbitrary bytes have
// where char is signed.
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// ---------------------------------------------------------------------------------------------
// Texts

void checkTextRules(std::string_view value, std::size_t width) {
  // Widths and lengths are in characters, while size() is in bytes. The first rule ties the two
  // together for malformed bytes as well, and the rules below build on it.
  const std::size_t characters = text::length(value);
  require(characters <= value.size() && text::prefixBytes(value, characters) == value.size(),
          "length(v) characters span the whole text", value);

  // With "abc" and width 5, fixed gives "abc" and two blanks, and terminated gives "abc". With
  // width 3, fixed still gives "abc", but terminated gives "ab", because one of its places is not
  // available for text.
  const std::string shown = text::fixed(value, width);
  require(text::length(shown) == width, "fixed(v, n) has exactly n characters", shown);
  if (characters <= width) {
    require(shown.starts_with(value) && allOf(std::string_view(shown).substr(value.size()), ' '),
            "fixed(v, n) of a value that fits is the value, then blanks", shown);
    require(text::equal(shown, value) && text::compare(shown, value) == 0,
            "a value equals itself padded with blanks", shown);
  } else {
    require(value.starts_with(shown), "fixed(v, n) of a longer value keeps its first n characters",
            shown);
  }
  require(text::fixed(value, characters) == value, "fixed(v, length(v)) is v", value);

  const std::string kept = text::terminated(value, width);
  // Written as length + 1 against at least 1 because width may be 0, where width - 1 would wrap
  // around to a huge number. For width 0 the rule demands an empty text.
  require(text::length(kept) + 1 <= std::max<std::size_t>(width, 1),
          "terminated(v, c) has at most c - 1 characters", kept);
  require(value.starts_with(kept), "terminated(v, c) is the start of v", kept);
  if (characters + 1 <= width) {
    require(kept == value, "terminated(v, c) keeps a value of fewer than c characters", kept);
  } else if (width >= 1) {
    require(kept == text::fixed(value, width - 1),
            "terminated(v, c) of a longer value keeps its first c - 1 characters", kept);
  }

  const std::string_view trimmed = text::trimRight(value);
  // Three conditions together make it exact: no blank is left at the end, nothing in front
  // changed, and only blanks were dropped. A tab at the end has to stay.
  require(!trimmed.ends_with(' ') && value.starts_with(trimmed) &&
              allOf(value.substr(trimmed.size()), ' '),
          "trimRight removes exactly the blanks at the end", trimmed);
  require(text::isBlank(value) == trimmed.empty() && text::isBlank(value) == text::equal(value, ""),
          "a text is blank when it equals the empty text", value);
}

void checkTextOrder(std::string_view a, std::string_view b) {
  const int ab = text::compare(a, b);
  const int ba = text::compare(b, a);
  // The result must be exactly -1, 0 or 1, not just a number of the right sign.
  require(ab >= -1 && ab <= 1 && ab == -ba, "compare is antisymmetric", a);
  require(text::equal(a, b) == (ab == 0) && text::equal(a, b) == text::equal(b, a),
          "equal(a, b) holds exactly when compare(a, b) is 0", a);
  const std::string padded = std::string(a) + "   ";
  require(text::compare(padded, b) == ab, "blanks at the end change no order", padded);
  // A blank sorts before every digit and letter; digits sort in their order, before letters;
  // "10" sorts before "9 " and "09" before "10".
  const std::string base(a);
  for (const char* next : {"0", "9", "A", "z"}) {
    require(text::compare(base, base + next) < 0,
            "the shorter text is extended with blanks, "
            "and a blank sorts before digits and letters",
            base + next);
  }
  require(text::compare(base + "9", base + "A") < 0, "digits sort before letters", base);
  require(
      text::compare(base + "10", base + "9 ") < 0 && text::compare(base + "09", base + "10") < 0,
      "the first differing character decides", base);
}

void checkTexts(Input& in) {
  // One byte gives widths from 0 to 255.
  const std::size_t width = in.byte();
  const std::string_view a = in.field();
  const std::string_view b = in.rest();
  for (const std::string_view value : {a, b}) {
    checkTextRules(value, width);
    // The same value again with a width from 0 to 7, so that short inputs are cut as well as
    // padded: a first byte of 203 tests the widths 203 and 3.
    checkTextRules(value, width % 8);
  }
  checkTextOrder(a, b);
}

// ---------------------------------------------------------------------------------------------
// Exact decimals and doubles

Decimal magnitude(const Decimal& d) {
  // Negation by subtracting from zero; Decimal() is 0.
  return d.isNegative() ? Decimal() - d : d;
}

int signOf(const Decimal& d) {
  return d.isZero() ? 0 : (d.isNegative() ? -1 : 1);
}

// 10^-places, exactly.
Decimal tenToMinus(std::size_t places) {
  // Zero places are handled apart because places - 1 would wrap around. For 3 places the text is
  // "0." then "00" then "1", which is 0.001.
  if (places == 0) return Decimal(1);
  return Decimal::parse("0." + std::string(places - 1, '0') + "1");
}

// Counts the characters after the point, so it needs the plain notation of toText: an exponent or
// trailing blanks would be counted as decimals. "12.345" gives 6 - 2 - 1 = 3.
std::size_t decimalPlaces(std::string_view plainText) {
  const std::size_t point = plainText.find('.');
  return point == std::string_view::npos ? 0 : plainText.size() - point - 1;
}

// Plain decimal notation as the number-to-text rule writes it: an optional minus sign, the
// whole digits without leading zeros (a single 0 below 1), then optionally a point and
// decimals that do not end in 0. No exponent, no blanks, no grouping, never "-0".
bool isPlainNumber(std::string_view text) {
  std::string_view rest = text;
  const bool negative = rest.starts_with('-');
  if (negative) rest.remove_prefix(1);
  const std::size_t point = rest.find('.');
  const std::string_view whole = rest.substr(0, point);
  // With no point, the whole part is all that is left after the sign. An empty one is refused, so
  // ".5" and "-" are not plain numbers.
  if (whole.empty() || !std::all_of(whole.begin(), whole.end(), isDigit)) return false;
  if (whole.size() > 1 && whole.front() == '0') return false;
  // "-0" is refused here. "-0.5" goes on to the decimals, where "-0.0" is refused for ending in 0.
  if (point == std::string_view::npos) return !(negative && whole == "0");
  const std::string_view decimals = rest.substr(point + 1);
  return !decimals.empty() && std::all_of(decimals.begin(), decimals.end(), isDigit) &&
         decimals.back() != '0';
}

void checkDecimalText(const Decimal& d) {
  const std::string shown = d.toText();
  // The shape is checked before the round trips because decimalPlaces and significantDigits read
  // such texts by position and would miscount any other notation.
  require(isPlainNumber(shown), "toText writes plain decimal notation", shown);
  require(Decimal::parse(shown) == d, "parse(toText(d)) == d", shown);
  require(Decimal::parse("  " + shown + "   ") == d, "blanks around a number are ignored", shown);
  const std::string written = numberText(d);
  require(readNumber(written) == d, "numberText(Decimal) reads back to the same decimal", written);
}

// d.toDouble() is the double nearest to d.
void checkNearestDouble(const Decimal& d) {
  const double x = d.toDouble();
  const std::string shown = d.toText();
  require(!std::isnan(x), "toDouble gives a number", shown);
  // A zero result passes with either sign, since a decimal close enough to 0 has 0 as its nearest
  // double; the comparison with the neighbours below decides whether that was right.
  require(x == 0 || (x < 0) == d.isNegative(), "toDouble keeps the sign", shown);
  constexpr double kMax = std::numeric_limits<double>::max();
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  // The largest double is 2^1024 - 2^971, so adding 2^970 gives the halfway point to 2^1024. From
  // that point on, rounding to nearest gives infinity, hence >= rather than >.
  if (std::isinf(x)) {
    // Beyond the largest double by at least half of its last unit (2^1024 - 2^970).
    static const Decimal overflow = Decimal::fromDouble(kMax) + Decimal::fromDouble(0x1p970);
    require(magnitude(d) >= overflow, "toDouble overflows only past the largest double", shown);
    return;
  }
  // The error is an exact decimal, so the result can be judged without a second conversion: x is
  // nearest when neither adjacent double is closer. An equal distance passes here;
  // checkHalfwayReading settles ties.
  const Decimal error = magnitude(Decimal::fromDouble(x) - d);
  for (const double neighbour : {std::nextafter(x, kInfinity), std::nextafter(x, -kInfinity)}) {
    // An infinite neighbour has no distance to compare: fromDouble turns infinities into 0.
    if (!std::isfinite(neighbour)) continue;
    require(magnitude(Decimal::fromDouble(neighbour) - d) >= error,
            "toDouble gives the nearest double", shown);
  }
}

// Truncation toward zero and the decimal-to-whole-number conversion into 32 bits.
void checkWholeParts(const Decimal& d) {
  const std::string shown = d.toText();
  const Decimal cut = d.truncated();
  require(cut.isWhole() && magnitude(cut) <= magnitude(d), "truncated() is whole, toward zero",
          shown);
  const Decimal fraction = d - cut;
  // The sign rule tells truncation from rounding down. For -2.7 the cut is -2 and the fraction
  // -0.7; rounding down would give -3 and a fraction of 0.3, whose sign is wrong.
  require(magnitude(fraction) < Decimal(1) && (fraction.isZero() || signOf(fraction) == signOf(d)),
          "truncated() drops only the fraction", shown);
  require(Decimal::parse(wholeNumberText(d.wholePart())) == cut,
          "the whole part is the truncated value", shown);

  // The low 32 bits of the whole part, as a store into a 32-bit variable keeps them.
  const Decimal::Integer modulus = Decimal::Integer(1) << 32;
  // The remainder is moved into 0 to 2^32 - 1, then its upper half is read as negative. A whole
  // part of 4294967295 gives -1; -4294967297 leaves the remainder -1, becomes 4294967295 and ends
  // at -1 too.
  Decimal::Integer low = d.wholePart() % modulus;  // the sign of the dividend
  if (low < 0) low += modulus;
  if (low >= (modulus >> 1)) low -= modulus;
  require(Decimal::Integer(d.toInt32()) == low, "toInt32 truncates and keeps the low 32 bits",
          shown);
}

void checkRounding(const Decimal& d, std::size_t places) {
  const std::string shown = d.toText();
  const Decimal nearest = d.rounded(static_cast<int>(places));
  // Rounding a second time must change nothing; a value already at p decimals is its own nearest.
  require(decimalPlaces(nearest.toText()) <= places &&
              nearest.rounded(static_cast<int>(places)) == nearest,
          "rounded(p) has at most p decimals", nearest.toText());
  // Half a unit of the last place kept: for 2 places, 0.001 * 5 = 0.005.
  const Decimal half = tenToMinus(places + 1) * Decimal(5);
  const Decimal error = magnitude(d - nearest);
  require(error <= half, "rounded(p) is the nearest value of p decimals", nearest.toText());
  // Only a tie leaves an error equal to half, and then both candidates are equally near. 1.005 at
  // 2 places must give 1.01 and -1.005 must give -1.01; 1.00 has the same error but fails here.
  if (error == half) {
    require(magnitude(nearest) > magnitude(d), "rounded(p) takes halves away from zero",
            nearest.toText());
  }
}

// What checkNumericPictures must know of a picture. The limit is compared with the value after it
// is rounded to the picture's decimals, not with the value as given.
struct NumericForm {
  NumericPicture picture;
  const char* name;
  std::size_t width;
  int decimals;
  const char* limit;  // the first value too wide to show
};

// The limits follow from the widths: "99,999" fills the six places of N6 because the comma takes
// one, and "999.99" fills those of N_6.2. A new picture needs a row here and a case in
// hasPictureShape, which otherwise returns false for it.
constexpr std::array<NumericForm, 4> kNumericForms = {{
    {NumericPicture::N6, "N6", 6, 0, "100000"},
    {NumericPicture::N_12, "N_12", 12, 0, "1000000000000"},
    {NumericPicture::N02, "N02", 2, 0, "100"},
    {NumericPicture::N_6_2, "N_6.2", 6, 2, "1000"},
}};

// Digits without leading zeros, or a single 0.
bool isWholeDigits(std::string_view digits) {
  return !digits.empty() && std::all_of(digits.begin(), digits.end(), isDigit) &&
         (digits.size() == 1 || digits.front() != '0');
}

// A shown value as its picture lays it out: "N02" two digits; the others blanks in front, then
// the digits, with a comma before each group of three for "N6", a point and two decimals for
// "N_6.2".
bool hasPictureShape(const NumericForm& form, std::string_view shown) {
  // Leading zeros are in order here, as in "07". The length is not looked at, since the caller has
  // already required the picture's width.
  if (form.picture == NumericPicture::N02) {
    return std::all_of(shown.begin(), shown.end(), isDigit);
  }
  // In a text of blanks only, the search gives npos, and substr from there would throw; the
  // minimum makes the body empty, which every case below refuses.
  const std::string_view body = shown.substr(std::min(shown.find_first_not_of(' '), shown.size()));
  switch (form.picture) {
    case NumericPicture::N6: {
      std::string digits;
      for (std::size_t i = 0; i < body.size(); ++i) {
        // Counted from the right, each fourth place holds the comma. In "12,345" the comma at
        // index 2 has 6 - 2 = 4 characters from there to the end. The same count would let ",345"
        // through, so a comma in front is refused after the loop.
        const bool commaPlace = (body.size() - i) % 4 == 0;
        if (commaPlace != (body[i] == ',')) return false;
        if (!commaPlace) digits += body[i];
      }
      return !body.starts_with(',') && isWholeDigits(digits);
    }
    case NumericPicture::N_12:
      return isWholeDigits(body);
    case NumericPicture::N_6_2:
      // The shortest value is "0.00", four characters, so the indexes from the end are valid once
      // the size is tested.
      return body.size() >= 4 && body[body.size() - 3] == '.' &&
             isWholeDigits(body.substr(0, body.size() - 3)) && isDigit(body[body.size() - 2]) &&
             isDigit(body[body.size() - 1]);
    case NumericPicture::N02:
      break;
  }
  return false;
}

void checkNumericPictures(const Decimal& d) {
  for (const NumericForm& form : kNumericForms) {
    const std::string shown = format(form.picture, d);
    const std::string rule = std::string(form.name) + " of " + d.toText();
    // Bytes and characters must both match the width, so a shown value can hold only one-byte
    // characters.
    require(shown.size() == form.width && text::length(shown) == form.width,
            rule + ": exactly the picture's width", shown);
    const Decimal nearest = d.rounded(form.decimals);
    // Decided on the rounded value: 99.6 is below the limit of N02 but rounds to 100, so it must
    // come out as '#'.
    const bool showable = !nearest.isNegative() && nearest < Decimal::parse(form.limit);
    if (!showable) {
      require(allOf(shown, '#'), rule + ": a value the picture cannot show is all '#'", shown);
      continue;
    }
    require(hasPictureShape(form, shown), rule + ": fill, digits, commas or point in place", shown);
    // Fill and commas belong to the layout, so they are dropped before the number is read:
    // "12,345" is read as "12345".
    std::string digits;
    std::copy_if(shown.begin(), shown.end(), std::back_inserter(digits),
                 [](char c) { return c != ' ' && c != ','; });
    require(readNumber(digits) == nearest, rule + ": shows the value rounded to its decimals",
            shown);
    // N6 is also how a number stands in an entry, so its reader must accept the fill and the
    // commas as they are shown.
    if (form.picture == NumericPicture::N6) {
      const auto typed = readWholeNumber(shown);
      require(typed && Decimal(*typed) == nearest, rule + ": \"n6\" reads back what N6 shows",
              shown);
    }
  }
}

void checkDecimal(const Decimal& d, std::size_t places) {
  checkDecimalText(d);
  checkNearestDouble(d);
  checkWholeParts(d);
  checkRounding(d, places);
  checkNumericPictures(d);
}

void checkArithmetic(const Decimal& a, const Decimal& b) {
  const std::string shown = a.toText() + " and " + b.toText();
  const Decimal sum = a + b;
  // Taking either term away again must give back the other, which fails as soon as one digit is
  // lost, as it would in doubles with a very large and a very small term.
  require(sum == b + a && sum - b == a && sum - a == b, "addition is exact", shown);
  require((a - b) + (b - a) == Decimal(), "subtraction is exact", shown);
  const Decimal product = a * b;
  require(product == b * a && a * Decimal(1) == a && (a * Decimal()).isZero(),
          "multiplication is exact", shown);
  require(((a <=> b) == 0) == (a == b) && signOf(a - b) == ((a <=> b) < 0 ? -1 : (a == b ? 0 : 1)),
          "the order of two decimals is the sign of their difference", shown);
  // Division by zero must be reported by an empty result, also when a is 0.
  require(!Decimal::divide(a, Decimal()).has_value(), "division by 0 gives nothing", shown);
  // Only <= can be asked: two different decimals may lie so close that they share one double.
  if (a < b) {
    require(a.toDouble() <= b.toDouble(), "toDouble keeps the order", shown);
  }

  const std::size_t placesOfA = decimalPlaces(a.toText());
  // Dividing by 1000 moves the point three places, so the result is exact only if those places
  // fit: 1.25 has 2 and needs 5 for 0.00125.
  if (placesOfA + 3 <= static_cast<std::size_t>(Decimal::kQuotientPlaces)) {
    const auto thousandth = Decimal::divide(a, Decimal(1000));
    require(thousandth && *thousandth * Decimal(1000) == a,
            "a quotient that terminates is exact (a / 1000)", shown);
  }
  // The remaining rules divide by b.
  if (b.isZero()) return;
  const auto quotient = Decimal::divide(a, b);
  require(quotient.has_value(), "a divisor other than 0 gives a quotient", shown);
  // |a - q * b| <= |b| * 10^-places / 2
  const Decimal remainder = a - *quotient * b;
  // The bound is multiplied by 2 and by |b|, so that checking a division needs no division. With
  // two places, 1 / 3 would be 0.33: the remainder is 0.01, and 0.02 is within 3 * 0.01.
  require(magnitude(remainder) * Decimal(2) <= magnitude(b) * tenToMinus(Decimal::kQuotientPlaces),
          "a quotient is rounded to its places", quotient->toText());
  // Dividing the product by b must give a back, digit for digit, but only if a has no more
  // decimals than a quotient can hold.
  if (placesOfA <= static_cast<std::size_t>(Decimal::kQuotientPlaces)) {
    require(Decimal::divide(product, b) == a, "(a * b) / b == a", shown);
  }
  for (const std::uint32_t factor : {1u, 12u, 100u}) {
    // The quotient is rounded first and multiplied afterwards, and both ways must agree on that
    // order. For 1 / 3 times 12 the rounded quotient 0.33...3 gives 3.99...6, whose whole part is
    // 3, not 4.
    require(Decimal::wholePartOfQuotient(a, b, factor) == (*quotient * Decimal(factor)).wholePart(),
            "the whole part of a quotient in machine words is the big-number one", shown);
  }
}

void checkDecimals(Input& in) {
  // From 0 to 39 places, for the rounding rule.
  const std::size_t places = in.byte() % 40;
  // The fields go to parse unfiltered, and nothing here catches an exception, so parse has to
  // return a number for arbitrary bytes.
  const Decimal a = Decimal::parse(in.field());
  const Decimal b = Decimal::parse(in.rest());
  checkDecimal(a, places);
  checkDecimal(b, places);
  checkArithmetic(a, b);
}

// From the first digit other than 0 to the last: the zeros of a whole part rounded to 15
// digits ("2269462210394370") only hold places.
std::size_t significantDigits(std::string_view plainText) {
  std::string digits;
  std::copy_if(plainText.begin(), plainText.end(), std::back_inserter(digits), isDigit);
  // For "0.00125" the digits are "000125": the first other than 0 is at index 3 and the last at 5,
  // which makes 3. A text of zeros has no such digit and counts 0.
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? 0 : digits.find_last_not_of('0') - first + 1;
}

void checkNumberTextOfDouble(double x) {
  const std::string written = numberText(x);
  // Hexadecimal notation names the double exactly, so a failure can be reproduced from the
  // message.
  const std::string bits = fmt::format("{:a}", x);
  require(isPlainNumber(written), "numberText(double) writes plain decimal notation", written);
  if (!std::isfinite(x)) {
    require(written == "0", "numberText of NaN and infinities is 0", bits);
    return;
  }
  // Whole doubles are settled before the limit of 15 digits, which does not apply to them: 2^60
  // must be written with all its 19 digits. -0.0 comes this way too and, by the plain notation
  // rule, is written without a sign.
  if (std::trunc(x) == x) {
    require(readNumber(written) == Decimal::fromDouble(x),
            "numberText of a whole double writes every digit", written);
    return;
  }
  require(significantDigits(written) <= 15, "numberText(double) keeps 15 significant digits",
          written);
  // Within 15 significant digits: the same double as C's %.15g reads back to.
  char fifteen[64];
  // The values are compared, not the texts, because %.15g may write an exponent. The sum 0.1 + 0.2
  // gives "0.3" this way and must read back as 0.3, not as the original double.
  std::snprintf(fifteen, sizeof fifteen, "%.15g", x);
  require(readDouble(written) == std::strtod(fifteen, nullptr),
          "numberText(double) reads back as %.15g does", written + " for " + fifteen);
}

// The lowest bit of the encoding is the last bit of the significand, which decides a tie.
bool hasEvenEncoding(double x) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  return (bits & 1) == 0;
}

// Between x and the next double up: a quarter of the gap above x reads as x, halfway as the one
// of the two whose last bit is 0, three quarters as the next. Above the largest double the next
// is 2^1024, which only infinity stands for.
void checkHalfwayReading(double x) {
  if (!std::isfinite(x)) return;
  const double up = std::nextafter(x, std::numeric_limits<double>::infinity());
  const Decimal low = Decimal::fromDouble(x);
  // There is no double above the largest one, 2^1024 - 2^971, so the upper end is built as a
  // decimal: one more step of 2^971 makes 2^1024.
  const Decimal high = std::isfinite(up) ? Decimal::fromDouble(up)
                                         : Decimal::fromDouble(std::numeric_limits<double>::max()) +
                                               Decimal::fromDouble(0x1p971);
  const Decimal quarter = (high - low) * Decimal::parse("0.25");
  const Decimal halfway = low + quarter * Decimal(2);
  const std::string shown = fmt::format("{:a}", x);
  // The comparison is by value, so the sign of a zero is not asked: just below zero the next
  // double up is -0.0, which equals 0.0.
  require((low + quarter).toDouble() == x, "toDouble reads a quarter above x as x", shown);
  require((high - quarter).toDouble() == up, "toDouble reads a quarter below the next as the next",
          shown);
  const double tie = halfway.toDouble();
  // At the top of the range the even one is infinity, whose low bit is 0, while that of the
  // largest double is 1.
  require((tie == x || tie == up) && hasEvenEncoding(tie),
          "toDouble takes a value halfway between two doubles to the even one", shown);
}

void checkDoubleValue(double x) {
  checkNumberTextOfDouble(x);
  checkHalfwayReading(x);
  const Decimal exact = Decimal::fromDouble(x);
  if (std::isfinite(x)) {
    require(exact.toDouble() == x, "fromDouble is exact: toDouble(fromDouble(x)) == x",
            exact.toText());
  } else {
    require(exact.isZero(), "fromDouble of NaN and infinities is 0", exact.toText());
  }
}

void checkDoubles(Input& in) {
  // The layout is one byte for the places, then two doubles of eight bytes each; what a shorter
  // input lacks is read as zero bytes.
  const std::size_t places = in.byte() % 40;
  const double x = in.real();
  const double y = in.real();
  checkDoubleValue(x);
  checkDoubleValue(y);
  const Decimal a = Decimal::fromDouble(x);
  const Decimal b = Decimal::fromDouble(y);
  checkDecimal(a, places);
  checkArithmetic(a, b);
}

// ---------------------------------------------------------------------------------------------
// Whole numbers

// "N6" of a number from 0 to 99999, built digit by digit.
std::string groupedSix(std::int64_t value) {
  // A second way to the same text, independent of format. For 12345 the comma comes before index
  // 2, where 3 digits are left, giving "12,345"; 7 gets five blanks in front. From 100000 on the
  // text has 7 characters and the fill length 6 - 7 would wrap around.
  const std::string digits = std::to_string(value);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return std::string(6 - grouped.size(), ' ') + grouped;
}

void checkWholeNumber(std::int64_t value) {
  const Decimal exact(value);
  require(
      exact.toText() == std::to_string(value) && wholeNumberText(value) == std::to_string(value),
      "whole numbers convert exactly", std::to_string(value));
  for (const NumericForm& form : kNumericForms) {
    // The int64 and the Decimal forms of format must not drift apart, also where both show '#'.
    require(format(form.picture, value) == format(form.picture, exact),
            "a whole number and its decimal look the same under a picture", std::to_string(value));
  }
  checkNumericPictures(exact);
  const std::string six = format(NumericPicture::N6, value);
  if (value >= 0 && value <= 99999) {
    require(six == groupedSix(value), "N6 groups digits by three with commas", six);
  }
  // A value shown as '#' has lost its digits, so only a shown one can be read back.
  if (!allOf(six, '#')) {
    const auto typed = readWholeNumber(six);
    require(typed == value, "readWholeNumber(format(N6, n)) == n", six);
  }
}

void checkWholeNumbers(Input& in) {
  const auto value = in.whole<std::int64_t>();
  checkWholeNumber(value);
  // % keeps the sign of the dividend, so the million is added and the remainder taken again: -5
  // becomes 999995. Few 64-bit values fit a picture; the reduced ones reach the shown forms, below
  // 1000 for N_6.2 and N02, and from -99 to 0 for the refusal of negatives.
  const std::int64_t belowMillion = ((value % 1000000) + 1000000) % 1000000;
  checkWholeNumber(belowMillion);
  checkWholeNumber(belowMillion % 1000);
  checkWholeNumber(-(belowMillion % 100));
}

// ---------------------------------------------------------------------------------------------
// Day numbers and dates

CivilDate nextDay(const CivilDate& date) {
  // The calendar stepped by hand from daysInMonth alone, so that consecutive day numbers are
  // checked against something other than the day-number arithmetic.
  if (date.day < daysInMonth(date.year, date.month)) return {date.year, date.month, date.day + 1};
  if (date.month < 12) return {date.year, date.month + 1, 1};
  return {date.year + 1, 1, 1};
}

bool sameDate(const CivilDate& a, const CivilDate& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day;
}

void checkDayNumber(std::int32_t dayNumber) {
  const std::string shown = std::to_string(dayNumber);
  const CivilDate date = civilFromDayNumber(dayNumber);
  require(isValidCivil(date.year, date.month, date.day), "civilFromDayNumber gives a real date",
          shown);
  require(dayNumberFromCivil(date.year, date.month, date.day) == dayNumber,
          "dayNumberFromCivil(civilFromDayNumber(d)) == d", shown);
  // Numbers of 0 and below are still real dates of year 0 and earlier, and convert both ways; it
  // is only their display that is blank.
  require((dayNumber > 0) == (date.year >= 1), "day 1 is 0001-01-01", shown);
  // The largest day number has no successor, and adding 1 to it would overflow.
  if (dayNumber < std::numeric_limits<std::int32_t>::max()) {
    require(sameDate(civilFromDayNumber(dayNumber + 1), nextDay(date)),
            "consecutive day numbers are consecutive days", shown);
  }

  const std::string d12 = format(DatePicture::D12, dayNumber);
  const std::string d6 = format(DatePicture::D6, dayNumber);
  require(d12.size() == 8 && d6.size() == 10, "D12 has 8 characters and D6. 10", d12 + d6);
  const auto iso = isoFromDayNumber(dayNumber);
  if (dayNumber <= 0) {
    require(allOf(d12, ' ') && allOf(d6, ' ') && !iso, "no date is shown blank", d12 + d6);
    return;
  }
  // Stands before the test for years beyond 9999 because the ISO form must read back for those as
  // well, although both pictures give up on them.
  require(iso && dayNumberFromIso(*iso) == dayNumber, "dayNumberFromIso(isoFromDayNumber(d)) == d",
          iso.value_or(""));
  if (date.year > 9999) {
    require(allOf(d12, '#') && allOf(d6, '#'), "a year beyond four digits is shown as '#'",
            d12 + d6);
    return;
  }
  // For the last day of 2026, D12 shows "20261231" and D6. shows "31.12.2026".
  require(d12 == fmt::format("{:04}{:02}{:02}", date.year, date.month, date.day),
          "D12 is the year, month and day", d12);
  require(d6 == fmt::format("{:02}.{:02}.{:04}", date.day, date.month, date.year),
          "D6. is the day, month and year between points", d6);
  require(readDate(d6) == dayNumber, "readDate(format(D6., d)) == d", d6);
}

void checkDayNumbers(Input& in) {
  const auto dayNumber = in.whole<std::int32_t>();
  checkDayNumber(dayNumber);
  checkDayNumber(dayNumber & 0x3FFFFF);  // mostly years 1 to 9999 and a few beyond
  // From -255 to 0, the numbers that must be shown blank.
  checkDayNumber(-(dayNumber & 0xFF));
}

void checkCivilDate(std::int64_t year, int month, int day) {
  const std::string shown = fmt::format("{}-{}-{}", year, month, day);
  const int days = daysInMonth(year, month);
  // A month that does not exist has 0 days, so no day in it can be valid.
  require(month >= 1 && month <= 12 ? days >= 28 && days <= 31 : days == 0,
          "a month has 28 to 31 days", shown);
  const std::int32_t dayNumber = dayNumberFromCivil(year, month, day);
  if (!isValidCivil(year, month, day)) {
    // 0 is also the number of a real date, the day before 0001-01-01, so the number alone does not
    // tell a missing date from that one; isValidCivil does.
    require(dayNumber == 0, "a date that does not exist gives day number 0", shown);
    return;
  }
  constexpr std::int64_t kYearsInRange = 5'000'000;  // safely inside the int32 day range
  constexpr std::int64_t kYearsBeyondRange = 5'900'000;
  // The limit of int32 is about 5.88 million years away (2^31 / 365.2425), between the two
  // constants. Years between them are not checked, since some still fit and others saturate.
  if (year >= -kYearsInRange && year <= kYearsInRange) {
    require(sameDate(civilFromDayNumber(dayNumber), CivilDate{year, month, day}),
            "civilFromDayNumber(dayNumberFromCivil(date)) == date", shown);
  } else if (year > kYearsBeyondRange) {
    require(dayNumber == std::numeric_limits<std::int32_t>::max(), "later dates saturate", shown);
  } else if (year < -kYearsBeyondRange) {
    require(dayNumber == std::numeric_limits<std::int32_t>::min(), "earlier dates saturate", shown);
  }
}

void checkCivilDates(Input& in) {
  const auto year = in.whole<std::int64_t>();
  const int month = in.byte() % 14;  // 0 and 13 do not exist
  const int day = in.byte() % 33;    // 0 and 32 neither
  checkCivilDate(year, month, day);
  // Most 64-bit years saturate. This one stays within four digits and the next within 7 million,
  // on both sides of the int32 limit; both keep the sign, so years before 1 come up too.
  checkCivilDate(year % 10000, month, day);
  checkCivilDate(year % 7'000'000, month, day);
}

// ---------------------------------------------------------------------------------------------
// What the dialog and the database hand over as text

void checkTypedText(Input& in) {
  // The same text goes to every reader in turn. A reader may refuse it, and then its rules are
  // passed over, but what it accepts has to be consistent.
  const std::string_view typed = in.rest();

  if (const auto whole = readWholeNumber(typed)) {
    require(*whole >= 0, "\"n6\" reads no negative number", typed);
    std::string digits;
    std::copy_if(typed.begin(), typed.end(), std::back_inserter(digits),
                 [](char c) { return c != ','; });
    require(readNumber(digits) == Decimal(*whole), "\"n6\" reads the digits typed", typed);
    // N6 shows '#' above 99999, and nothing could be read back from that.
    if (*whole <= 99999) {
      require(readWholeNumber(format(NumericPicture::N6, *whole)) == *whole,
              "readWholeNumber(format(N6, n)) == n", typed);
    }
  }

  if (const auto date = readDate(typed)) {
    // An empty result means the entry is wrong, while 0 means it was left blank; the two must not
    // be mixed up.
    require(*date >= 0 && (*date == 0) == text::isBlank(typed),
            "\"D6.\" reads a real date, or no date from an empty entry", typed);
    if (*date > 0) {
      const std::string d6 = format(DatePicture::D6, *date);
      require(readDate(d6) == *date, "readDate(format(D6., d)) == d", d6);
      const CivilDate civil = civilFromDayNumber(*date);
      require(civil.year >= 1 && civil.year <= 9999, "\"D6.\" reads four-digit years", d6);
    }
  }

  // This reader has no empty result: 0 stands for whatever is not a date it accepts.
  const std::int32_t fromIso = dayNumberFromIso(typed);
  require(fromIso >= 0, "dayNumberFromIso gives a real date or 0", typed);
  if (fromIso > 0) {
    const auto iso = isoFromDayNumber(fromIso);
    require(iso && dayNumberFromIso(*iso) == fromIso, "an ISO date reads back", iso.value_or(""));
    // Ten characters is the length of "2026-12-31", where the text itself must come back. For
    // other lengths the same day number is enough.
    if (typed.size() == 10) require(*iso == typed, "a four-digit ISO date reads as written", *iso);
  }

  // readNumber gives a number for arbitrary text, so its result goes through the decimal rules
  // without a condition.
  const Decimal number = readNumber(typed);
  checkDecimalText(number);
  checkNearestDouble(number);
  require(readDouble(typed) == number.toDouble(), "readDouble is the nearest double",
          number.toText());
}

// ---------------------------------------------------------------------------------------------
// Records and lines

// The Windows-1252 byte of a code point as the C library's converter has it; nothing when the
// code page has none (or the converter is missing).
std::optional<char> windows1252ByConverter(char32_t codePoint) {
  // Opened at the first call and kept for all later ones, as each character of each record asks
  // it. The handle is shared, so its state is reset before each conversion.
  static const iconv_t converter = iconv_open("WINDOWS-1252", "UTF-32LE");
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  char in[4];
  // The bytes are laid out low first by shifts, as UTF-32LE wants them on any host. The euro sign,
  // U+20AC, goes in as AC 20 00 00 and comes out as the one byte 0x80.
  for (int i = 0; i < 4; ++i) in[i] = static_cast<char>((codePoint >> (8 * i)) & 0xFF);
  char out[4];
  char* inCursor = in;
  char* outCursor = out;
  std::size_t inLeft = sizeof in;
  std::size_t outLeft = sizeof out;
  // Clears what an earlier conversion, perhaps a failed one, left in the converter.
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  // Exactly one byte must have been written; an error or another length means there is no form in
  // the code page.
  if (iconv(converter, &inCursor, &inLeft, &outCursor, &outLeft) == static_cast<std::size_t>(-1) ||
      outLeft != sizeof out - 1) {
    return std::nullopt;
  }
  return out[0];
}

// The byte the file holds for one character: control characters become blanks, characters
// without a Windows-1252 form (U+0080 to U+009F among them) and stray bytes '?'.
char expectedFileByte(const text::Character& character) {
  const char32_t c = character.codePoint;
  // Comes first because the code point of a stray byte says nothing.
  if (!character.valid) return '?';
  if (c < 0x20 || c == 0x7F) return ' ';
  // The byte 0x80 does exist in Windows-1252, but it belongs to U+20AC; U+0080 must not be written
  // as it.
  if (c >= 0x80 && c <= 0x9F) return '?';
  return windows1252ByConverter(c).value_or('?');
}

void checkEncodedLine(std::string_view record) {
  const std::string line = encodeLine(record);
  // The record must have kTxnLength characters. The size is required before the loop, whose access
  // to line[index] depends on it.
  require(line.size() == kTxnLength + 2 && line.ends_with("\r\n"),
          "a record of 519 characters is 519 bytes then CR LF", line);
  std::size_t index = 0;
  // Two cursors run side by side: position counts bytes of the UTF-8 record, index counts
  // characters, which are bytes of the line. After an accented letter of two bytes they are one
  // apart.
  for (std::size_t position = 0; position < record.size(); ++index) {
    const text::Character character = text::characterAt(record, position);
    if (line[index] != expectedFileByte(character)) {
      // Called directly rather than through require, so that the message is put together only for
      // a failure and not for each of the 519 characters.
      brokenRule(fmt::format("character {} (U+{:04X}) is written as its Windows-1252 byte", index,
                             static_cast<std::uint32_t>(character.codePoint)),
                 line.substr(index, 1));
    }
    position += character.bytes;
  }
  const std::string_view body = std::string_view(line).substr(0, line.size() - 2);
  require(std::none_of(body.begin(), body.end(),
                       [](char c) {
                         const auto byte = static_cast<unsigned char>(c);
                         return byte < 0x20 || byte == 0x7F;
                       }),
          "no control byte before CR LF", line);
}

void checkRecords(Input& in) {
  const std::string_view value = in.rest();

  const std::string record = text::fixed(value, kTxnLength);
  checkEncodedLine(record);

  // The record as a run fills it: every data column from the input's bytes, cut anywhere (in
  // the middle of a UTF-8 sequence too); the separators stay blank; SRVEMP, the one column
  // that PEP follows without a separator, holds two "N02" pictures.
  Txn txn;
  std::size_t position = 0;
  std::size_t index = 0;
  for (const TxnColumn& column : txnLayout()) {
    // Skipped columns do not advance index, so the run of lengths below does not depend on where
    // they lie.
    if (column.separator || column.member == &Txn::SRVEMP) continue;
    // Lengths go round in threes: the width, one more, two more. Start positions wrap around the
    // input, so in 10 bytes position 12 starts at 2, and a piece near the end may be shorter than
    // its column.
    const std::size_t take = column.width + (index++ % 3);  // exact and longer values
    const std::size_t from = value.empty() ? 0 : position % value.size();
    (txn.*column.member).store(value.substr(from, take));
    position += take;
  }
  const auto years = static_cast<std::int64_t>(value.size() % 128);
  // Two pictures of two characters each. Years go up to 127, so from 100 on the first one is "##":
  // 100 gives "##04". The second is at most 11.
  txn.SRVEMP.store(format(NumericPicture::N02, years) + format(NumericPicture::N02, years % 12));
  const std::string line = txn.line();
  require(text::length(line) == kTxnLength, "a record is 519 characters", line);
  for (const TxnColumn& column : txnLayout()) {
    const std::string& cell = (txn.*column.member).text();
    require(text::length(cell) == column.width, "a column is exactly its width", cell);
    // Offsets count characters, so they are turned into bytes first; a letter of two bytes in an
    // earlier column would otherwise shift the comparison.
    const std::size_t at = text::prefixBytes(line, column.offset);
    require(std::string_view(line).substr(at, cell.size()) == cell,
            std::string("column ") + column.name + " stands at its offset", line);
  }
  checkEncodedLine(line);

  // The header labels replace the data in the same record and must meet the same rules for a line.
  txn.storeHeaderLabels();
  checkEncodedLine(txn.line());
}

}  // namespace

Area areaOf(const std::uint8_t* data, std::size_t size) {
  // The remainder gives every byte value an area, provided the values of Area run from 0 to
  // kAreaCount - 1. The byte is only looked at here; the caller still has to consume it.
  return size == 0 ? Area::Texts : static_cast<Area>(data[0] % kAreaCount);
}

void setBrokenRuleHandler(BrokenRuleHandler handler) {
  // Stays in force for later inputs; passing null brings back the message on stderr.
  brokenRuleHandler = handler;
}

}  // namespace dorka::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dorka::fuzz;
  // Set before a check can fail, because brokenRule quotes it.
  currentInput = std::string_view(reinterpret_cast<const char*>(data), size);
  Input in(data, size);
  // Dropped so that an area's own data starts at the second byte. On an empty input this reads 0
  // and the texts area runs with empty values.
  in.byte();  // the selector
  // An area without a case here would run no check and still count as passed.
  switch (areaOf(data, size)) {
    case Area::Texts:
      checkTexts(in);
      break;
    case Area::Decimals:
      checkDecimals(in);
      break;
    case Area::Doubles:
      checkDoubles(in);
      break;
    case Area::WholeNumbers:
      checkWholeNumbers(in);
      break;
    case Area::DayNumbers:
      checkDayNumbers(in);
      break;
    case Area::TypedText:
      checkTypedText(in);
      break;
    case Area::CivilDates:
      checkCivilDates(in);
      break;
    case Area::Records:
      checkRecords(in);
      break;
  }
  // libFuzzer takes 0 as a normal run and may keep the input in its corpus; failures never get
  // this far.
  return 0;
}
