#include "generate/run_parameters.h"

#include <fmt/format.h>

#include <string_view>

#include "generate/picture.h"
#include "generate/text.h"
#include "suite/day_number.h"

namespace dorka {

namespace {

// "A:C" -> association and conceptCode; empty text is blank:blank.
bool splitPair(const std::string& pair, FixedText& association, FixedText& conceptCode) {
  if (pair.empty()) return true;
  const auto colon = pair.find(':');
  if (colon == std::string::npos) return false;
  association.store(std::string_view(pair).substr(0, colon));
  conceptCode.store(std::string_view(pair).substr(colon + 1));
  return true;
}

std::string trimmed(const FixedText& field) {
  return std::string(text::trimRight(field.text()));
}

}  // namespace

std::optional<std::int32_t> readCutoff(const std::string& typed) {
  if (typed.find('.') != std::string::npos) {
    const auto day = readDate(typed);
    if (day && *day > 0) return day;
    return std::nullopt;
  }
  // YYYY-MM-DD: four digits of year, as the window's "D6." picture has them (dayNumberFromIso
  // also reads the longer years that PostgreSQL prints).
  if (typed.size() != 10 || typed[4] != '-') return std::nullopt;
  const std::int32_t day = dayNumberFromIso(typed);
  if (day <= 0) return std::nullopt;
  return day;
}

LocOrError toLoc(const RunParameters& o) {
  LocOrError result;
  Loc loc;
  auto error = [&](std::string message) {
    result.error = std::move(message);
    return result;
  };

  if (text::isBlank(o.output)) {
    return error("--output esta vacio: escriba la ruta del archivo a generar");
  }
  if (text::length(o.output) > kOutputPathCharacters) {
    return error(fmt::format("--output '{}': la ruta tiene {} caracteres y el campo admite {}",
                             o.output, text::length(o.output), kOutputPathCharacters));
  }
  const auto cutoff = readCutoff(o.cutoff);
  if (!cutoff) {
    return error(
        fmt::format("--cutoff '{}': no es una fecha (escriba {})", o.cutoff, kCutoffForms));
  }
  if (o.first < 0 || o.first > 65535) {
    return error(fmt::format("--first {}: el consecutivo inicial va de 0 a 65535", o.first));
  }
  loc.FCHCRT = *cutoff;
  loc.NROCNS = static_cast<std::uint16_t>(o.first);
  loc.RELSININI.store(o.from);
  loc.RELSINFNL.store(o.to);
  loc.TBLNIV.store(o.levelTable);
  loc.CDGVEP.store(o.levelVar);
  loc.CDGGAI.store(o.hayVar);
  loc.DSCLUGTRB.store(o.workplace);
  loc.BRRACT = o.replace ? 1 : 0;
  loc.GENENC = o.headers ? 1 : 0;
  for (std::size_t i = 0; i < kAssociationPairCount; ++i) {
    const AssociationPair& pair = kAssociationPairs[i];
    const std::string& value = o.pairs[i];
    if (!splitPair(value, loc.*pair.association, loc.*pair.conceptCode)) {
      return error(fmt::format("{} '{}': escriba ASOCIACION:CONCEPTO (por ejemplo LEAS:0001)",
                               pair.option, value));
    }
  }
  result.loc = std::move(loc);
  return result;
}

void fillLoc(const RunParameters& p, Loc& loc) {
  loc.FCHCRT = readCutoff(p.cutoff).value_or(0);
  loc.NROCNS = static_cast<std::uint16_t>(p.first >= 0 && p.first <= 65535 ? p.first : 1);
  loc.RELSININI.store(p.from);
  loc.RELSINFNL.store(p.to);
  loc.TBLNIV.store(p.levelTable);
  loc.CDGVEP.store(p.levelVar);
  loc.CDGGAI.store(p.hayVar);
  loc.DSCLUGTRB.store(p.workplace);
  loc.BRRACT = p.replace ? 1 : 0;
  loc.GENENC = p.headers ? 1 : 0;
  for (std::size_t i = 0; i < kAssociationPairCount; ++i) {
    const AssociationPair& pair = kAssociationPairs[i];
    (loc.*pair.association).clear();
    (loc.*pair.conceptCode).clear();
    splitPair(p.pairs[i], loc.*pair.association, loc.*pair.conceptCode);
  }
}

RunParameters heldInFields(const RunParameters& parameters) {
  RunParameters held = parameters;
  const Loc loc;
  const auto cut = [](std::string& value, const FixedText& field) {
    FixedText copy(field.width());
    copy.store(value);
    value = trimmed(copy);
  };
  cut(held.from, loc.RELSININI);
  cut(held.to, loc.RELSINFNL);
  cut(held.levelTable, loc.TBLNIV);
  cut(held.levelVar, loc.CDGVEP);
  cut(held.hayVar, loc.CDGGAI);
  cut(held.workplace, loc.DSCLUGTRB);
  for (std::size_t i = 0; i < kAssociationPairCount; ++i) {
    std::string& value = held.pairs[i];
    const auto colon = value.find(':');
    if (colon == std::string::npos) continue;  // refused by toLoc, named as typed
    std::string association = value.substr(0, colon), conceptCode = value.substr(colon + 1);
    cut(association, loc.*kAssociationPairs[i].association);
    cut(conceptCode, loc.*kAssociationPairs[i].conceptCode);
    value = association.empty() && conceptCode.empty() ? std::string()
                                                       : association + ":" + conceptCode;
  }
  return held;
}

RunParameters fromLoc(const Loc& loc, const std::string& output, const RunParameters& others) {
  RunParameters p;
  p.database = others.database;
  p.analysis = others.analysis;
  p.previous = others.previous;
  p.output = output;
  p.cutoff = loc.FCHCRT > 0 ? format(DatePicture::D6, loc.FCHCRT) : std::string();
  p.from = trimmed(loc.RELSININI);
  p.to = trimmed(loc.RELSINFNL);
  p.first = loc.NROCNS;
  p.levelTable = trimmed(loc.TBLNIV);
  p.levelVar = trimmed(loc.CDGVEP);
  p.hayVar = trimmed(loc.CDGGAI);
  p.workplace = trimmed(loc.DSCLUGTRB);
  p.replace = loc.BRRACT != 0;
  p.headers = loc.GENENC != 0;
  for (std::size_t i = 0; i < kAssociationPairCount; ++i) {
    const AssociationPair& pair = kAssociationPairs[i];
    const std::string association = trimmed(loc.*pair.association);
    const std::string conceptCode = trimmed(loc.*pair.conceptCode);
    p.pairs[i] = association.empty() && conceptCode.empty()
                     ? std::string()
                     : fmt::format("{}:{}", association, conceptCode);
  }
  return p;
}

}  // namespace dorka
