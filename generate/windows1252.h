#pragma once
// Windows-1252, the code page of the salary-curve file: one byte per character. Bytes below
// 0x80 and from 0xA0 are the code points of their own number; the 32 between have a table.
#include <optional>
#include <string>

namespace dorka::windows1252 {

// The byte of a code point; empty when the code page has none (U+0080..U+009F among them: their
// bytes mean other characters).
std::optional<unsigned char> byteOf(char32_t codePoint);

// The UTF-8 form of one byte; empty for the five bytes that have no Windows-1252 character
// (0x81, 0x8D, 0x8F, 0x90, 0x9D).
const std::string& character(unsigned char byte);

// A control byte (below 0x20, and 0x7F) never stands in a sound line.
inline bool isControl(unsigned char byte) {
  return byte < 0x20 || byte == 0x7F;
}

}  // namespace dorka::windows1252
