#include "generate/code_lookup.h"

#include <string>
#include <vector>

#include "generate/text.h"
#include "suite/suite.h"

namespace dorka {

namespace {

// The direct fetch by the whole key would also need the level, which no field supplies: the
// one the buffer holds is tried first, then the table's first band.
bool fetchBandTable(suite::Suite& suite) {
  auto& tim = suite.ACCESS().TIM;
  if (tim.Fetch(suite::Key::TIMLLAVE) == 0) return true;
  const std::string table = suite::TIM.TABLA;
  if (tim.SetQuery("SELECT * FROM TIM WHERE TABLA = ? ORDER BY NIVEL", {table}) != 0) {
    // A query that failed (or that a signal cancelled) says nothing of the table's bands.
    if (const suite::DatabaseError* failure = tim.QueryFailure()) throw *failure;
  } else if (tim.NextRow() == 0) {
    return true;
  }
  suite::TIM.TABLA = table;  // the key stays as typed (the dialog's browser opens at it)
  return false;
}

}  // namespace

void setCodeKey(CodeTable table, std::string_view code) {
  switch (table) {
    case CodeTable::RSI:
      suite::RSI.CODIGO = text::terminated(code, suite::RSIRecord::CODIGO_CAPACITY);
      break;
    case CodeTable::TIM:
      suite::TIM.TABLA = text::terminated(code, suite::TIMRecord::TABLA_CAPACITY);
      break;
    case CodeTable::VEP:
      suite::VEP.CODIGO = text::terminated(code, suite::VEPRecord::CODIGO_CAPACITY);
      break;
    case CodeTable::ASO:
      suite::ASO.CODIGO = text::terminated(code, suite::ASORecord::CODIGO_CAPACITY);
      break;
  }
}

bool findCode(suite::Suite& suite, CodeTable table, std::string_view code) {
  setCodeKey(table, code);
  switch (table) {
    case CodeTable::RSI:
      return suite.ACCESS().RSI.Fetch(suite::Key::RSILLAVE) == 0;
    case CodeTable::TIM:
      return fetchBandTable(suite);
    case CodeTable::VEP:
      return suite.ACCESS().VEP.Fetch(suite::Key::VEPLLAVE) == 0;
    case CodeTable::ASO:
      return suite.ACCESS().ASO.Fetch(suite::Key::ASOLLAVE) == 0;
  }
  return false;
}

bool findConcept(suite::Suite& suite, std::string_view association, std::string_view conceptCode) {
  suite::Statement& statement =
      suite.prepared("SELECT 1 FROM ASCP WHERE ASOCIACION = ? AND CONCEPTO = ?");
  const std::vector<suite::Param> key{std::string(association), std::string(conceptCode)};
  statement.execute(key);
  const bool found = statement.next();
  while (statement.next()) {
  }
  return found;
}

}  // namespace dorka
