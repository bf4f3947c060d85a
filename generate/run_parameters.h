#pragma once
// The parameters of one run as the user gives them, whichever way: the options of `dorka
// generate`, the keys of a parameters file, the fields of the window. Text as typed; toLoc()
// turns them into the procedure's variables.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "generate/association_pairs.h"
#include "generate/loc.h"

namespace dorka {

struct RunParameters {
  std::string database;  // URL; empty: DORKA_DATABASE
  std::string output;    // the file (GLO:INPUT)
  std::string cutoff;    // as typed, see readCutoff()
  std::string from, to;
  std::int64_t first = 1;
  std::string levelTable, levelVar, hayVar, workplace;
  bool replace = false, headers = false;
  // "A:C", one for each of kAssociationPairs; empty is blank:blank.
  std::array<std::string, kAssociationPairCount> pairs;
  // After a run that wrote lines: the workbook and the chart beside the file, compared with
  // the file of the previous period when one is named.
  bool analysis = false;
  std::string previous;
};

// The file name holds 60 characters (GLO:INPUT); a longer path would silently name another file.
inline constexpr std::size_t kOutputPathCharacters = 60;

// The cut-off date of the command line and of a parameters file: YYYY-MM-DD or DD.MM.YYYY, a
// real day. Empty when it is not a date.
std::optional<std::int32_t> readCutoff(const std::string& text);
// The forms readCutoff() reads, for messages.
inline constexpr const char* kCutoffForms = "AAAA-MM-DD o DD.MM.AAAA";

// The procedure's variables for the parameters (codes cut to their fields' widths), or the
// reason they cannot be held, naming the option and the value.
struct LocOrError {
  std::optional<Loc> loc;
  std::string error;
};
LocOrError toLoc(const RunParameters& parameters);

// The window's fields filled from parameters a parameters file checked: a blank or unreadable
// date leaves no date, a pair without its colon leaves its pair blank. The path goes to
// GLO:INPUT by the caller.
void fillLoc(const RunParameters& parameters, Loc& loc);

// The parameters as the window's fields would hold them: each code and text cut to its field's
// width, without trailing blanks (the path, the date and the rest as given).
RunParameters heldInFields(const RunParameters& parameters);

// The parameters that the variables hold, as a parameters file keeps them (the date as
// DD.MM.YYYY, codes without their trailing blanks). Database, analysis and previous are not
// the variables': they come from `others`.
RunParameters fromLoc(const Loc& loc, const std::string& output, const RunParameters& others);

}  // namespace dorka
