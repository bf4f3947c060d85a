#include "generate/picture.h"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <limits>

#include "suite/day_number.h"

namespace dorka {

std::string withCommaGroups(std::string_view digits) {
  std::string grouped;
  grouped.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

namespace {

struct NumericForm {
  std::size_t width;
  int decimals;
  bool groups;  // a comma before each group of three whole digits
  char fill;    // in front of the digits
};

NumericForm formOf(NumericPicture picture) {
  switch (picture) {
    case NumericPicture::N6:
      return {6, 0, true, ' '};
    case NumericPicture::N_12:
      return {12, 0, false, ' '};
    case NumericPicture::N02:
      return {2, 0, false, '0'};
    case NumericPicture::N_6_2:
      return {6, 2, false, ' '};
  }
  return {0, 0, false, ' '};
}

std::string_view trimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// A run of ASCII digits of the given length range at `position`, its value; advances `position`.
std::optional<std::int64_t> readDigits(std::string_view text, std::size_t& position,
                                       std::size_t minimum, std::size_t maximum) {
  std::int64_t value = 0;
  std::size_t count = 0;
  while (position < text.size() && isDigit(text[position]) && count < maximum) {
    value = value * 10 + (text[position] - '0');
    ++position;
    ++count;
  }
  if (count < minimum) return std::nullopt;
  return value;
}

}  // namespace

namespace {

// The digits of a value the picture can take (with their decimals) laid out in its width.
std::string laidOut(const NumericForm& form, std::string digits) {
  if (form.groups) digits = withCommaGroups(digits);
  if (digits.size() > form.width) return std::string(form.width, '#');
  return std::string(form.width - digits.size(), form.fill) + digits;
}

}  // namespace

std::string format(NumericPicture picture, const Decimal& value) {
  const NumericForm form = formOf(picture);
  const Decimal shown = value.rounded(form.decimals);
  // No picture of the module has a place for a sign.
  if (shown.isNegative()) return std::string(form.width, '#');
  return laidOut(form, shown.magnitudeText(form.decimals));
}

std::string format(NumericPicture picture, std::int64_t value) {
  // A whole number needs no rounding: its digits, and zeros for the decimals.
  const NumericForm form = formOf(picture);
  if (value < 0) return std::string(form.width, '#');
  std::string digits = std::to_string(value);
  if (form.decimals > 0) digits.append(1, '.').append(static_cast<std::size_t>(form.decimals), '0');
  return laidOut(form, std::move(digits));
}

std::string format(DatePicture picture, std::int32_t dayNumber) {
  const std::size_t width = picture == DatePicture::D12 ? 8 : 10;
  if (dayNumber <= 0) return std::string(width, ' ');
  const CivilDate date = civilFromDayNumber(dayNumber);
  if (date.year > 9999) return std::string(width, '#');
  // Compiled formats: parsed at run time, two dates a line cost more than the rest of their step.
  if (picture == DatePicture::D12) {
    return fmt::format(FMT_COMPILE("{:04}{:02}{:02}"), date.year, date.month, date.day);
  }
  return fmt::format(FMT_COMPILE("{:02}.{:02}.{:04}"), date.day, date.month, date.year);
}

std::optional<std::int64_t> readWholeNumber(std::string_view typed) {
  const std::string_view text = trimBlanks(typed);
  if (text.empty()) return 0;
  // Either plain digits, or groups of three after a first group of one to three digits.
  const bool grouped = text.find(',') != std::string_view::npos;
  std::int64_t value = 0;
  std::size_t groupLength = 0;
  bool firstGroup = true;
  for (char c : text) {
    if (c == ',') {
      if (!grouped || groupLength == 0 || (firstGroup ? groupLength > 3 : groupLength != 3)) {
        return std::nullopt;
      }
      firstGroup = false;
      groupLength = 0;
      continue;
    }
    if (!isDigit(c)) return std::nullopt;
    if (value > (std::numeric_limits<std::int64_t>::max() - (c - '0')) / 10) return std::nullopt;
    value = value * 10 + (c - '0');
    ++groupLength;
  }
  if (grouped && groupLength != 3) return std::nullopt;
  return value;
}

std::optional<std::int32_t> readDate(std::string_view typed) {
  const std::string_view text = trimBlanks(typed);
  if (text.empty()) return 0;
  std::size_t position = 0;
  const auto day = readDigits(text, position, 1, 2);
  if (!day || position >= text.size() || text[position++] != '.') return std::nullopt;
  const auto month = readDigits(text, position, 1, 2);
  if (!month || position >= text.size() || text[position++] != '.') return std::nullopt;
  const auto year = readDigits(text, position, 4, 4);
  if (!year || position != text.size()) return std::nullopt;
  if (*year < 1 || !isValidCivil(*year, static_cast<int>(*month), static_cast<int>(*day))) {
    return std::nullopt;
  }
  return dayNumberFromCivil(*year, static_cast<int>(*month), static_cast<int>(*day));
}

}  // namespace dorka
