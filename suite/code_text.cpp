#include "suite/code_text.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace dorka::suite {

namespace {

char asciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isContinuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

constexpr std::uint64_t kEveryByte(std::uint8_t value) {
  return 0x0101010101010101ull * value;
}

std::uint64_t word64(const unsigned char* bytes) {
  std::uint64_t value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

std::uint32_t word32(const unsigned char* bytes) {
  std::uint32_t value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

}  // namespace

bool sameIdentifier(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  }
  return true;
}

bool isStorableText(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  if (n >= 4) {
    // ASCII without NUL, the common case, eight bytes at a time; the last word overlaps the
    // one before it (and the first four bytes the last four) so that no byte is tested alone.
    std::uint64_t bits = 0, zero = 0;
    const auto test = [&](std::uint64_t x) {
      bits |= x;
      zero |= (x - kEveryByte(0x01)) & ~x & kEveryByte(0x80);  // not 0 when a byte is 0
    };
    if (n >= 8) {
      for (std::size_t i = 0; i + 8 <= n; i += 8) test(word64(p + i));
      test(word64(p + n - 8));
    } else {
      test(word32(p) | std::uint64_t{word32(p + n - 4)} << 32);
    }
    if ((bits & kEveryByte(0x80)) == 0) return zero == 0;
  } else {
    unsigned char bits = 0;
    bool nul = false;
    for (std::size_t i = 0; i < n; ++i) {
      bits |= p[i];
      nul |= p[i] == 0;
    }
    if (bits < 0x80) return !nul;
  }
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c == 0) return false;
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t length;
    std::uint32_t point;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2, point = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3, point = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4, point = c & 0x07;
    } else {
      return false;  // a stray continuation byte, an overlong lead (C0, C1) or beyond F4
    }
    if (i + length > n) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if (!isContinuation(p[i + k])) return false;
      point = (point << 6) | (p[i + k] & 0x3F);
    }
    const bool overlong = (length == 3 && point < 0x800) || (length == 4 && point < 0x10000);
    const bool surrogate = point >= 0xD800 && point <= 0xDFFF;
    if (overlong || surrogate || point > 0x10FFFF) return false;
    i += length;
  }
  return true;
}

namespace {

// What is kept of a text: its first kHeldTextBytes bytes, and as `after` the first byte after
// them that is not a blank (none when there is none).
std::string_view keptOfText(std::string_view value, std::string_view& after) {
  after = {};
  if (value.size() <= kHeldTextBytes) return value;
  if (const std::size_t more = value.find_first_not_of(' ', kHeldTextBytes);
      more != std::string_view::npos) {
    after = value.substr(more, 1);
  }
  return value.substr(0, kHeldTextBytes);
}

}  // namespace

void assignHeldText(std::string& held, std::string_view value) {
  std::string_view after;
  const std::string_view kept = keptOfText(value, after);
  // Taken before `held` changes: `value` may be part of `held`.
  const bool hasAfter = !after.empty();
  const char byteAfter = hasAfter ? after.front() : '\0';
  held.assign(kept);
  if (hasAfter) held += byteAfter;
}

void appendHeldText(std::string& bytes, std::string_view value) {
  std::string_view after;
  bytes.append(keptOfText(value, after));
  bytes.append(after);
}

}  // namespace dorka::suite
