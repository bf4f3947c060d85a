#pragma once
// Windows-1252 bytes as the salary-curve file holds them, read back as UTF-8.
#include <string>

namespace dorka::app::windows1252 {

// The UTF-8 form of one byte; empty for the five bytes that have no Windows-1252 character
// (0x81, 0x8D, 0x8F, 0x90, 0x9D).
const std::string& character(unsigned char byte);

// A control byte (below 0x20, and 0x7F) never stands in a sound line.
inline bool isControl(unsigned char byte) {
  return byte < 0x20 || byte == 0x7F;
}

}  // namespace dorka::app::windows1252
