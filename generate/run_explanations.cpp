/*
 * Turns the variables of a run into Spanish messages, one for a selection that came out empty and
 * one for missing level data, reading Loc without changing it and taking the field names to print
 * from the caller.
 */
#include "generate/run_explanations.h"

#include <fmt/format.h>

#include <string_view>

#include "generate/text.h"

namespace dorka {

std::string whyNobody(const Loc& loc, const FieldNames& names) {
  // Codes compare as the engines compare them, trailing blanks left out, byte by byte.
  const std::string_view from = text::trimRight(loc.RELSININI.text());
  const std::string_view to = text::trimRight(loc.RELSINFNL.text());
  std::string why = fmt::format(
      "ningun empleado activo (ESTADO en blanco) tiene relacion sindical de '{}' a '{}'", from, to);
  // A blank end sorts before any code, so "05" to blank is reported as reversed, while blank to
  // "05" gets no extra hint.
  if (from > to) {
    why += fmt::format("; el rango esta invertido: {} debe ser menor o igual que {}", names.from,
                       names.to);
  } else if (from.empty() && to.empty()) {
    why += fmt::format(
        "; {} y {} estan en blanco, asi que solo cuentan los empleados sin relacion "
        "sindical: indique el rango con {} y {}",
        names.from, names.to, names.from, names.to);
  }
  return why;
}

std::optional<std::string> noLevelWarning(const Loc& loc, const FieldNames& names) {
  const bool noTable = text::isBlank(loc.TBLNIV.text());
  const bool noVariable = text::isBlank(loc.CDGVEP.text());
  if (!noTable && !noVariable) return std::nullopt;
  const std::string missing = noTable && noVariable
                                  ? fmt::format("{} ni {}", names.levelTable, names.levelVar)
                                  : (noTable ? names.levelTable : names.levelVar);
  // Without the variable there is no level at all; with the variable but no table only the band is
  // lacking. A blank variable therefore decides the wording even when both are blank.
  return fmt::format(
      "sin {} las lineas no llevan {}: el archivo no se puede ubicar en la curva salarial "
      "(dorka curve); indique {} y {} y genere de nuevo",
      missing, noVariable ? "nivel salarial" : "la banda de su nivel", names.levelTable,
      names.levelVar);
}

}  // namespace dorka
