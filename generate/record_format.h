#pragma once
// What the run writes in each column of a data line, as every reader of the file checks it:
// the numeric columns hold a number in the run's own form, and only some columns may be blank.
#include <string>
#include <string_view>

#include "generate/txn.h"

namespace dorka {

enum class ColumnFormat {
  Text,         // any text, blank included
  Sequence,     // "N6": digits, a comma between groups of three ("1,234")
  Amount,       // a whole number of thousands, '-' in front when negative
  Percent,      // "N_6.2" ("80.00"), "0" without a band, "######" where the picture cannot show it
  YearMonth,    // year and month, YYYYMM; blank without a date
  Date,         // "D12": YYYYMMDD; blank without a date, "########" for a year past 9999
  YearsMonths,  // "N02" twice: two digits of years, two of months, "##" for a part that cannot show
};

// The form of a column of the record (Text for separators).
ColumnFormat columnFormat(const TxnColumn& column);

// Whether the run may leave the column blank in a data line. A line may end early only where
// every column it lacks is one of these.
bool mayBeBlank(const TxnColumn& column);

// Whether `value`, the column's text without the blanks around it, is in the form the run
// writes.
bool inRunForm(ColumnFormat format, std::string_view value);

// Empty when `value` is in the form the run writes; else what is wrong, in the program's words.
std::string formatFault(ColumnFormat format, std::string_view value);

}  // namespace dorka
