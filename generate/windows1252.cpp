/*
 * Converts between code points and Windows-1252 bytes, with kHigh as the one source for the
 * irregular range 0x80 to 0x9F. byteOf searches that table directly, while character reads a
 * 256-entry UTF-8 table that decodingTable derives from it once, so a change to kHigh reaches both
 * directions.
 */
#include "generate/windows1252.h"

#include <array>
#include <iterator>

namespace dorka::windows1252 {

namespace {

// The characters that Windows-1252 puts at 0x80..0x9F; 0 where the code page has none.
constexpr char32_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 0x88
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 0x98
};

char32_t codePointOf(unsigned char byte) {
  return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : byte;
}

std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {  // the table holds nothing past the Basic Multilingual Plane
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::array<std::string, 256> decodingTable() {
  std::array<std::string, 256> table;
  for (unsigned byte = 0; byte < table.size(); ++byte) {
    const char32_t c = codePointOf(static_cast<unsigned char>(byte));
    // A zero code point marks a byte without a character, whose entry stays empty. Byte 0 is let
    // through because its character really is U+0000.
    if (byte == 0 || c != 0) table[byte] = utf8(c);
  }
  return table;
}

}  // namespace

std::optional<unsigned char> byteOf(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
  // The index gives the byte: U+20AC sits at 0 and yields 0x80, U+0178 at 31 yields 0x9F.
  for (unsigned i = 0; i < std::size(kHigh); ++i) {
    if (kHigh[i] == c && c != 0) return static_cast<unsigned char>(0x80 + i);
  }
  return std::nullopt;
}

const std::string& character(unsigned char byte) {
  static const std::array<std::string, 256> table = decodingTable();
  return table[byte];
}

}  // namespace dorka::windows1252
