#include "suite/code_text.h"

#include <gtest/gtest.h>

#include <string>

namespace dorka::suite {
namespace {

using namespace std::string_literals;

// Each byte that spoils a text, at every place of texts from 1 to 24 bytes: the first eight
// bytes at a time and the rest one by one must both see it.
TEST(StorableText, ANulOrABadByteAnywhereSpoilsTheText) {
  const struct {
    const char* what;
    std::string bytes;
  } spoilers[] = {
      {"NUL", "\0"s},
      {"a stray continuation byte", "\x80"},
      {"a lead byte cut short", "\xC3"},
      {"an overlong form", "\xC0\xAF"},
      {"a surrogate", "\xED\xA0\x80"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
      {"a byte never in UTF-8", "\xFF"},
  };
  for (std::size_t size = 0; size <= 24; ++size) {
    const std::string plain(size, 'A');
    EXPECT_TRUE(isStorableText(plain)) << size << " ASCII bytes";
    for (std::size_t at = 0; at <= size; ++at) {
      for (const auto& spoiler : spoilers) {
        std::string text = plain;
        text.insert(at, spoiler.bytes);
        EXPECT_FALSE(isStorableText(text)) << spoiler.what << " at " << at << " of " << size;
      }
      std::string accented = plain;
      accented.insert(at, "\xC3\xB1");  // n with a tilde
      EXPECT_TRUE(isStorableText(accented)) << "an accent at " << at << " of " << size;
    }
  }
  EXPECT_TRUE(isStorableText("\xE2\x82\xAC\xF0\x9F\x98\x80"));  // euro sign, outside the BMP
}

}  // namespace
}  // namespace dorka::suite
