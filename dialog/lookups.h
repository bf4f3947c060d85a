#pragma once
// The look-ups of the code entries, their "..." buttons, the range rule of the union
// relations and the calendar rule. No Qt here: the window hands the rules what they act on.
#include "dialog/components.h"
#include "dialog/procedure_state.h"
#include "generate/code_lookup.h"
#include "generate/txn.h"

namespace dorka::suite {
class Suite;
}

namespace dorka::dialog {

// How the handling of an event ended: done, or cycled (the toolkit must not complete its own
// processing of the event).
enum class EventEnd { Done, Cycled };

// What the rules need of the window.
class LookupWindow {
 public:
  virtual ~LookupWindow() = default;
  virtual void redisplay() = 0;
  virtual void select(int control) = 0;  // move the focus to the control
  virtual void setBusy(bool busy) = 0;   // the busy cursor
  virtual bool isRequired(int control) const = 0;
};

using LookupTable = CodeTable;  // the table a code entry looks its code up in

struct Lookup {
  int entry;
  int button;
  FixedText Loc::*variable;
  FixedText Loc::*conceptVariable;  // nullptr but for the associations
  LookupTable table;
};

// nullptr when the control is not a code entry (or not a "..." button).
const Lookup* lookupForEntry(int control);
const Lookup* lookupForButton(int control);

// On the accepted event of a code entry.
EventEnd entryAccepted(const Lookup& lookup, ProcedureState& state, suite::Suite& suite,
                       const Components& components, LookupWindow& window);
// On the accepted event of a "..." button.
void buttonAccepted(const Lookup& lookup, ProcedureState& state, suite::Suite& suite,
                    const Components& components, LookupWindow& window);
// On the accepted event of the calendar button.
void calendarAccepted(ProcedureState& state, const Components& components, LookupWindow& window);
// The final union relation is raised to the initial one when it is not above it (as text).
void applyRangeRule(Loc& loc);

}  // namespace dorka::dialog
