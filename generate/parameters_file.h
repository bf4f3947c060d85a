#pragma once
// A parameters file: the parameters of a run kept as "key = value" lines (INI, read by inih),
// one key for each long option of `dorka generate` and named as it is ("level-table = 01"),
// lines starting with '#' or ';' and a ';' after a blank are comments. A value with blanks at
// its ends, or one starting with a double quote, is written between double quotes. The
// command line's `--print-params` writes one, `--params` reads one, and the window keeps its
// runs in one.
#include <set>
#include <string>
#include <vector>

#include "generate/run_parameters.h"

namespace dorka {

struct ParametersFile {
  RunParameters parameters;     // the keys given, the defaults for the others
  std::set<std::string> given;  // the keys the file gives
  // "LINE N: what is wrong" for every line at fault, or why the file cannot be read at all.
  std::vector<std::string> errors;
  bool ok() const { return errors.empty(); }
};

// The keys, in the order a written file has them: the long options without their dashes.
const std::vector<std::string>& parameterKeys();

// Reads the text of a parameters file, checking every value: an unknown key, a key given
// twice, a value its field cannot hold or a line that is no "key = value" is named with its
// line.
ParametersFile parseParameters(const std::string& text);

// Reads the parameters file at `path` (a regular file of at most 64 KiB).
ParametersFile readParametersFile(const std::string& path);

// The value of `key` in `parameters` as the file writes it (without quotes).
std::string parameterValue(const RunParameters& parameters, const std::string& key);
// Sets `key` from a value as the file holds it; false, with `why` set, when the field cannot
// hold it. The database and previous keys take any text.
bool setParameter(RunParameters& parameters, const std::string& key, const std::string& value,
                  std::string& why);

// The text of the file for `parameters`: a comment naming what it is, then every key. A
// database URL with a password is left out (said in a comment) unless `keepPassword`. Empty,
// with `why` set, when a value cannot be written so that it reads back the same (a line break,
// a ';' after a blank, or a line longer than inih reads).
std::string formatParameters(const RunParameters& parameters, bool keepPassword, std::string& why);

}  // namespace dorka
