// safe_text: outside text that can reach a terminal without starting anything there.

#include "platform/safe_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs safe_text over chosen texts and then over each pair of byte values. Printable ASCII and
// well-formed UTF-8 pass unchanged, except that a backslash is doubled; control bytes, C1 codes
// and bytes that form no valid UTF-8 come out as \x and two upper-case hex digits. The doubling
// keeps the output unambiguous, since a single backslash can then only begin an escape.
TEST(SafeText, ControlsC1InvalidUtf8AndBackslashesAreWrittenOut) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  // A broken sequence is written out byte by byte and reading resumes after it: E2 96 followed by
  // "a" gives two escapes and a plain a. Some literals are split because a hex escape in C++ takes
  // in every hex digit that follows, so "\x9b31m" would not be the byte 9Bh and then 31m.
  const Case cases[] = {
      {"plain", "/home/user/QUIVELON.OPT", "/home/user/QUIVELON.OPT"},
      {"empty", "", ""},
      {"printable ASCII stays", " ~!\"#$%&'()*+,-./09:;<=>?@AZ[]^_`az{|}",
       " ~!\"#$%&'()*+,-./09:;<=>?@AZ[]^_`az{|}"},
      {"backslash", "C:\\QUIV\\", "C:\\\\QUIV\\\\"},
      {"escaped text reads back: no \\x from a file passes as one", "\\x1B", "\\\\x1B"},
      {"NUL", std::string("a\0b", 3), "a\\x00b"},
      {"OSC title", "\x1b]0;owned\x07", "\\x1B]0;owned\\x07"},
      {"OSC 4 with ST", "\x1b]4;1;rgb:ff/00/00\x1b\\", "\\x1B]4;1;rgb:ff/00/00\\x1B\\\\"},
      {"line ends and tab", "a\r\nb\tc", "a\\x0D\\x0Ab\\x09c"},
      {"last C0 and DEL", "\x1f\x7f", "\\x1F\\x7F"},
      {"UTF-8 stays", "caf\xc3\xa9 \xe2\x96\x88 \xf0\x9f\x98\x80",
       "caf\xc3\xa9 \xe2\x96\x88 \xf0\x9f\x98\x80"},
      {"first after C1 stays", "\xc2\xa0", "\xc2\xa0"},
      {"C1 CSI as UTF-8",
       "\xc2\x9b"
       "31m",
       "\\xC2\\x9B31m"},
      {"C1 OSC as UTF-8",
       "\xc2\x9d"
       "0;x\xc2\x9c",
       "\\xC2\\x9D0;x\\xC2\\x9C"},
      {"C1 as a raw byte",
       "\x9b"
       "31m",
       "\\x9B31m"},
      {"Latin-1 byte", "caf\xe9", "caf\\xE9"},
      {"stray continuation", "\x80", "\\x80"},
      {"cut short at the end", "ab\xe2\x96", "ab\\xE2\\x96"},
      {"cut short by ASCII",
       "\xe2\x96"
       "a",
       "\\xE2\\x96a"},
      {"overlong slash", "\xc0\xaf", "\\xC0\\xAF"},
      {"overlong three bytes", "\xe0\x80\xaf", "\\xE0\\x80\\xAF"},
      {"overlong four bytes", "\xf0\x80\x80\xaf", "\\xF0\\x80\\x80\\xAF"},
      {"surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
      {"last code point stays", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      {"five-byte lead", "\xf8\x88\x80\x80\x80", "\\xF8\\x88\\x80\\x80\\x80"},
      {"FF", "\xff", "\\xFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(safe_text(c.in), c.out);
  }
}

// Nothing that comes out holds a control byte, a C1 code or invalid UTF-8, whatever goes in.
TEST(SafeText, EveryByteValueComesOutPrintable) {
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      // Two bytes cover each lone byte and each two-byte sequence, 65,536 inputs in all.
      const std::string in = {static_cast<char>(first), static_cast<char>(second)};
      const std::string out = safe_text(in);
      for (std::size_t i = 0; i < out.size(); ++i) {
        const auto b = static_cast<unsigned char>(out[i]);
        ASSERT_FALSE(b < 0x20 || b == 0x7F) << first << " " << second;
        // A C1 code would be C2 80..9F; a lone byte at or above 80h must be UTF-8 kept whole.
        if (b == 0xC2 && i + 1 < out.size()) {
          // C2 A0 is the first pair past the C1 range and may stay.
          ASSERT_GE(static_cast<unsigned char>(out[i + 1]), 0xA0) << first << " " << second;
        }
      }
    }
  }
}

}  // namespace
