#pragma once
// The pictures of the module. A picture's result is always exactly its width.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "generate/decimal.h"

namespace dorka {

enum class NumericPicture {
  N6,    // "N6" and the dialog's "n6": width 6, blanks in front, comma groups of three
  N_12,  // "N_12": width 12, blanks in front, no grouping, no decimals
  N02,   // "N02": width 2, zeros in front
  N_6_2  // "N_6.2": width 6, blanks in front, a point and two decimals ("  0.50")
};

// The value is rounded to the picture's decimals (halves away from zero). A value the picture
// cannot show (negative after rounding, or too wide) gives the picture's width of '#'.
std::string format(NumericPicture picture, const Decimal& value);
std::string format(NumericPicture picture, std::int64_t value);

// Whole digits with a comma before each group of three, as the grouping pictures write them.
std::string withCommaGroups(std::string_view digits);

enum class DatePicture {
  D12,  // "D12": YYYYMMDD (8 characters)
  D6    // "D6.": DD.MM.YYYY (10 characters)
};

// Day numbers of 0 or less give blanks of the picture's width; a year the picture cannot show
// in four digits gives '#' of the width.
std::string format(DatePicture picture, std::int32_t dayNumber);

// Reading typed text back through a dialog picture; empty when the picture does not admit it.
// "n6": blanks around, digits with optional comma grouping; an empty entry reads as 0.
std::optional<std::int64_t> readWholeNumber(std::string_view typed);
// "D6.": day, month and year separated by points (1 or 2 digits for day and month, 4 for the
// year), a real date; an empty entry reads as day number 0 (no date).
std::optional<std::int32_t> readDate(std::string_view typed);

}  // namespace dorka
