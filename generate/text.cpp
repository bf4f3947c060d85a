#include "generate/text.h"

#include <algorithm>
#include <boost/locale/utf.hpp>
#include <cstdint>
#include <cstring>

namespace dorka::text {

Character characterAt(std::string_view utf8, std::size_t position) {
  using Traits = boost::locale::utf::utf_traits<char>;
  const char* begin = utf8.data() + position;
  const auto first = static_cast<unsigned char>(*begin);
  if (first < 0x80) return Character{first, 1, true};  // most text is ASCII: no decoding
  const char* cursor = begin;
  const boost::locale::utf::code_point decoded = Traits::decode(cursor, utf8.data() + utf8.size());
  if (decoded == boost::locale::utf::illegal || decoded == boost::locale::utf::incomplete) {
    // A stray byte stands for itself; decoding resumes right after it.
    return Character{static_cast<unsigned char>(*begin), 1, false};
  }
  return Character{static_cast<char32_t>(decoded), static_cast<std::size_t>(cursor - begin), true};
}

namespace {

bool isAscii(char c) {
  return static_cast<unsigned char>(c) < 0x80;
}

constexpr std::uint64_t kEveryByte(std::uint8_t value) {
  return 0x0101010101010101ull * value;
}

std::uint64_t word(const char* bytes) {
  std::uint64_t value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

}  // namespace

// Both test eight bytes at a time: nearly every text of the module is ASCII.
bool isAscii(std::string_view text) {
  std::uint64_t bits = 0;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) bits |= word(text.data() + i);
  for (; i < text.size(); ++i) bits |= static_cast<unsigned char>(text[i]);
  return (bits & kEveryByte(0x80)) == 0;
}

std::size_t printableAsciiPrefix(std::string_view text) {
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    const std::uint64_t x = word(text.data() + i);
    // A byte below 0x20, and a byte above 0x7E (0x7F, or any byte from 0x80 up).
    const std::uint64_t below = (x - kEveryByte(0x20)) & ~x & kEveryByte(0x80);
    const std::uint64_t above = ((x + kEveryByte(0x01)) | x) & kEveryByte(0x80);
    if ((below | above) != 0) break;
  }
  for (; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c > 0x7E) break;
  }
  return i;
}

bool isPrintableAscii(std::string_view text) {
  return printableAsciiPrefix(text) == text.size();
}

std::size_t prefixBytes(std::string_view utf8, std::size_t count) {
  // No character is less than a byte: a text of at most `count` bytes is taken whole.
  if (utf8.size() <= count) return utf8.size();
  return prefix(utf8, count).bytes;
}

std::size_t length(std::string_view utf8) {
  if (isAscii(utf8)) return utf8.size();
  std::size_t characters = 0;
  for (std::size_t position = 0; position < utf8.size(); ++characters) {
    position += isAscii(utf8[position]) ? 1 : characterAt(utf8, position).bytes;
  }
  return characters;
}

CharacterSpan prefix(std::string_view utf8, std::size_t count) {
  if (isAscii(utf8.substr(0, count))) {
    const std::size_t taken = std::min(count, utf8.size());
    return {taken, taken};
  }
  std::size_t position = 0;
  std::size_t taken = 0;
  for (; taken < count && position < utf8.size(); ++taken) {
    position += isAscii(utf8[position]) ? 1 : characterAt(utf8, position).bytes;
  }
  return {position, taken};
}

std::string fixed(std::string_view value, std::size_t width) {
  const CharacterSpan taken = prefix(value, width);
  std::string result(value.substr(0, taken.bytes));
  result.append(width - taken.characters, ' ');
  return result;
}

std::string terminated(std::string_view value, std::size_t capacity) {
  if (capacity <= 1) return {};
  return std::string(value.substr(0, prefixBytes(value, capacity - 1)));
}

std::string_view trimRight(std::string_view value) {
  const std::size_t last = value.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view{} : value.substr(0, last + 1);
}

bool equal(std::string_view a, std::string_view b) {
  return trimRight(a) == trimRight(b);
}

bool isBlank(std::string_view value) {
  return trimRight(value).empty();
}

int compare(std::string_view a, std::string_view b) {
  // Byte order is code point order for UTF-8. Where one text has ended, its next character is
  // a blank; every multi-byte character's lead byte sorts above the blank, as its code point
  // does, so padding byte by byte gives the same order as padding character by character.
  const std::size_t longest = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < longest; ++i) {
    const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : ' ';
    const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : ' ';
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

}  // namespace dorka::text
