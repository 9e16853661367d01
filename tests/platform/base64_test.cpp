/*
 * Checks base64_encode against fixed pairs that cover every length remainder of three, so zero,
 * one and two padding signs, and bytes that reach + and / in the alphabet.
 */
#include "platform/base64.h"

#include <gtest/gtest.h>

#include <span>
#include <string>

namespace {

std::string encoded(const std::string& bytes) {
  return base64_encode(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

TEST(Base64, EncodesTheStandardVectors) {
  struct Case {
    std::string in, out;
  };
  // The last input states its length of 9, as it begins with a zero byte.
  const Case cases[] = {{"", ""},
                        {"f", "Zg=="},
                        {"fo", "Zm8="},
                        {"foo", "Zm9v"},
                        {"foob", "Zm9vYg=="},
                        {"fooba", "Zm9vYmE="},
                        {"foobar", "Zm9vYmFy"},
                        {"\xFF\xFE\xFD", "//79"},
                        {"\xFB\xFF", "+/8="},
                        {std::string("\x00\x10\x83\x10\x51\x87\x20\x92\x8B", 9), "ABCDEFGHIJKL"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(encoded(c.in), c.out);
  }
}

}  // namespace
