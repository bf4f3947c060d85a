#include "suite/helpers.h"

#include <array>

#include "suite/code_text.h"
#include "suite/day_number.h"

namespace dorka::suite {

namespace {

// The latest row first; a row without a date comes after every dated one.
constexpr const char* kLatestSalary =
    "SELECT EMPLEADO, FECHA, SALARIO FROM HSL WHERE EMPLEADO = ? "
    "ORDER BY FECHA DESC NULLS LAST LIMIT 1";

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
  if (!latest.next()) return kNone;
  HSL.EMPLEADO = withoutTrailingBlanks(latest.text(0));
  HSL.FECHA = latest.isNull(1) ? 0 : dayNumberFromIso(latest.text(1));
  HSL.SALARIO = latest.isNull(2) ? 0.0 : latest.real(2);
  latest.release();
  return kFound;
}

}  // namespace dorka::suite
