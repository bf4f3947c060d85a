/*
 * Holds the window's layout as one constant table, a row per control with its number, name, kind,
 * rectangle, texts and picture width, and gives it out whole or one row at a time. Both ways in
 * return views of the same static array, so nothing is copied or built per call. The lookup by
 * number is plain indexing and rests on the rows standing in number order without gaps. Bindings
 * takes from here the width to which it cuts a text, so a change to a row alters what can be
 * stored as well as what is drawn.
 */
#include "dialog/controls.h"

#include <array>
#include <stdexcept>
#include <string>

namespace dorka::dialog {

namespace {

using K = ControlKind;
// Shortens the rows below: left, top, width and height, in that order. The tab, control 2, has no
// rectangle of its own and gives std::nullopt in this place.
constexpr DialogRect r(int x, int y, int w, int h) {
  return {x, y, w, h};
}

// Control 6 has a natural width: the width of its picture "s2", which is that of control 8,
// the same picture in the same font.
constexpr int kNaturalS2Width = 15;

// Row N must stand at index N - 1, so a row put in the middle means renumbering all that follow.
// Numbers do not run down the screen: 15 to 17 are at y 82, 18 to 20 above them at y 68. The last
// number in a row is the picture width: 25 characters typed into control 19 are cut to 20. It is 0
// where no text picture applies, as for 11 and 13, which Bindings formats with N6 and D6. Control
// 6 ends at 85 + 15 = 100, 3 units before its button at 103, the gap that 8 and 9 also have.
const std::array<ControlDef, kLastControl> kControls{{
    {1, "?SHEET1", K::Sheet, r(3, 6, 296, 220), nullptr, nullptr, nullptr, 0, false},
    {2, "?TAB1", K::Tab, std::nullopt, "Parametros", nullptr, nullptr, 0, false},
    {3, "?STRING1", K::String, r(85, 28, 23, 10), "Desde", nullptr, nullptr, 0, true},
    {4, "?STRING1:2", K::String, r(214, 28, 23, 10), "Hasta", nullptr, nullptr, 0, true},
    {5, "?LOC:CPTINI:PROMPT", K::Prompt, r(20, 40, 62, 10), "Relacion Sindical :", nullptr, nullptr,
     0, false},
    {6, "?LOC:RELSININI", K::Entry, r(85, 40, kNaturalS2Width, 10), nullptr,
     "Concepto Inicial a Acumular", "Concepto Inicial a Acumular", 2, false},
    {7, "?CALLRELSININI", K::Button, r(103, 40, 10, 10), "...", nullptr, nullptr, 0, false},
    {8, "?LOC:RELSINFNL", K::Entry, r(214, 40, 15, 10), nullptr, "Relacion Sindical Final",
     "Relacion Sindical Final", 2, false},
    {9, "?CALLRELSINFNL", K::Button, r(232, 40, 10, 10), "...", nullptr, nullptr, 0, false},
    {10, "?LOC:NROCNS:PROMPT", K::Prompt, r(15, 54, 67, 10), "Consecutivo Inicial :", nullptr,
     nullptr, 0, false},
    {11, "?LOC:NROCNS", K::SequenceSpin, r(85, 54, 37, 10), nullptr, "Consecutivo Inicial",
     "Consecutivo Inicial", 0, false},
    {12, "?LOC:FCHCRT:PROMPT", K::Prompt, r(156, 54, 56, 10), "Fecha de Corte :", nullptr, nullptr,
     0, false},
    {13, "?LOC:FCHCRT", K::DateSpin, r(214, 54, 51, 10), nullptr, "Fecha de Corte para el Proceso",
     nullptr, 0, false},
    {14, "?BTNFCHCRT", K::IconButton, r(269, 52, 14, 14), nullptr, nullptr, nullptr, 0, false},
    {15, "?LOC:TBLNIV:PROMPT", K::Prompt, r(57, 82, 25, 10), "Tabla :", nullptr, nullptr, 0, false},
    {16, "?LOC:TBLNIV", K::Entry, r(85, 82, 15, 10), nullptr, "Tabla de Nivel Salarial",
     "Tabla de Nivel Salarial", 2, false},
    {17, "?CALLTBLNIV", K::Button, r(103, 82, 10, 10), "...", nullptr, nullptr, 0, false},
    {18, "?LOC:CDGVEP:PROMPT", K::Prompt, r(59, 68, 23, 10), "Nivel :", nullptr, nullptr, 0, false},
    {19, "?LOC:CDGVEP", K::Entry, r(85, 68, 57, 10), nullptr, "Variable de Empleado con el Nivel",
     "Variable de Empleado con el Nivel", 20, false},
    {20, "?CALLCDGVEP", K::Button, r(146, 68, 10, 10), "...", nullptr, nullptr, 0, false},
    {21, "?LOC:CDGGAI:PROMPT", K::Prompt, r(193, 68, 19, 10), "HAY :", nullptr, nullptr, 0, false},
    {22, "?LOC:CDGGAI", K::Entry, r(214, 68, 57, 10), nullptr, "Variable de Empleado con el Nivel",
     "Variable de Empleado con el Nivel", 20, false},
    {23, "?CALLCDGGAI", K::Button, r(275, 68, 10, 10), "...", nullptr, nullptr, 0, false},
    {24, "?LOC:DSCLUGTRB:PROMPT", K::Prompt, r(21, 102, 61, 10), "Lugar de Trabajo :", nullptr,
     nullptr, 0, false},
    {25, "?LOC:DSCLUGTRB", K::Entry, r(85, 102, 137, 10), nullptr,
     "Descripcion del sitio de Trabajo", "Descripcion del sitio de Trabajo", 60, false},
    {26, "?GLO:INPUT:PROMPT", K::Prompt, r(31, 115, 51, 10), "Archivo Texto :", nullptr, nullptr, 0,
     false},
    {27, "?GLO:INPUT", K::Entry, r(85, 115, 137, 10), nullptr,
     "Ubicacion y Nombre del Archivo Texto", "Ubicacion y Nombre del Archivo Texto", 60, false},
    {28, "?LOC:BRRACT", K::CheckBox, r(23, 131, 107, 10), "Borrar Archivo Texto Anterior",
     "Borrar Archivo Texto", "Borrar Archivo Texto", 0, false},
    {29, "?LOC:GENENC", K::CheckBox, r(200, 131, 85, 10), "Generar Encabezados",
     "Generar Encabezados en el Archivo Texto", "Generar Encabezados en el Archivo Texto", 0,
     false},
    {30, "?GRPCDGASC", K::Group, r(21, 144, 264, 58), "Asociaciones", nullptr, nullptr, 0, false},
    {31, "?LOC:ASCLEA:PROMPT", K::Prompt, r(60, 158, 32, 10), "Leasing :", nullptr, nullptr, 0,
     false},
    {32, "?LOC:ASCLEA", K::Entry, r(96, 158, 29, 10), nullptr, "Asociacion para Leasing",
     "Asociacion para Leasing", 4, false},
    {33, "?LOC:CPTLEA", K::ConceptEntry, r(128, 158, 29, 10), nullptr, "Concepto para Leasing",
     "Concepto para Leasing", 4, false},
    {34, "?CALLASCLEA", K::Button, r(160, 158, 10, 10), "...", nullptr, nullptr, 0, false},
    {35, "?LOC:ASCCMP:PROMPT", K::Prompt, r(33, 171, 59, 10), "Prima de Campo :", nullptr, nullptr,
     0, false},
    {36, "?LOC:ASCCMPNMN", K::Entry, r(96, 171, 29, 10), nullptr,
     "Asociacion para Prima de Campo Nomina", "Asociacion para Prima de Campo Nomina", 4, false},
    {37, "?LOC:CPTCMPNMN", K::ConceptEntry, r(128, 171, 29, 10), nullptr, "Concepto para Leasing",
     "Concepto para Leasing", 4, false},
    {38, "?CALLASCCMPNMN", K::Button, r(160, 171, 10, 10), "...", nullptr, nullptr, 0, false},
    {39, "?LOC:ASCCMPOBR", K::Entry, r(189, 171, 29, 10), nullptr,
     "Asociacion para Prima de Campo Obra", "Asociacion para Prima de Campo", 4, false},
    {40, "?LOC:CPTCMPOBR", K::ConceptEntry, r(223, 171, 29, 10), nullptr,
     "Concepto para Prima de Campo Obra", "Concepto para Prima de Campo Obra", 4, false},
    {41, "?CALLASCCMPOBR", K::Button, r(256, 171, 10, 10), "...", nullptr, nullptr, 0, false},
    {42, "?LOC:ASCVEH:PROMPT", K::Prompt, r(41, 184, 51, 10), "Sostenimiento :", nullptr, nullptr,
     0, false},
    {43, "?LOC:ASCVEH", K::Entry, r(96, 184, 29, 10), nullptr,
     "Asociacion para Sostenimiento Vehiculo", "Asociacion para Sostenimiento Vehiculo", 4, false},
    {44, "?LOC:CPTVEH", K::ConceptEntry, r(128, 184, 29, 10), nullptr,
     "Concepto para Sostenimiento Vehiculo", "Concepto para Sostenimiento Vehiculo", 4, false},
    {45, "?CALLASCVEH", K::Button, r(160, 184, 10, 10), "...", nullptr, nullptr, 0, false},
    {46, "?LOC:ASCMOT", K::Entry, r(189, 184, 29, 10), nullptr,
     "Asociacion para Sostenimiento Moto", "Asociacion para Sostenimiento Moto", 4, false},
    {47, "?LOC:CPTMOT", K::ConceptEntry, r(223, 184, 29, 10), nullptr,
     "Concepto para Sostenimiento Moto", "Concepto para Sostenimiento Moto", 4, false},
    {48, "?CALLASCMOT", K::Button, r(256, 184, 10, 10), "...", nullptr, nullptr, 0, false},
    {49, "?TXN:NMBEMP", K::Display, r(7, 202, 289, 10), nullptr, nullptr, nullptr, 40, true},
    {50, "?LOC:REGTTL", K::Progress, r(74, 214, 159, 8), nullptr, nullptr, nullptr, 0, false},
    {51, "?OKBUTTON", K::Button, r(211, 230, 43, 12), "Aceptar", nullptr, nullptr, 0, false},
    {52, "?CANCELBUTTON", K::Button, r(257, 230, 43, 12), "Cancelar", nullptr, nullptr, 0, false},
}};

}  // namespace

// The span points into an array that lives as long as the program, so callers may keep it, or
// pointers to its rows. The rows come in number order and are read-only.
std::span<const ControlDef> controlTable() {
  return kControls;
}

// Gives a reference into the static table, valid for the whole run. Both shown and store call this
// before anything else, so a bad number ends there, before any variable is read or changed.
const ControlDef& controlDef(int number) {
  // The only range check on the way: operator[] of std::array makes none, and a number of 0 would
  // turn into a huge index once 1 is taken off and the result made unsigned.
  if (number < kFirstControl || number > kLastControl) {
    throw std::out_of_range("no control number " + std::to_string(number));
  }
  // Numbers start at 1 and indexes at 0: control 27 is read from index 26, whose row begins with
  // 27.
  return kControls[static_cast<std::size_t>(number - 1)];
}

}  // namespace dorka::dialog
