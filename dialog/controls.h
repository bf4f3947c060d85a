#pragma once
// The parameter window as the system describes it: every control with its number, name, kind,
// position and size in dialog units, its texts and its picture. The window is built from this
// table; the numbers are the controls' identifiers in the event rules.
#include <optional>
#include <span>

namespace dorka::dialog {

enum class ControlKind {
  Sheet,
  Tab,
  String,  // static text
  Prompt,
  Entry,         // text entry with an "s" picture
  ConceptEntry,  // entry that takes no typing and no Tab stop
  Button,        // push button with a caption
  IconButton,    // push button showing CALENDAR.ICO
  SequenceSpin,  // spin box, picture "n6"
  DateSpin,      // spin box, picture "D6."
  CheckBox,
  Group,
  Display,  // display text, picture "s40"
  Progress
};

struct DialogRect {
  int x, y, width, height;
};

struct ControlDef {
  int number;
  const char* name;  // "?LOC:RELSININI", "?OKBUTTON", ...
  ControlKind kind;
  std::optional<DialogRect> rect;  // the tab is placed by its sheet
  const char* text;                // caption or string; nullptr: none
  const char* message;             // status-bar message; nullptr: none
  const char* tooltip;             // nullptr: none
  int pictureWidth;                // characters an "s" picture shows; 0: not a text picture
  bool green;                      // text drawn in red 0, green 128, blue 0
};

inline constexpr const char* kWindowCaption = "Generacion Plano para Curva Salarial";
inline constexpr int kWindowWidth = 303;   // dialog units
inline constexpr int kWindowHeight = 244;  // dialog units
inline constexpr int kFirstControl = 1;
inline constexpr int kLastControl = 52;

// The 52 controls in the order of their numbers.
std::span<const ControlDef> controlTable();
const ControlDef& controlDef(int number);

// Control numbers the event rules name.
namespace control {
inline constexpr int SHEET1 = 1;
inline constexpr int STRING1 = 3;  // "Desde": the focus starts here and moves on
inline constexpr int RELSININI = 6, CALLRELSININI = 7, RELSINFNL = 8, CALLRELSINFNL = 9;
inline constexpr int NROCNS = 11, FCHCRT = 13, BTNFCHCRT = 14;
inline constexpr int TBLNIV = 16, CALLTBLNIV = 17, CDGVEP = 19, CALLCDGVEP = 20;
inline constexpr int CDGGAI = 22, CALLCDGGAI = 23, DSCLUGTRB = 25, GLO_INPUT = 27;
inline constexpr int BRRACT = 28, GENENC = 29, GRPCDGASC = 30;
inline constexpr int ASCLEA = 32, CPTLEA = 33, CALLASCLEA = 34;
inline constexpr int ASCCMPNMN = 36, CPTCMPNMN = 37, CALLASCCMPNMN = 38;
inline constexpr int ASCCMPOBR = 39, CPTCMPOBR = 40, CALLASCCMPOBR = 41;
inline constexpr int ASCVEH = 43, CPTVEH = 44, CALLASCVEH = 45;
inline constexpr int ASCMOT = 46, CPTMOT = 47, CALLASCMOT = 48;
inline constexpr int NMBEMP = 49, REGTTL = 50, OKBUTTON = 51, CANCELBUTTON = 52;
}  // namespace control

}  // namespace dorka::dialog
