#pragma once
// What a front end tells the user beside the run's own closing message: why a run selected
// nobody, and that a file without levels cannot be placed on the salary curve. Each front end
// names its fields its own way (the command line its options, the window its prompts).
#include <optional>
#include <string>

#include "generate/loc.h"

namespace dorka {

struct FieldNames {
  const char* from;        // the first union relation: "--from", "Desde"
  const char* to;          // the last
  const char* levelTable;  // the salary-band table
  const char* levelVar;    // the variable holding the level
};

// The range used, and what is odd about it (reversed, or blank at both ends).
std::string whyNobody(const Loc& loc, const FieldNames& names);

// When the level table or the level variable is blank: the lines carry no level (or no band),
// so the salary curve cannot place them. Empty otherwise.
std::optional<std::string> noLevelWarning(const Loc& loc, const FieldNames& names);

}  // namespace dorka
