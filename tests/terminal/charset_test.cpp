// Glyphs and typed bytes in the terminal's character set: UTF-8, the C locale's ASCII and a
// narrow set with characters of its own (Latin-1).

#include "platform/terminal/charset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/cp437.h"

namespace {

using terminal::Charset;
using terminal::Glyph;

// In DEC graphics the letters l, q, t and a stand for a corner, a line, a tee and a shade, and
// `line_drawing` tells that the byte is meant that way. Double lines fall back to these single
// ones. Other characters use the set's own byte if it has one, as 0xE9 for e acute in Latin-1, or
// else an ASCII substitute.
TEST(Charset, NarrowSetsDrawLinesWithDecGraphicsAndTheRestInTheirOwnBytesOrAscii) {
  const Charset ascii("ANSI_X3.4-1968");
  const Charset latin1("ISO-8859-1");
  struct Case {
    const char* name;
    std::uint8_t cp437;
    Glyph in_ascii, in_latin1;
  };
  const Case cases[] = {
      {"a letter", 'A', {"A", false}, {"A", false}},
      {"a double corner", 0xC9, {"l", true}, {"l", true}},
      {"a double line", 0xCD, {"q", true}, {"q", true}},
      {"a single tee", 0xC3, {"t", true}, {"t", true}},
      {"a shade", 0xB1, {"a", true}, {"a", true}},
      {"e acute", 0x82, {"?", false}, {"\xE9", false}},
      {"a full block", 0xDB, {"#", false}, {"#", false}},
      {"a face, CP437's byte 1", 0x01, {":", false}, {":", false}},
      {"no-break space", 0xFF, {" ", false}, {"\xA0", false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ascii.glyph(c.cp437).bytes, c.in_ascii.bytes);
    EXPECT_EQ(ascii.glyph(c.cp437).line_drawing, c.in_ascii.line_drawing);
    EXPECT_EQ(latin1.glyph(c.cp437).bytes, c.in_latin1.bytes);
    EXPECT_EQ(latin1.glyph(c.cp437).line_drawing, c.in_latin1.line_drawing);
  }
  for (int b = 0; b < 256; ++b) {
    for (char byte : ascii.glyph(static_cast<std::uint8_t>(b)).bytes) {
      // The cast matters where char is signed: 0xE9 would be negative there and pass as less than
      // 0x80.
      EXPECT_LT(static_cast<unsigned char>(byte), 0x80) << b;  // nothing the set lacks
    }
  }
}

TEST(Charset, Utf8IsCodePage437AsUnicode) {
  for (const char* name : {"UTF-8", "utf8"}) {
    const Charset utf8(name);
    EXPECT_TRUE(utf8.is_utf8());
    // In UTF-8 a box character is sent as itself, so the line drawing flag stays off.
    EXPECT_EQ(utf8.glyph(0xC9).bytes, cp437_to_utf8(0xC9));
    EXPECT_FALSE(utf8.glyph(0xC9).line_drawing);
  }
  EXPECT_FALSE(Charset("ANSI_X3.4-1968").is_utf8());
}

// No value means either that the set has no such character, as 0xE9 in ASCII, or that the byte is
// plain ASCII.
TEST(Charset, TypedBytesAreDecodedInTheSet) {
  EXPECT_EQ(Charset("ISO-8859-1").decode(0xE9), U'é');
  EXPECT_EQ(Charset("KOI8-R").decode(0xC1), U'а');
  EXPECT_EQ(Charset("ANSI_X3.4-1968").decode(0xE9), std::nullopt);
  EXPECT_EQ(Charset("ISO-8859-1").decode('a'), std::nullopt);  // ASCII is the parser's own
}

TEST(Charset, TheEnvironmentsLocaleNamesTheSet) {
  const char* before = std::getenv("LC_ALL");
  // Copied before the first setenv, which may invalidate the text that `before` points to. From
  // then on the pointer serves only to tell an unset variable from an empty one.
  const std::string saved = before ? before : "";
  setenv("LC_ALL", "C", 1);
  EXPECT_FALSE(Charset::from_environment().is_utf8());
  setenv("LC_ALL", "C.UTF-8", 1);
  EXPECT_TRUE(Charset::from_environment().is_utf8());
  if (before) {
    setenv("LC_ALL", saved.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
}

}  // namespace
