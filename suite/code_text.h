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

// The bytes of a text value (a description, a name, a variable's value) that the buffers keep
// of what the engine gives: a value of any length is cut while it is read, so a huge one never
// takes memory beyond its row. The module only ever uses a text's first characters, at most a
// column's width (40), after removing the blanks at its end, as FixedText::store and
// text::trimRight do. 1024 bytes hold 256 characters of up to 4 bytes each; when a character
// other than a blank follows the cut, its first byte is kept after it, so removing the blanks
// at the end never reaches into the kept characters. Either way the first 256 characters read
// as they did uncut. Codes are never cut: they are compared whole.
inline constexpr std::size_t kHeldTextBytes = 1024;
void assignHeldText(std::string& held, std::string_view value);
// The same bytes added at the end of `bytes`.
void appendHeldText(std::string& bytes, std::string_view value);

}  // namespace dorka::suite
