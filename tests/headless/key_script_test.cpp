// The --keys script: characters, escapes, times and the errors that name a position.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/headless_frontend.h"
#include "tests/support/keys.h"

// For EXPECT_EQ on key lists; found by argument-dependent lookup, so outside the namespace.
static bool operator==(const ScriptedKey& a, const ScriptedKey& b) {
  // Time and key both count, so the right key at the wrong moment is a mismatch.
  return a.at_ms == b.at_ms && a.key == b.key;
}

// GoogleTest calls this when a comparison fails. The int conversions print ch and scan as numbers;
// as characters, control codes would be unreadable in the message.
static void PrintTo(const ScriptedKey& k, std::ostream* os) {
  *os << "{" << k.at_ms << " ms, ch " << int{k.key.ch} << ", scan " << int{k.key.scan}
      << (k.key.ctrl_break ? ", break}" : "}");
}

namespace {

ScriptedKey at(std::uint64_t ms, Key key) {
  return ScriptedKey{ms, key};
}

TEST(KeyScript, TypesKeysAtTheScriptsTime) {
  struct Case {
    const char* name;
    std::string script;
    std::vector<ScriptedKey> keys;
    std::uint64_t end_ms;
  };
  // A wait adds no key of its own; it moves the time given to the keys after it, and end_ms also
  // takes in waits that follow the last key. In a\w100;b\w0;c\w50;\w25; the keys fall at 0, 100
  // and 100, and the end is 100 + 50 + 25 = 175. The limit of one day is inclusive: 86399999 + 1 =
  // 86400000 ms is still accepted.
  const Case cases[] = {
      {"empty", "", {}, 0},
      {"letters and shifted keys share scan codes",
       "aA1!",
       {at(0, Key::character('a', 0x1E)), at(0, Key::character('A', 0x1E)),
        at(0, Key::character('1', 0x02)), at(0, Key::character('!', 0x02))},
       0},
      {"named keys",
       R"(\r\e\b\t\\)",
       {at(0, Key::character(kEnter, 0x1C)), at(0, Key::character(kEsc, 0x01)),
        at(0, Key::character(kBackspace, 0x0E)), at(0, Key::character(kTab, 0x0F)),
        at(0, Key::character('\\', 0x2B))},
       0},
      {"hex characters in either case",
       R"(\x41\x0d\xfF\x00)",
       {at(0, Key::character(0x41)), at(0, Key::character(0x0D)), at(0, Key::character(0xFF)),
        at(0, Key::character(0x00))},
       0},
      {"keys without a character",
       R"(\s3B\s48\sff)",
       {at(0, Key::extended(0x3B)), at(0, Key::extended(0x48)), at(0, Key::extended(0xFF))},
       0},
      {"ctrl-break", R"(x\k)", {at(0, Key::character('x', 0x2D)), at(0, Key::brk())}, 0},
      {"waits add up",
       R"(a\w100;b\w0;c\w50;\w25;)",
       {at(0, Key::character('a', 0x1E)), at(100, Key::character('b', 0x30)),
        at(100, Key::character('c', 0x2E))},
       175},
      {"a wait alone", R"(\w5000;)", {}, 5000},
      {"waits of one day in all",
       R"(\w86399999;x\w1;)",
       {at(86399999, Key::character('x', 0x2D))},
       86400000},
      {"leading zeros", R"(\w007;q)", {at(7, Key::character('q', 0x10))}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KeyScript script = parse_key_script(c.script);
    EXPECT_EQ(script.keys, c.keys);
    EXPECT_EQ(script.end_ms, c.end_ms);
  }
}

TEST(KeyScript, EveryPrintableCharacterTypesItselfWithAUsLayoutScanCode) {
  struct Case {
    char ch;
    std::uint8_t scan;
  };
  // A sample with exact scan codes, since the loop below can only ask for a nonzero one. Shifted
  // and unshifted characters of one key share a code, as = and + do with 0x0D.
  const Case cases[] = {{' ', 0x39}, {'0', 0x0B}, {'=', 0x0D}, {'+', 0x0D}, {'p', 0x19},
                        {'}', 0x1B}, {'l', 0x26}, {'"', 0x28}, {'~', 0x29}, {'|', 0x2B},
                        {'Z', 0x2C}, {'m', 0x32}, {'<', 0x33}, {'/', 0x35}, {'?', 0x35}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("key ") + c.ch);
    // at(0) throws if the script gave no key, which fails the test instead of reading past the end
    // of an empty vector.
    ASSERT_EQ(parse_key_script(std::string(1, c.ch)).keys.at(0).key, Key::character(c.ch, c.scan));
  }
  for (char ch = 0x20; ch < 0x7F; ++ch) {
    // A backslash alone is an unfinished escape, not a key; typing one takes two, as the named
    // keys case above has it.
    if (ch == '\\') continue;
    SCOPED_TRACE(std::string("key ") + ch);
    const KeyScript script = parse_key_script(std::string(1, ch));
    ASSERT_EQ(script.keys.size(), 1u);
    EXPECT_EQ(script.keys[0].key.ch, static_cast<std::uint8_t>(ch));
    EXPECT_NE(script.keys[0].key.scan, 0);
  }
}

TEST(KeyScript, RejectsMalformedInputNamingWhereItStarts) {
  struct Case {
    const char* name;
    std::string script;
    std::size_t position;
  };
  // The position is the byte offset where the faulty item begins, not where parsing stopped. In
  // x\w86400000;\w1; the x is at 0 and the first wait fills 1 to 11, so the second wait, which
  // passes the limit, is reported at 12. A wait that is too large by itself is reported at its own
  // backslash, and a multi-byte character at its first byte.
  const Case cases[] = {
      {"unknown escape", R"(ab\q)", 2},
      {"backslash at the end", R"(abc\)", 3},
      {"hex with one digit at the end", R"(a\x4)", 1},
      {"hex with a non-digit", R"(\x4G)", 0},
      {"hex with a leading non-digit", R"(zz\xG4)", 2},
      {"scan code without digits", R"(\s)", 0},
      {"wait without digits", R"(\w;)", 0},
      {"wait without its semicolon", R"(x\w12)", 1},
      {"wait with a letter", R"(\w1a;)", 0},
      {"wait that overflows", R"(\w99999999999999999999999;)", 0},
      {"a wait past one day", R"(\w86400001;)", 0},
      {"waits that add up past one day", R"(x\w86400000;\w1;)", 12},
      {"line feed", "ab\tc\nd", 2},
      {"delete", "a\x7F", 1},
      {"non-ASCII byte", "ok \xC3\xA9", 3},
      {"escape after a good wait", R"(\w10;\y)", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      parse_key_script(c.script);
      // Reached only when the parser accepted the script. The failure is recorded without leaving
      // the loop, so the remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const ScriptError& e) {
      // ScriptError carries both parts: the offset is compared exactly, while the wording is left
      // free as long as there is some.
      EXPECT_EQ(e.position, c.position);
      EXPECT_FALSE(e.message.empty());
    }
  }
}

}  // namespace
