#pragma once
// Each control's variable, shown through the control's picture and stored back from what the
// user typed. No Qt here: texts are UTF-8.
#include <cstdint>
#include <string>
#include <string_view>

#include "dialog/procedure_state.h"

namespace dorka::dialog {

class Bindings {
 public:
  explicit Bindings(ProcedureState& state) : state_(state) {}

  // The text a text entry, spin box or display shows: its variable through its picture, the
  // trailing blanks left out (they carry no meaning and would only stand in the way of typing).
  std::string shown(int control) const;
  // Stores typed text into the control's variable through its picture: a text picture keeps at
  // most its width, then the variable's own rule applies (fixed text, or terminated text for
  // GLO:INPUT). False when the picture does not admit the text; the variable is then unchanged.
  bool store(int control, std::string_view typed);

  // Check boxes: ticked is 1, not ticked 0.
  bool ticked(int control) const;
  void storeTicked(int control, bool ticked);

  // The progress bar, 0 to 100: the share of the run done (ProcedureState::progressShown).
  int progress() const;

 private:
  ProcedureState& state_;
};

}  // namespace dorka::dialog
