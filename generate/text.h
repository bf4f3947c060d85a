#pragma once
// The text rules of the module. Text inside the program is UTF-8; widths, cuts and capacities
// count characters (code points), never bytes. A byte that is not part of valid UTF-8 counts as
// one character of its own.
#include <cstddef>
#include <string>
#include <string_view>

namespace dorka::text {

// One character of a UTF-8 text: a valid sequence, or a single byte that is not part of one.
struct Character {
  char32_t codePoint;  // the byte's value when !valid
  std::size_t bytes;   // 1 to 4
  bool valid;
};
// The character that starts at byte `position` (which must lie inside the text).
Character characterAt(std::string_view utf8, std::size_t position);

// Byte length of the first `count` characters (all of the text when it holds fewer).
std::size_t prefixBytes(std::string_view utf8, std::size_t count);

// The first `count` characters (all of the text when it holds fewer): their bytes and how many
// they are.
struct CharacterSpan {
  std::size_t bytes, characters;
};
CharacterSpan prefix(std::string_view utf8, std::size_t count);

// Every byte below 0x80 (no byte of a multi-byte character, no stray byte).
bool isAscii(std::string_view text);
// Every byte printable ASCII, U+0020 to U+007E.
bool isPrintableAscii(std::string_view text);
// How many bytes from the start are printable ASCII.
std::size_t printableAsciiPrefix(std::string_view text);

// Number of characters.
std::size_t length(std::string_view utf8);

// Fixed-text rule: exactly `width` characters, cut on the right or padded with blanks.
std::string fixed(std::string_view value, std::size_t width);

// Terminated-text rule: at most capacity - 1 characters (capacity 0 or 1 gives empty text).
std::string terminated(std::string_view value, std::size_t capacity);

// Without the U+0020 blanks at its end.
std::string_view trimRight(std::string_view value);

// Equal after the trailing blanks of both are removed; leading blanks count.
bool equal(std::string_view a, std::string_view b);

// Holds only blanks, or nothing.
bool isBlank(std::string_view value);

// Order: the shorter text extended with blanks, then character by character (code point order,
// which is the byte order of UTF-8). Negative, 0 or positive.
int compare(std::string_view a, std::string_view b);

}  // namespace dorka::text
