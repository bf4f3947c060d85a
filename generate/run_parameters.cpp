/*
 * Moves a run's parameters between the text a user typed and the fixed-width variables of Loc, in
 * both directions, by walking runOptions() and switching on each option's Kind. toLoc() and
 * fillLoc() share store(): the first refuses a bad value with a reason, the second puts a default
 * in its place. fromLoc() goes the other way, and heldInFields() cuts the text as the fields
 * would, without needing filled variables.
 */
#include "generate/run_parameters.h"

#include <fmt/format.h>

#include <string_view>

#include "generate/picture.h"
#include "generate/run_options.h"
#include "generate/text.h"
#include "suite/day_number.h"

namespace dorka {

namespace {

// "A:C" -> association and conceptCode; empty text is blank:blank.
bool splitPair(const std::string& pair, FixedText& association, FixedText& conceptCode) {
  // The fields are left untouched here and when the colon is missing, so the caller must supply
  // blank ones.
  if (pair.empty()) return true;
  // The first colon splits: "A:B:C" gives "A" and "B:C".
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
  // A dot selects the dotted form, and everything else must pass as YYYY-MM-DD. In both, a day
  // number of zero or less counts as no date, because zero in FCHCRT stands for an absent one.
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

namespace {

// The variables an option fills, from what a parameters file checked or the command line was
// given: refused (the reason, naming the option) where `strict`, else a date that is none
// leaves no date, a number out of range the first number, a pair without its colon a blank
// pair.
std::string store(const RunOption& option, const RunParameters& p, Loc& loc, bool strict) {
  using Kind = RunOption::Kind;
  switch (option.kind) {
    case Kind::Date: {
      const std::string& typed = p.*option.text;
      const auto cutoff = readCutoff(typed);
      if (!cutoff && strict) {
        return fmt::format("{} '{}': no es una fecha (escriba {})", option.option(), typed,
                           kCutoffForms);
      }
      // Only a call that is not strict can arrive here without a date; fromLoc() turns the 0 back
      // into empty text.
      loc.FCHCRT = cutoff.value_or(0);
      break;
    }
    case Kind::Number: {
      const std::int64_t first = p.*option.number;
      // Tested on the 64-bit value before narrowing: 65536 cast to 16 bits would become 0 and look
      // like a valid number.
      const bool inRange = first >= 0 && first <= 65535;
      if (!inRange && strict) {
        return fmt::format("{} {}: el consecutivo inicial va de 0 a 65535", option.option(), first);
      }
      loc.NROCNS = static_cast<std::uint16_t>(inRange ? first : 1);
      break;
    }
    case Kind::Field:
      (loc.*option.field).store(p.*option.text);
      break;
    case Kind::YesNo:
      if (option.variable != nullptr) loc.*option.variable = p.*option.flag ? 1 : 0;
      break;
    case Kind::Pair: {
      const AssociationPair& pair = kAssociationPairs[option.pair];
      const std::string& value = p.pairs[option.pair];
      // fillLoc() may receive variables that already hold a pair, and splitPair() does not
      // overwrite them for empty or colonless text. toLoc() starts from a new Loc instead.
      if (!strict) {
        (loc.*pair.association).clear();
        (loc.*pair.conceptCode).clear();
      }
      // splitPair() comes first because it does the storing in both modes; testing `strict` before
      // it would leave the pairs blank in fillLoc().
      if (!splitPair(value, loc.*pair.association, loc.*pair.conceptCode) && strict) {
        return fmt::format("{} '{}': escriba ASOCIACION:CONCEPTO (por ejemplo LEAS:0001)",
                           option.option(), value);
      }
      break;
    }
    case Kind::Text:
    case Kind::No:
      break;  // not the variables'
  }
  return {};
}

}  // namespace

LocOrError toLoc(const RunParameters& o) {
  LocOrError result;
  // The path is checked here because store() ignores Text options.
  if (text::isBlank(o.output)) {
    result.error = "--output esta vacio: escriba la ruta del archivo a generar";
    return result;
  }
  if (text::length(o.output) > kOutputPathCharacters) {
    result.error = fmt::format("--output '{}': la ruta tiene {} caracteres y el campo admite {}",
                               o.output, text::length(o.output), kOutputPathCharacters);
    return result;
  }
  Loc loc;
  for (const RunOption& option : runOptions()) {
    // The variables are handed over only after each option was accepted, so a result holds either
    // them or an error, not both.
    if (std::string error = store(option, o, loc, true); !error.empty()) {
      result.error = std::move(error);
      return result;
    }
  }
  result.loc = std::move(loc);
  return result;
}

void fillLoc(const RunParameters& p, Loc& loc) {
  // The returned reason is dropped, since store() gives one only when strict.
  for (const RunOption& option : runOptions()) store(option, p, loc, false);
}

RunParameters heldInFields(const RunParameters& parameters) {
  RunParameters held = parameters;
  const Loc loc;
  // A round trip through a field of the same width, which is all the local Loc is needed for: in a
  // field two characters wide, "ABC" comes back as "AB".
  const auto cut = [](std::string& value, const FixedText& field) {
    FixedText copy(field.width());
    copy.store(value);
    value = trimmed(copy);
  };
  for (const RunOption& option : runOptions()) {
    if (option.kind == RunOption::Kind::Field) cut(held.*option.text, loc.*option.field);
    if (option.kind != RunOption::Kind::Pair) continue;
    std::string& value = held.pairs[option.pair];
    const auto colon = value.find(':');
    if (colon == std::string::npos) continue;  // refused by toLoc, named as typed
    std::string association = value.substr(0, colon), conceptCode = value.substr(colon + 1);
    cut(association, loc.*kAssociationPairs[option.pair].association);
    cut(conceptCode, loc.*kAssociationPairs[option.pair].conceptCode);
    // Two blank halves become empty text, the form of a blank pair, so ":" ends up empty. With one
    // half blank the colon stays, as in ":0001".
    value = association.empty() && conceptCode.empty() ? std::string()
                                                       : association + ":" + conceptCode;
  }
  return held;
}

RunParameters fromLoc(const Loc& loc, const std::string& output, const RunParameters& others) {
  RunParameters p = others;
  p.output = output;
  for (const RunOption& option : runOptions()) {
    switch (option.kind) {
      case RunOption::Kind::Date:
        // D6 writes the date with dots, so readCutoff() takes its dotted branch when the text is
        // read again.
        p.*option.text = loc.FCHCRT > 0 ? format(DatePicture::D6, loc.FCHCRT) : std::string();
        break;
      case RunOption::Kind::Number:
        p.*option.number = loc.NROCNS;
        break;
      case RunOption::Kind::Field:
        p.*option.text = trimmed(loc.*option.field);
        break;
      case RunOption::Kind::YesNo:
        if (option.variable != nullptr) p.*option.flag = loc.*option.variable != 0;
        break;
      case RunOption::Kind::Pair: {
        const AssociationPair& pair = kAssociationPairs[option.pair];
        const std::string association = trimmed(loc.*pair.association);
        const std::string conceptCode = trimmed(loc.*pair.conceptCode);
        p.pairs[option.pair] = association.empty() && conceptCode.empty()
                                   ? std::string()
                                   : fmt::format("{}:{}", association, conceptCode);
        break;
      }
      case RunOption::Kind::Text:
      case RunOption::Kind::No:
        break;  // the path is given; the rest is `others`'
    }
  }
  return p;
}

}  // namespace dorka
