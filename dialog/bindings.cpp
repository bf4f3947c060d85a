/*
 * Carries values between the window's controls and the variables behind them. The control number
 * picks the variable: GLO:INPUT is a suite global, NMBEMP sits in the thread's transaction record,
 * and the other text, number, date and check box variables are in the loc of the ProcedureState,
 * which is held by reference and so shared with its owner. Showing and storing run the same path
 * in opposite directions, with the same lookup and the same picture width.
 */
#include "dialog/bindings.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "dialog/controls.h"
#include "generate/picture.h"
#include "generate/text.h"
#include "suite/globals.h"

namespace dorka::dialog {

namespace {

// The cut-off date as the picture "D6." has it (DD.MM.YYYY), or in another common form: the
// day first with '/' or '-', or with a year of two digits (20YY), or YYYY-MM-DD.
std::optional<std::int32_t> readTypedDate(std::string_view typed) {
  std::string text(typed);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  // For blank input the text is already empty and the search gives npos; min turns that into an
  // erase of nothing.
  text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
  // Has to run before dashes become dots, since the dashes tell this form apart: 2024-03-15
  // becomes 15.03.2024.
  if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
    text = text.substr(8, 2) + "." + text.substr(5, 2) + "." + text.substr(0, 4);
  }
  for (char& c : text) {
    if (c == '/' || c == '-') c = '.';
  }
  // 5/3/24 is 5.3.24 by now, with two characters after its last dot, and becomes 5.3.2024. With a
  // single dot, as in 15.03, nothing is inserted.
  if (const auto last = text.rfind('.');
      last != std::string::npos && text.size() - last - 1 == 2 && text.find('.') != last) {
    text.insert(last + 1, "20");
  }
  return readDate(text);
}

// Null means that no fixed text stands behind the control; both callers then end in notBound.
FixedText* fixedTextOf(int control, Loc& loc) {
  switch (control) {
    case control::RELSININI:
      return &loc.RELSININI;
    case control::RELSINFNL:
      return &loc.RELSINFNL;
    case control::TBLNIV:
      return &loc.TBLNIV;
    case control::CDGVEP:
      return &loc.CDGVEP;
    case control::CDGGAI:
      return &loc.CDGGAI;
    case control::DSCLUGTRB:
      return &loc.DSCLUGTRB;
    case control::ASCLEA:
      return &loc.ASCLEA;
    case control::CPTLEA:
      return &loc.CPTLEA;
    case control::ASCCMPNMN:
      return &loc.ASCCMPNMN;
    case control::CPTCMPNMN:
      return &loc.CPTCMPNMN;
    case control::ASCCMPOBR:
      return &loc.ASCCMPOBR;
    case control::CPTCMPOBR:
      return &loc.CPTCMPOBR;
    case control::ASCVEH:
      return &loc.ASCVEH;
    case control::CPTVEH:
      return &loc.CPTVEH;
    case control::ASCMOT:
      return &loc.ASCMOT;
    case control::CPTMOT:
      return &loc.CPTMOT;
    case control::NMBEMP:
      return &threadTxn().NMBEMP;
    default:
      return nullptr;
  }
}

// What a text picture of `width` characters takes or shows of a text.
std::string throughTextPicture(std::string_view value, int width) {
  return text::terminated(value, static_cast<std::size_t>(width) + 1);
}

std::string withoutTrailingBlanks(std::string_view value) {
  return std::string(text::trimRight(value));
}

[[noreturn]] void notBound(int control) {
  throw std::logic_error("control " + std::to_string(control) + " has no variable");
}

}  // namespace

// A number outside the table throws out_of_range from controlDef; one in the table but without a
// variable here, such as a prompt, throws logic_error from notBound.
std::string Bindings::shown(int control) const {
  const ControlDef& def = controlDef(control);
  if (control == control::GLO_INPUT) {
    return withoutTrailingBlanks(throughTextPicture(suite::GLO::INPUT, def.pictureWidth));
  }
  if (control == control::NROCNS) {
    // Right-aligned by the spin box itself: the picture's leading blanks are left out.
    const std::string picture = format(NumericPicture::N6, state_.loc.NROCNS);
    // min keeps substr in range when the picture is all blanks; the result is then empty.
    return picture.substr(std::min(picture.find_first_not_of(' '), picture.size()));
  }
  if (control == control::FCHCRT) {
    return withoutTrailingBlanks(format(DatePicture::D6, state_.loc.FCHCRT));
  }
  if (const FixedText* variable = fixedTextOf(control, state_.loc)) {
    return withoutTrailingBlanks(throughTextPicture(variable->text(), def.pictureWidth));
  }
  notBound(control);
}

bool Bindings::store(int control, std::string_view typed) {
  const ControlDef& def = controlDef(control);
  if (control == control::GLO_INPUT) {
    // Cut twice: to the picture's width, then to what the global can hold.
    suite::GLO::INPUT =
        text::terminated(throughTextPicture(typed, def.pictureWidth), suite::GLO::INPUT_CAPACITY);
    return true;
  }
  if (control == control::NROCNS) {
    const std::optional<std::int64_t> value = readWholeNumber(typed);
    // Tested before the cast, which would wrap 65536 to 0 and store it as if typed.
    if (!value || *value < 0 || *value > std::numeric_limits<std::uint16_t>::max()) return false;
    state_.loc.NROCNS = static_cast<std::uint16_t>(*value);
    return true;
  }
  if (control == control::FCHCRT) {
    const std::optional<std::int32_t> value = readTypedDate(typed);
    if (!value) return false;
    state_.loc.FCHCRT = *value;
    return true;
  }
  if (FixedText* variable = fixedTextOf(control, state_.loc)) {
    variable->store(throughTextPicture(typed, def.pictureWidth));
    return true;
  }
  notBound(control);
}

bool Bindings::ticked(int control) const {
  // Only 1 counts as ticked: a 2 in the variable would show as not ticked.
  if (control == control::BRRACT) return state_.loc.BRRACT == 1;
  if (control == control::GENENC) return state_.loc.GENENC == 1;
  notBound(control);
}

void Bindings::storeTicked(int control, bool ticked) {
  const std::uint8_t value = ticked ? 1 : 0;
  if (control == control::BRRACT) {
    state_.loc.BRRACT = value;
  } else if (control == control::GENENC) {
    state_.loc.GENENC = value;
  } else {
    notBound(control);
  }
}

int Bindings::progress() const {
  // A share out of range is held at the nearer end: 130 shows as 100, -5 as 0.
  return std::clamp(state_.progressShown, 0, 100);
}

}  // namespace dorka::dialog
