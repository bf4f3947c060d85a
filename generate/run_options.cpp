/*
 * Holds the constant table from which a run's options are described, listed and found by name.
 * Each row ties a name and a Kind to member pointers into RunParameters and Loc, so code that
 * walks the table can move values between the two without knowing the options. runOptions() hands
 * out the whole table in order, findRunOption() a single row, and helpText() makes up the text
 * that negation rows leave out.
 */
#include "generate/run_options.h"

#include <array>

namespace dorka {

namespace {

using Kind = RunOption::Kind;
using P = RunParameters;

// Skips the first two characters of the pair's option, its dashes, since option() puts them back.
// The index is kept because store() uses it to reach both the typed value and the two fields.
constexpr RunOption pairOption(std::size_t index) {
  const AssociationPair& pair = kAssociationPairs[index];
  return {.name = pair.option + 2, .kind = Kind::Pair, .help = pair.help, .pair = index};
}

// Kind decides which member pointers a row must set: store() dereferences `text` for a Date or
// Field and `number` for a Number without a null check, whereas a YesNo may lack `variable`, as
// analysis does, and then stays out of Loc. Row order matters too: toLoc() stops at the first
// refusal, so a bad cutoff is reported before a bad first.
constexpr RunOption kOptions[] = {
    {.name = "database",
     .kind = Kind::Text,
     .help = "Base de datos: sqlite:RUTA, una ruta, o postgresql://... (por omision "
             "DORKA_DATABASE)",
     .text = &P::database},
    {.name = "output",
     .kind = Kind::Text,
     .help = "Archivo a generar, hasta 60 caracteres (\"Archivo Texto :\"); obligatorio, aqui o "
             "en el archivo de --params",
     .text = &P::output,
     .width = kOutputPathCharacters},
    {.name = "cutoff",
     .kind = Kind::Date,
     .help = "Fecha de corte, AAAA-MM-DD o DD.MM.AAAA (\"Fecha de Corte :\"); obligatoria, aqui "
             "o en el archivo de --params",
     .text = &P::cutoff},
    {.name = "from",
     .kind = Kind::Field,
     .help = "Relacion sindical inicial, 2 caracteres (\"Relacion Sindical :\" Desde)",
     .text = &P::from,
     .field = &Loc::RELSININI,
     .lookedUpIn = CodeTable::RSI},
    {.name = "to",
     .kind = Kind::Field,
     .help = "Relacion sindical final, 2 caracteres (\"Relacion Sindical :\" Hasta)",
     .text = &P::to,
     .field = &Loc::RELSINFNL,
     .lookedUpIn = CodeTable::RSI},
    {.name = "first",
     .kind = Kind::Number,
     .help = "Consecutivo de la primera linea, 0 a 65535 (\"Consecutivo Inicial :\")",
     .number = &P::first},
    {.name = "level-table",
     .kind = Kind::Field,
     .help = "Tabla de nivel salarial, 2 caracteres (\"Tabla :\")",
     .text = &P::levelTable,
     .field = &Loc::TBLNIV,
     .lookedUpIn = CodeTable::TIM},
    {.name = "level-var",
     .kind = Kind::Field,
     .help = "Variable de empleado con el nivel, 20 caracteres (\"Nivel :\")",
     .text = &P::levelVar,
     .field = &Loc::CDGVEP,
     .lookedUpIn = CodeTable::VEP},
    {.name = "hay-var",
     .kind = Kind::Field,
     .help = "Variable de empleado con la evaluacion HAY, 20 caracteres (\"HAY :\")",
     .text = &P::hayVar,
     .field = &Loc::CDGGAI,
     .lookedUpIn = CodeTable::VEP},
    {.name = "workplace",
     .kind = Kind::Field,
     .help = "Lugar de trabajo, 40 caracteres (se escriben 30) (\"Lugar de Trabajo :\")",
     .text = &P::workplace,
     .field = &Loc::DSCLUGTRB},
    {.name = "replace",
     .kind = Kind::YesNo,
     .help = "Pone un archivo nuevo en lugar del anterior (\"Borrar Archivo Texto Anterior\") al "
             "escribir la primera linea de empleado, con los permisos del anterior; sin esta "
             "opcion el archivo debe existir y se agregan lineas al final",
     .flag = &P::replace,
     .variable = &Loc::BRRACT},
    {.name = "headers",
     .kind = Kind::YesNo,
     .help = "Escribe primero la linea de encabezados (\"Generar Encabezados\")",
     .flag = &P::headers,
     .variable = &Loc::GENENC},
    {.name = "no-replace", .kind = Kind::No, .flag = &P::replace},
    {.name = "no-headers", .kind = Kind::No, .flag = &P::headers},
    pairOption(0),
    pairOption(1),
    pairOption(2),
    pairOption(3),
    pairOption(4),
    {.name = "analysis",
     .kind = Kind::YesNo,
     .help = "Tras escribir las lineas, escribe al lado del archivo el libro NOMBRE.xlsx y el "
             "grafico NOMBRE.svg, como dorka curve (nada si la generacion falla o no escribe "
             "lineas)",
     .flag = &P::analysis,
     .generateOnly = true},
    {.name = "no-analysis", .kind = Kind::No, .flag = &P::analysis, .generateOnly = true},
    {.name = "previous",
     .kind = Kind::Text,
     .help = "Archivo de curva salarial del periodo anterior: el libro y el grafico de "
             "--analysis llevan la comparacion (dorka curve --compare)",
     .text = &P::previous,
     .generateOnly = true},
};

// The pair rows are listed by hand, so a sixth pair would otherwise compile without a row and its
// value would not reach Loc.
static_assert(kAssociationPairCount == 5, "a row above for each association pair");

}  // namespace

std::string RunOption::helpText() const {
  if (kind != Kind::No) return help;
  // Each No row has to begin with "no-": "no-headers" gives "headers", and the text then speaks of
  // --headers.
  const std::string flag = std::string(name).substr(3);  // without "no-"
  return "Sin --" + flag + ", aunque el archivo de --params diga '" + flag + " = si'";
}

std::span<const RunOption> runOptions() {
  return kOptions;
}

// Matches the exact name, so "from" is found and "--from" is not. Negations are found as well, so
// a caller that wants only file keys has to test key(). The pointer stays valid for the whole
// program.
const RunOption* findRunOption(std::string_view name) {
  for (const RunOption& option : kOptions) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

}  // namespace dorka
