#pragma once
// Whether the suite's code tables hold a code typed for a run: the one look-up of both front
// ends (the dialog's entries, the command line's warnings). It is the suite's direct fetch by
// the table's key, so a code counts as found exactly when the run would find it.
#include <string_view>

namespace dorka::suite {
class Suite;
}

namespace dorka {

// The tables the procedure's codes name: union relations, salary-band tables, employee
// variables, associations.
enum class CodeTable { RSI, TIM, VEP, ASO };
// Their names, in the same order.
inline constexpr const char* kCodeTableNames[] = {"RSI", "TIM", "VEP", "ASO"};
constexpr const char* codeTableName(CodeTable table) {
  return kCodeTableNames[static_cast<int>(table)];
}

// Puts `code` into the key column of the table's buffer (terminated-text rule), where the
// suite's browser of the table opens.
void setCodeKey(CodeTable table, std::string_view code);

// setCodeKey, then fetches the row; true when it is found, and the row is then in the buffer. A
// salary-band table is found when it has a band: the band of the level the buffer holds, else the
// table's first, which the buffer then holds. Throws suite::DatabaseError when the engine fails.
bool findCode(suite::Suite& suite, CodeTable table, std::string_view code);

// Whether the association holds the concept (ASCP, which has no key of its own), found
// without touching any buffer. Throws suite::DatabaseError when the engine fails.
bool findConcept(suite::Suite& suite, std::string_view association, std::string_view conceptCode);

}  // namespace dorka
