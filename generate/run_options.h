#pragma once
// The options of a run, each written once: its name (the long option of `dorka generate` and
// `dorka check` without its dashes, and the key of a parameters file), what it takes, its help,
// and where its value goes. The command line registers its options from this table, a
// parameters file reads and writes its keys from it, and the procedure's variables are filled
// from it (run_parameters.h).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "generate/code_lookup.h"
#include "generate/run_parameters.h"

namespace dorka {

struct RunOption {
  enum class Kind {
    Text,    // any text (a path, a URL); a file's value holds at most `width` characters (0: any)
    Field,   // a code or a text of the variable `field`, cut to its width
    Date,    // the cut-off date (readCutoff)
    Number,  // the first sequence number, 0 to 65535
    YesNo,   // a flag; "si" or "no" in a file
    No,      // the flag's negation, on the command line only: `flag` false
    Pair     // the association:concept pair kAssociationPairs[pair]
  };
  const char* name;
  Kind kind;
  const char* help = nullptr;  // a negation's and a pair's are made from their names
  std::string RunParameters::*text = nullptr;     // Text, Field, Date
  std::size_t width = 0;                          // Text
  FixedText Loc::*field = nullptr;                // Field
  std::optional<CodeTable> lookedUpIn = {};       // a Field's code is one of that table's
  std::int64_t RunParameters::*number = nullptr;  // Number
  bool RunParameters::*flag = nullptr;            // YesNo, No
  std::uint8_t Loc::*variable = nullptr;          // a YesNo the procedure holds
  std::size_t pair = 0;                           // Pair
  bool generateOnly = false;                      // dorka generate's, not dorka check's

  // A key of a parameters file (every option but a negation).
  bool key() const { return kind != Kind::No; }
  std::string option() const { return std::string("--") + name; }
  std::string helpText() const;
};

// The options in the order of `dorka generate --help`; the keys of a parameters file in the
// same order.
std::span<const RunOption> runOptions();
// The option of that name (without dashes), or nullptr.
const RunOption* findRunOption(std::string_view name);

}  // namespace dorka
