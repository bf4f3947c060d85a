#pragma once
// The heading under which a column of the salary-curve file is shown to people: its header
// label without the blanks that fill it to the column's width.
#include <string>

#include "generate/text.h"
#include "generate/txn.h"

namespace dorka {

// TXN:PRCESCNIV has no label of its own in the header line.
inline constexpr const char* kUnlabelledHeading = "Pct.Escala";

inline std::string columnHeading(const TxnColumn& column) {
  if (column.label == nullptr) return kUnlabelledHeading;
  return std::string(text::trimRight(column.label));
}

}  // namespace dorka
