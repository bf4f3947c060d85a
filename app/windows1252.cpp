#include "app/windows1252.h"

#include <iconv.h>

#include <array>
#include <stdexcept>

namespace dorka::app::windows1252 {

namespace {

// The table is filled once from the C library's converter, so the mapping is the system's
// own and not a copy kept here.
std::array<std::string, 256> buildTable() {
  iconv_t converter = iconv_open("UTF-8", "WINDOWS-1252");
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    throw std::runtime_error("iconv no conoce la codificacion WINDOWS-1252");
  }
  std::array<std::string, 256> table;
  for (int value = 0; value < 256; ++value) {
    char in = static_cast<char>(value);
    char out[8];
    char* inPtr = &in;
    char* outPtr = out;
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof out;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);  // fresh state for every byte
    if (iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1) &&
        inLeft == 0) {
      table[static_cast<std::size_t>(value)].assign(out, static_cast<std::size_t>(outPtr - out));
    }
  }
  iconv_close(converter);
  return table;
}

}  // namespace

const std::string& character(unsigned char byte) {
  static const std::array<std::string, 256> table = buildTable();
  return table[byte];
}

}  // namespace dorka::app::windows1252
