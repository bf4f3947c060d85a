/*
 * Carries out what follows when a code entry, its "..." button or the calendar button is accepted,
 * reaching the window only through LookupWindow. An entry's code is fetched from its table, and a
 * code not found opens the table's browser; a button opens the browser directly. The browser
 * answers through the suite's globals: GLOBALRESPONSE tells whether a row was chosen, and the row
 * is then copied from the table's record into Loc. GLOBALREQUEST must therefore be set before the
 * browser runs, and the response and record read right after it.
 */
#include "dialog/lookups.h"

#include <array>
#include <string>

#include <fmt/format.h>

#include "dialog/controls.h"
#include "generate/association_pairs.h"
#include "generate/code_lookup.h"
#include "generate/text.h"
#include "suite/globals.h"
#include "suite/suite.h"
#include "suite/ui/browsers.h"

namespace dorka::dialog {

using suite::GLOBALREQUEST;
using suite::GLOBALRESPONSE;

namespace {

// An association's entry and button, over its pair's two variables.
constexpr Lookup associationLookup(int entry, int button, FixedText Loc::*association) {
  // Both variables come from one pair, so an association is not filled with another one's concept.
  const AssociationPair& pair = associationPair(association);
  return {entry, button, pair.association, pair.conceptCode, LookupTable::ASO};
}

// Each row ties an entry and its button to the same variable and table. An ASO row must have a
// concept variable, because copyChoice dereferences it without a test; the other rows leave it
// null.
const std::array<Lookup, 10> kLookups{{
    {control::RELSININI, control::CALLRELSININI, &Loc::RELSININI, nullptr, LookupTable::RSI},
    {control::RELSINFNL, control::CALLRELSINFNL, &Loc::RELSINFNL, nullptr, LookupTable::RSI},
    {control::TBLNIV, control::CALLTBLNIV, &Loc::TBLNIV, nullptr, LookupTable::TIM},
    {control::CDGVEP, control::CALLCDGVEP, &Loc::CDGVEP, nullptr, LookupTable::VEP},
    {control::CDGGAI, control::CALLCDGGAI, &Loc::CDGGAI, nullptr, LookupTable::VEP},
    associationLookup(control::ASCLEA, control::CALLASCLEA, &Loc::ASCLEA),
    associationLookup(control::ASCCMPNMN, control::CALLASCCMPNMN, &Loc::ASCCMPNMN),
    associationLookup(control::ASCCMPOBR, control::CALLASCCMPOBR, &Loc::ASCCMPOBR),
    associationLookup(control::ASCVEH, control::CALLASCVEH, &Loc::ASCVEH),
    associationLookup(control::ASCMOT, control::CALLASCMOT, &Loc::ASCMOT),
}};

// Restores the normal cursor however the fetch ends.
class BusyCursor {
 public:
  explicit BusyCursor(LookupWindow& window) : window_(window) { window_.setBusy(true); }
  ~BusyCursor() { window_.setBusy(false); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  LookupWindow& window_;
};

// The direct fetch by the key column; any failure counts as "not found".
bool fetch(const Lookup& lookup, const Loc& loc, suite::Suite& suite) {
  try {
    return findCode(suite, lookup.table, (loc.*lookup.variable).text());
  } catch (const suite::DatabaseError&) {
    // A database that fails is handled as a code it does not hold: the browser opens.
  }
  return false;
}

void callBrowser(const Lookup& lookup, suite::Suite& suite, const Components& components) {
  GLOBALREQUEST = suite::RequestSelect;
  // A new table needs a case here and another in copyChoice: neither switch has a default.
  switch (lookup.table) {
    case LookupTable::RSI:
      components.BRWRSI(suite);
      break;
    case LookupTable::TIM:
      components.BRWIMP(suite);
      break;
    case LookupTable::VEP:
      components.BRWVEP(suite);
      break;
    case LookupTable::ASO:
      components.BRWASO(suite);
      break;
  }
}

// The key column back into the variable, and for an association its concept (fixed-text rule).
void copyChoice(const Lookup& lookup, Loc& loc) {
  FixedText& variable = loc.*lookup.variable;
  switch (lookup.table) {
    case LookupTable::RSI:
      variable.store(suite::RSI.CODIGO);
      break;
    case LookupTable::TIM:
      variable.store(suite::TIM.TABLA);
      break;
    case LookupTable::VEP:
      variable.store(suite::VEP.CODIGO);
      break;
    case LookupTable::ASO:
      variable.store(suite::ASO.CODIGO);
      (loc.*lookup.conceptVariable).store(suite::ASCP.CONCEPTO);
      break;
  }
}

}  // namespace

const Lookup* lookupForEntry(int control) {
  for (const Lookup& lookup : kLookups) {
    // The pointer leads into the constant table, so callers may keep it without owning it.
    if (lookup.entry == control) return &lookup;
  }
  return nullptr;
}

const Lookup* lookupForButton(int control) {
  for (const Lookup& lookup : kLookups) {
    if (lookup.button == control) return &lookup;
  }
  return nullptr;
}

// A blank entry that is not required passes without a fetch. A blank required one is fetched like
// any other code and, when not found, opens the browser without a note, since there is no typed
// code to quote.
EventEnd entryAccepted(const Lookup& lookup, ProcedureState& state, suite::Suite& suite,
                       const Components& components, LookupWindow& window) {
  Loc& loc = state.loc;
  if (!text::isBlank((loc.*lookup.variable).text()) || window.isRequired(lookup.entry)) {
    bool found = false;
    {
      // The inner block ends before the browser opens, so the user does not choose under the wait
      // cursor.
      BusyCursor busy(window);
      found = fetch(lookup, loc, suite);
    }
    if (!found) {
      const std::string typed(text::trimRight((loc.*lookup.variable).text()));
      if (!typed.empty()) {
        suite::setNextBrowserNote(fmt::format(
            "El codigo '{}' no existe en la tabla: elija uno de la lista, o Cancelar para "
            "corregirlo",
            typed));
      }
      callBrowser(lookup, suite, components);
      suite::setNextBrowserNote({});  // a browser of the caller's own does not take it
      state.exitResponse = GLOBALRESPONSE;
      if (GLOBALRESPONSE != suite::ResponseCompleted) {
        // Without a choice the typed code stays in the variable for correction, and Cycled makes
        // the caller drop the events still waiting.
        window.select(lookup.entry);
        return EventEnd::Cycled;
      }
      copyChoice(lookup, loc);
    }
  }
  window.redisplay();
  // Only the initial relation triggers the range rule. The second redisplay shows a final relation
  // that the rule has just changed.
  if (lookup.entry == control::RELSININI) {
    applyRangeRule(loc);
    window.redisplay();
  }
  return EventEnd::Done;
}

void buttonAccepted(const Lookup& lookup, ProcedureState& state, suite::Suite& suite,
                    const Components& components, LookupWindow& window) {
  Loc& loc = state.loc;
  // No fetch takes place on this path, so the current code is set as the table's key before the
  // browser opens.
  setCodeKey(lookup.table, (loc.*lookup.variable).text());
  callBrowser(lookup, suite, components);
  if (GLOBALRESPONSE == suite::ResponseCompleted) copyChoice(lookup, loc);
  window.redisplay();
  if (lookup.button == control::CALLRELSININI) {
    applyRangeRule(loc);
    window.redisplay();
  }
}

void calendarAccepted(ProcedureState& state, const Components& components, LookupWindow& window) {
  Loc& loc = state.loc;
  // Zero or less means no date is held; the calendar then starts from today.
  if (loc.FCHCRT <= 0) loc.FCHCRT = components.today();
  loc.FCHCRT = components.O_CALENDAR(loc.FCHCRT);
  window.redisplay();
}

void applyRangeRule(Loc& loc) {
  // With initial "0200" and final "0100" the final becomes "0200"; with "0100" and "0200" both
  // stay as they are.
  if (text::compare(loc.RELSINFNL.text(), loc.RELSININI.text()) <= 0) {
    loc.RELSINFNL.store(loc.RELSININI.text());
  }
}

}  // namespace dorka::dialog
