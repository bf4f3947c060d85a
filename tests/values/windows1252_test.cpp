// The one Windows-1252 table agrees with the C library's converter: every byte decodes to the
// characters iconv gives, and every character of the Basic Multilingual Plane encodes to the
// byte iconv gives, or to none where iconv has none.
#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <string>

#include "generate/windows1252.h"

namespace dorka {
namespace {

class Converter {
 public:
  Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(handle_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

  // The whole input converted, or nothing.
  std::optional<std::string> operator()(std::string in) {
    char out[16];
    char* inPtr = in.data();
    char* outPtr = out;
    std::size_t inLeft = in.size(), outLeft = sizeof out;
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(handle_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
        inLeft != 0) {
      return std::nullopt;
    }
    return std::string(out, static_cast<std::size_t>(outPtr - out));
  }

 private:
  iconv_t handle_;
};

TEST(Windows1252, EveryByteDecodesAsTheSystemsConverterSays) {
  Converter decode("UTF-8", "WINDOWS-1252");
  ASSERT_TRUE(decode.ok());
  int withoutCharacter = 0;
  for (int value = 0; value < 256; ++value) {
    const auto byte = static_cast<unsigned char>(value);
    const std::optional<std::string> expected = decode(std::string(1, static_cast<char>(byte)));
    EXPECT_EQ(windows1252::character(byte), expected.value_or("")) << "byte " << value;
    withoutCharacter += expected ? 0 : 1;
  }
  EXPECT_EQ(withoutCharacter, 5);
}

TEST(Windows1252, EveryCharacterEncodesAsTheSystemsConverterSays) {
  Converter encode("WINDOWS-1252", "UTF-32LE");
  ASSERT_TRUE(encode.ok());
  int encoded = 0;
  for (char32_t c = 0; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;  // no characters
    std::string in(4, '\0');
    for (int i = 0; i < 4; ++i) in[i] = static_cast<char>((c >> (8 * i)) & 0xFF);
    const std::optional<std::string> expected = encode(in);
    const std::optional<unsigned char> byte = windows1252::byteOf(c);
    ASSERT_EQ(byte.has_value(), expected.has_value()) << "U+" << std::hex << unsigned(c);
    if (byte) {
      EXPECT_EQ(std::string(1, static_cast<char>(*byte)), *expected) << std::hex << unsigned(c);
      ++encoded;
    }
  }
  EXPECT_EQ(encoded, 251);
}

}  // namespace
}  // namespace dorka
