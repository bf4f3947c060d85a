#pragma once
// Small text rules of the suite layer: how identifiers compare, which key values can be sent
// to an engine, how code values are read back.
#include <string>
#include <string_view>

namespace dorka::suite {

// ASCII case-insensitive equality, as SQL compares unquoted identifiers.
bool sameIdentifier(std::string_view a, std::string_view b);

// Text that a database of UTF-8 text can hold as a code: valid UTF-8 without NUL. Any other
// text can equal no stored code (PostgreSQL would refuse it, or cut it at the NUL).
bool isStorableText(std::string_view text);

// Trailing blanks (U+0020) removed: a code reads the same whether the engine pads it or not.
inline std::string_view withoutTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace dorka::suite
