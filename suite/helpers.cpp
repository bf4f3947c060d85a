#include "suite/helpers.h"

#include <array>

#include "suite/bulk_lookups.h"
#include "suite/code_text.h"
#include "suite/day_number.h"

namespace dorka::suite {

namespace {

// The latest row first; a row without a date comes after every dated one.
// All of the employee's rows: the latest is the one whose date reads as the latest day.
constexpr const char* kLatestSalary =
    "SELECT EMPLEADO, FECHA, SALARIO FROM HSL WHERE EMPLEADO = ? ORDER BY FECHA NULLS FIRST";

constexpr std::uint8_t kFound = 0;
constexpr std::uint8_t kNone = 1;

}  // namespace

std::string FNSQLFMT(std::string_view value) {
  std::string literal;
  literal.reserve(value.size() + 2);
  literal += '\'';
  for (char c : value) {
    if (c == '\0') continue;
    if (c == '\'') literal += '\'';
    literal += c;
  }
  literal += '\'';
  return literal;
}

std::uint8_t O_CNSHSL(Suite& suite) {
  const std::string& employee = EMP.EMPLEADO;
  if (!isStorableText(employee)) return kNone;  // no stored code can equal it
  switch (suite.latestSalary(employee, HSL)) {
    case Served::Found:
      return kFound;
    case Served::Missing:
      return kNone;
    case Served::Unknown:
      break;
  }
  Statement& latest = suite.prepared(kLatestSalary);
  const std::array<Param, 1> key{employee};
  latest.execute(key);
  bool found = false;
  while (latest.next()) {
    const std::int32_t day = historyDay(latest.isNull(1), latest.text(1));
    if (found && day < HSL.FECHA) continue;  // of rows on one day, the last read applies
    found = true;
    HSL.EMPLEADO = withoutTrailingBlanks(latest.text(0));
    HSL.FECHA = day;
    HSL.SALARIO = latest.isNull(2) ? 0.0 : latest.real(2);
  }
  latest.release();
  return found ? kFound : kNone;
}

}  // namespace dorka::suite
