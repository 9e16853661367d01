// The terminal input parser: bytes and escape sequences to BIOS keys, replies kept apart.

#include "platform/terminal/terminal_input_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/escape_codes.h"
#include "tests/support/keys.h"

namespace {

using terminal::TerminalInput;
using terminal::TerminalInputParser;

// What one run of bytes came to, as the parser's callback reported it. `colours` and `indices`
// grow together, one element for each palette reply, so both are as long as `palette_replies` and
// the same position in them means the same reply. Device attributes are only counted.
struct Decoded {
  std::vector<Key> keys;
  int palette_replies = 0;
  int device_attributes = 0;
  std::vector<std::string> colours;
  std::vector<int> indices;  // -1: none given
};

// Feeds `bytes`, then, when `quiet` is set, lets the line go quiet. `colour_queries`:
// queries outstanding (with a DA1 request) before the first byte.
Decoded decode(const std::string& bytes, bool quiet = true, unsigned colour_queries = 0,
               const terminal::Charset& charset = terminal::Charset::utf8()) {
  // The callback holds a reference to `d` and fills it while `feed` and `timeout` run, so `d` has
  // to be declared before the parser and outlive it.
  Decoded d;
  TerminalInputParser parser([&d](const TerminalInput& in) {
    if (in.kind == TerminalInput::Kind::Key) d.keys.push_back(in.key);
    if (in.kind == TerminalInput::Kind::PaletteReply) {
      ++d.palette_replies;
      d.colours.push_back(in.colour);
      // A reply may carry no entry number, as in `ESC ]4;rgb:1/2/3`. The -1 keeps that apart from
      // a reply that names entry 0.
      d.indices.push_back(in.index ? static_cast<int>(*in.index) : -1);
    }
    if (in.kind == TerminalInput::Kind::DeviceAttributes) ++d.device_attributes;
  });
  // The charset and the outstanding queries must be set before the first byte: the same reply
  // bytes count as a reply when one was asked for and are dropped as a plain string when none was.
  parser.use_charset(charset);
  if (colour_queries > 0) parser.expect_replies(colour_queries);
  // Where `char` is signed, a byte such as 0xC3 is negative; the cast hands it to the parser as
  // 195.
  for (char c : bytes) parser.feed(static_cast<std::uint8_t>(c));
  // Stands in for the silence after the last byte without any real waiting. Here a lone Esc
  // becomes a key and a cut sequence is dropped. With `quiet` false the parser is left with
  // whatever it still holds.
  if (quiet && parser.pending()) parser.timeout();
  return d;
}

// A key known by its scan code alone, such as 0x48 for Up.
Key ext(std::uint8_t scan) {
  return Key::extended(scan);
}
// A key with a character. The scan code stays 0 for characters that the table expects without one,
// such as 0x82, the code page 437 form of a UTF-8 e acute.
Key chr(std::uint8_t ch, std::uint8_t scan = 0) {
  return Key::character(ch, scan);
}
// With an empty `rest` this is a lone Esc, so `esc("") + esc("[A")` is Esc Esc [ A: a bare Esc
// followed by an arrow sequence.
std::string esc(const std::string& rest) {
  return kEscText + rest;
}

// Bytes and the keys they must give, in order. These cases run through `decode` with no query
// outstanding and with the quiet time at the end.
struct Case {
  const char* name;
  std::string bytes;
  std::vector<Key> keys;
};

// What a run of bytes must come to: the replies counted and the keys typed.
struct DecodeCase {
  // Shown by SCOPED_TRACE when a check fails, since the bytes themselves would print poorly.
  const char* name;
  std::string bytes;
  int palette, attributes;
  std::vector<Key> keys;
};

// Each case with `colour_queries` outstanding before its first byte.
void expect_decoded(const std::vector<DecodeCase>& cases, unsigned colour_queries) {
  // `decode` builds a new parser for each case, so nothing left unfinished by one case can change
  // the next.
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded d = decode(c.bytes, true, colour_queries);
    EXPECT_EQ(d.palette_replies, c.palette);
    EXPECT_EQ(d.device_attributes, c.attributes);
    EXPECT_EQ(d.keys, c.keys);
  }
}

// The number after the semicolon is xterm's modifier: 1 plus 1 for Shift, 2 for Alt and 4 for
// Ctrl. So `ESC [1;5D` is Ctrl-Left, and in `ESC [15;7~` the 7 is 1+2+4, Alt and Ctrl together on
// F5, which must give Alt-F5, 0x6C. Many of the dropped sequences are followed by a `q`: it must
// arrive as a key of its own, which shows that the parser stopped at the right final byte and
// swallowed nothing after it.
TEST(TerminalInputParser, SequencesGiveTheirBiosKeys) {
  const std::vector<Case> cases = {
      {"xterm arrows",
       esc("[A") + esc("[B") + esc("[D") + esc("[C"),
       {ext(0x48), ext(0x50), ext(0x4B), ext(0x4D)}},
      {"application-mode arrows", esc("OA") + esc("OD"), {ext(0x48), ext(0x4B)}},
      {"Home End, xterm", esc("[H") + esc("[F"), {ext(0x47), ext(0x4F)}},
      {"Home End, VT220", esc("[1~") + esc("[4~"), {ext(0x47), ext(0x4F)}},
      {"Home End, rxvt", esc("[7~") + esc("[8~"), {ext(0x47), ext(0x4F)}},
      {"Ins Del PgUp PgDn",
       esc("[2~") + esc("[3~") + esc("[5~") + esc("[6~"),
       {ext(0x52), ext(0x53), ext(0x49), ext(0x51)}},
      {"F1-F4 as SS3",
       esc("OP") + esc("OQ") + esc("OR") + esc("OS"),
       {ext(0x3B), ext(0x3C), ext(0x3D), ext(0x3E)}},
      {"F1-F5 as VT220", esc("[11~") + esc("[15~"), {ext(0x3B), ext(0x3F)}},
      {"F6-F10",
       esc("[17~") + esc("[18~") + esc("[19~") + esc("[20~") + esc("[21~"),
       {ext(0x40), ext(0x41), ext(0x42), ext(0x43), ext(0x44)}},
      {"F11 F12", esc("[23~") + esc("[24~"), {ext(0x85), ext(0x86)}},
      {"Linux console F1 F5", esc("[[A") + esc("[[E"), {ext(0x3B), ext(0x3F)}},
      {"Ctrl-Left Ctrl-Right", esc("[1;5D") + esc("[1;5C"), {ext(0x73), ext(0x74)}},
      {"Ctrl-Home Ctrl-End", esc("[1;5H") + esc("[1;5F"), {ext(0x77), ext(0x75)}},
      {"Ctrl-PgUp Ctrl-PgDn", esc("[5;5~") + esc("[6;5~"), {ext(0x84), ext(0x76)}},
      {"rxvt Ctrl-PgUp", esc("[5^"), {ext(0x84)}},
      {"rxvt Shift-Ins and Shift-F1 end in $, and take no key with them",
       esc("[2$") + "n" + esc("[11$"),
       {ext(0x52), chr('n', 0x31), ext(0x54)}},
      {"Shift Ctrl Alt F1",
       esc("[1;2P") + esc("[1;5P") + esc("[1;3P"),
       {ext(0x54), ext(0x5E), ext(0x68)}},
      {"Shift Ctrl Alt F10",
       esc("[21;2~") + esc("[21;5~") + esc("[21;3~"),
       {ext(0x5D), ext(0x67), ext(0x71)}},
      {"Shift Ctrl Alt F12",
       esc("[24;2~") + esc("[24;5~") + esc("[24;3~"),
       {ext(0x88), ext(0x8A), ext(0x8C)}},
      {"Alt wins over Ctrl", esc("[15;7~"), {ext(0x6C)}},
      {"Shift-Up has no code of its own", esc("[1;2A"), {ext(0x48)}},
      // Esc X begins a string if more follows at once: Alt-X comes last, alone.
      {"Alt letters and digits",
       esc("x") + esc("1") + esc("0") + esc("X"),
       {ext(0x2D), ext(0x78), ext(0x81), ext(0x2D)}},
      {"Enter Backspace Tab",
       "\r\x7f\b\t",
       {chr(13, 0x1C), chr(8, 0x0E), chr(8, 0x0E), chr(9, 0x0F)}},
      {"letters digits keep their scan codes",
       "aZ7 ",
       {chr('a', 0x1E), chr('Z', 0x2C), chr('7', 0x08), chr(' ', 0x39)}},
      {"Ctrl-C is character 3", "\x03", {chr(3, 0x2E)}},
      {"Ctrl-backslash is Ctrl-Break", "\x1c", {Key::brk()}},
      {"UTF-8 to code page 437", "\xc3\xa9\xe2\x96\x91\xc3\x9f", {chr(0x82), chr(0xB0), chr(0xE1)}},
      {"no CP437 form: dropped",
       "\xe2\x82\xac"
       "a",
       {chr('a', 0x1E)}},
      {"overlong UTF-8: dropped",
       "\xc0\xa1"
       "b",
       {chr('b', 0x30)}},
      {"unknown CSI dropped whole", esc("[99;9z") + "q", {chr('q', 0x10)}},
      {"private CSI dropped whole", esc("[>1;2m") + "q", {chr('q', 0x10)}},
      {"mouse report dropped whole", esc("[<0;10;5M") + "q", {chr('q', 0x10)}},
      {"unknown tilde dropped", esc("[99~") + "q", {chr('q', 0x10)}},
      {"Alt-punctuation dropped", esc(".") + "q", {chr('q', 0x10)}},
      {"Esc then a sequence", kEscText + esc("[A"), {chr(27, 0x01), ext(0x48)}},
      {"lone Esc after the quiet time", esc(""), {chr(27, 0x01)}},
      {"Alt-Shift-O alone", esc("O"), {ext(0x18)}},
      {"a cut sequence is dropped", esc("[1;"), {}},
      {"a cut sequence before the next",
       esc("[1;") + esc("[A") + esc("O") + esc("[B"),
       {ext(0x48), ext(0x50)}},
      {"a cut UTF-8 character before a sequence", "\xc3" + esc("[C"), {ext(0x4D)}},
  };
  // The cases that end in an unfinished sequence, such as `ESC O` or `ESC [1;`, get their result
  // only from the timeout at the end of `decode`: the first becomes Alt-O, the second nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode(c.bytes).keys, c.keys);
  }
}

// The same bytes are read under two narrow charsets. In ISO-8859-1 the byte 0xE9 is e acute, which
// code page 437 has as 0x82, while 0xA4 is the currency sign, which it lacks.
TEST(TerminalInputParser, ANarrowSetsBytesAreItsCharacters) {
  const terminal::Charset latin1("ISO-8859-1");
  // The name glibc gives for the character set of the plain C locale, which is ASCII.
  const terminal::Charset ascii("ANSI_X3.4-1968");
  // e acute, then Alt and e acute (no key), then a sign code page 437 lacks.
  const std::string typed = "\xE9" + esc("\xE9") + "\xA4" + "a";
  const Decoded in_latin1 = decode(typed, true, 0, latin1);
  EXPECT_EQ(in_latin1.keys, (std::vector<Key>{chr(0x82), chr('a', 0x1E)}));
  // ASCII has no characters above 0x7F, so 0xE9 and 0xA4 both vanish and only the `a` is left.
  EXPECT_EQ(decode(typed, true, 0, ascii).keys, (std::vector<Key>{chr('a', 0x1E)}));
  // The same bytes as UTF-8 are cut short: none is a key.
  EXPECT_EQ(decode("\xE9", true, 0).keys, std::vector<Key>{});
}

// An Esc byte may be the Esc key or the head of a sequence, and only what follows can tell. The
// parser therefore holds it back, reports `pending`, and leaves it to the caller to call `timeout`
// once `timeout_ms` has passed in silence.
TEST(TerminalInputParser, EscWaitsForTheQuietTimeBeforeItIsAKey) {
  int keys = 0;
  // Counts input of every kind, not only keys, so the final count of 1 also shows that the Esc
  // caused no other report.
  TerminalInputParser parser([&keys](const TerminalInput&) { ++keys; });
  parser.feed(kEsc);
  EXPECT_TRUE(parser.pending());
  // The shortest wait: no reply is due and no gap has been measured yet.
  EXPECT_EQ(parser.timeout_ms(), 25);
  EXPECT_EQ(keys, 0);
  parser.timeout();
  EXPECT_EQ(keys, 1);
  EXPECT_FALSE(parser.pending());
}

// After a whole reply, an Esc is ambiguous: it may be the first half of ST, the lone terminator of
// rxvt-unicode, or the start of the next sequence. `ESC ]4;16;rgb:0000/0000/8787 ESC ]` looks like
// the head of another string until the quiet time shows that the `]` was typed. Only a colour with
// three parts counts: `rgb:1/2/3` does, `rgb:12/34` is dropped without a count.
TEST(TerminalInputParser, RepliesToOurQueriesAreNotKeys) {
  const std::vector<DecodeCase> cases = {
      {"OSC 4 with ST, then DA1",
       esc("]4;16;rgb:0000/0000/8787") + esc("\\") + esc("[?62;22c"),
       1,
       1,
       {}},
      {"OSC 4 with BEL", esc("]4;16;rgb:00/00/87\a") + "k", 1, 0, {chr('k', 0x25)}},
      {"rxvt-unicode: a lone Esc ends it, the next reply follows",
       esc("]4;16;rgb:0000/0000/8787") + esc("") + esc("]4;17;rgb:0000/0000/afaf") + esc("") +
           esc("[?1;2c"),
       2,
       1,
       {}},
      {"rxvt-unicode: a typed ] after the lone Esc",
       esc("]4;16;rgb:0000/0000/8787") + esc("") + "]",
       1,
       0,
       {chr(']', 0x1B)}},
      {"rxvt-unicode: a typed [ after the lone Esc",
       esc("]4;16;rgb:0000/0000/8787") + esc("") + "[",
       1,
       0,
       {chr('[', 0x1A)}},
      {"rxvt-unicode: a key after the lone Esc",
       esc("]4;16;rgb:0000/0000/8787") + esc("") + "\r",
       1,
       0,
       {chr(13, 0x1C)}},
      {"rxvt-unicode: the lone Esc last", esc("]4;16;rgb:0000/0000/8787") + esc(""), 1, 0, {}},
      {"tmux: no index", esc("]4;rgb:1010/2020/3030") + esc("\\"), 1, 0, {}},
      {"DA1 alone", esc("[?1;2c"), 0, 1, {}},
      {"keys around a reply keep their order",
       "a" + esc("]4;16;rgb:1/2/3\a") + "b",
       1,
       0,
       {chr('a', 0x1E), chr('b', 0x30)}},
      {"another OSC is no reply of ours: dropped whole",
       esc("]12;x\a") + "k",
       0,
       0,
       {chr('k', 0x25)}},
      {"OSC 11 with ST", esc("]11;rgb:ffff/ffff/ffff") + esc("\\"), 1, 0, {}},
      {"OSC 10 with BEL", esc("]10;rgb:00/00/00\a"), 1, 0, {}},
      {"a default colour's reply names no entry: read to its end, dropped",
       esc("]10;7\a") + "k",
       0,
       0,
       {chr('k', 0x25)}},
      {"Esc ] and more at once is a string, never typed", esc("]4x"), 0, 0, {}},
      {"a password in a string opens nothing", esc("]abc\r1\r5\r8\r"), 0, 0, {}},
      {"a reply's head, then a CR in its body: dropped whole",
       esc("]4;1;rgb:1\r2/3\a") + "k",
       0,
       0,
       {chr('k', 0x25)}},
      {"a colour reply of a megabyte",
       esc("]4;1;rgb:") + std::string(1 << 20, 'a') + "\a" + "k",
       0,
       0,
       {chr('k', 0x25)}},
      {"a DCS holding a CR", esc("P1$r0\rm") + esc("\\") + "k", 0, 0, {chr('k', 0x25)}},
      {"a CSI holding a CR", esc("[?6\r2c") + "k", 0, 1, {chr('k', 0x25)}},
      {"an unknown string goes on past 256 bytes", esc("]x") + std::string(300, 'y'), 0, 0, {}},
      {"a reply cut short by its end is dropped",
       esc("]4;16;rgb:12/34\a") + "k",
       0,
       0,
       {chr('k', 0x25)}},
      {"a reply that never ends is dropped", esc("]4;16;rgb:12/34"), 0, 0, {}},
      {"a reply inside a key sequence",
       esc("[1;") + esc("]4;1;rgb:1/2/3\a") + esc("[A"),
       1,
       0,
       {ext(0x48)}},
  };
  // Two queries, because the case with entries 16 and 17 brings two replies and both must be
  // counted.
  expect_decoded(cases, 2);
}

// Strings a terminal may send unasked, long, cut short or holding an Esc: none of their
// bytes is ever typed, and the sequences after them keep their meaning.
TEST(TerminalInputParser, NoByteOfAStringIsEverAKey) {
  // Letters, digits and carriage returns that would each show up as a key if the parser let go of
  // a string too early.
  const std::string typed_password = "abc\r5\r4242\r8\r";
  // The 256 filler bytes put the telling part beyond that length, so a parser that gave up on a
  // long string there would type it and fail the case.
  const std::string long_body = std::string(256, 'x') + typed_password;
  // A complete reply, used to show that the parser still recognises one straight after a string
  // that was cut short.
  const std::string reply = esc("]4;2;rgb:1/2/3\a");
  // What follows an Esc inside a string decides its fate. A backslash makes ST and ends it; an `a`
  // is dropped with the Esc and the string goes on; a `[` or `]` abandons it and starts a new
  // sequence. So `ESC ]4;1;rgb:12` before another reply counts 1, as its colour is incomplete,
  // while `ESC ]4;1;rgb:1/2/3` before the same reply counts 2.
  const std::vector<DecodeCase> cases = {
      {"an OSC past 256 bytes, never ended", esc("]") + long_body, 0, 0, {}},
      {"an OSC past 256 bytes, then a key",
       esc("]") + long_body + "\a" + "k",
       0,
       0,
       {chr('k', 0x25)}},
      {"a DCS past 256 bytes, then a key",
       esc("P") + long_body + esc("\\") + "k",
       0,
       0,
       {chr('k', 0x25)}},
      {"a DCS of a megabyte",
       esc("P") + std::string(1 << 20, 'q') + esc("\\") + "k",
       0,
       0,
       {chr('k', 0x25)}},
      {"BEL ends no DCS",
       esc("P") + "ab\a" + typed_password + esc("\\") + "k",
       0,
       0,
       {chr('k', 0x25)}},
      {"SOS", esc("X") + typed_password + esc("\\") + "k", 0, 0, {chr('k', 0x25)}},
      {"PM", esc("^") + typed_password + esc("\\") + "k", 0, 0, {chr('k', 0x25)}},
      {"an APC that is no kitty reply", esc("_") + typed_password + esc("\\"), 0, 0, {}},
      {"an Esc inside is dropped with the byte after it",
       esc("]x") + esc("a") + typed_password + "\a" + "k",
       0,
       0,
       {chr('k', 0x25)}},
      {"Esc Esc inside, then ST", esc("]x") + esc("") + esc("\\") + "k", 0, 0, {chr('k', 0x25)}},
      {"a reply's head, then an Esc inside",
       esc("]4;1;rgb:1/2") + esc("x") + typed_password + "\a",
       0,
       0,
       {}},
      {"cut short before a key sequence", esc("]abc") + esc("[A"), 0, 0, {ext(0x48)}},
      {"cut short with its Esc before a key sequence",
       esc("]abc") + esc("") + esc("[A"),
       0,
       0,
       {ext(0x48)}},
      {"cut short before the next reply", esc("]abc") + reply, 1, 0, {}},
      {"every reply Esc ] abc CR CR CR, then DA1",
       esc("]abc\r\r\r") + esc("]abc\r\r\r") + esc("]abc\r\r\r") + esc("[?62c"),
       0,
       1,
       {}},
      {"a reply cut short before the next", esc("]4;1;rgb:12") + reply, 1, 0, {}},
      {"a whole reply without its end before the next", esc("]4;1;rgb:1/2/3") + reply, 2, 0, {}},
      {"a reply cut short before a DCS", esc("]4;1;rgb:12") + esc("P") + typed_password, 0, 0, {}},
      {"Alt-X with more at once is a string", esc("X") + "ab", 0, 0, {}},
      {"Esc P and ST: an empty DCS, no Alt-P", esc("P") + esc("\\"), 0, 0, {}},
  };
  // Four queries are more than the replies in any case here, at most two, so a count is not held
  // down by the number asked for.
  expect_decoded(cases, 4);
}

// A string that is no reply waits a second of silence for its end, however long it is and
// whatever Esc it holds; a whole reply's lone Esc ends it soon, as rxvt-unicode sends it.
TEST(TerminalInputParser, AStringWaitsASecondOfSilence) {
  struct WaitCase {
    const char* name;
    std::string bytes;
    // What `timeout_ms` must report after the last byte. The test reads the number and does not
    // sleep.
    int wait_ms;
  };
  const std::vector<WaitCase> cases = {
      {"past 256 bytes", esc("]") + std::string(300, 'x'), 1000},
      {"an Esc inside", esc("Pab") + esc(""), 1000},
      {"a reply cut short at an Esc", esc("]4;1;rgb:1/2") + esc(""), 1000},
      {"a whole reply's lone Esc", esc("]4;1;rgb:1/2/3") + esc(""), 25},
  };
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Key> keys;
    TerminalInputParser parser([&keys](const TerminalInput& in) {
      if (in.kind == TerminalInput::Kind::Key) keys.push_back(in.key);
    });
    // The cases with colour replies need a query outstanding to be taken as replies.
    parser.expect_replies(1);
    for (char b : c.bytes) parser.feed(static_cast<std::uint8_t>(b));
    // Even a whole reply followed by a lone Esc still counts as inside the string: the next byte
    // might be the backslash of ST.
    EXPECT_TRUE(parser.in_string());
    EXPECT_EQ(parser.timeout_ms(), c.wait_ms);
    // Giving up on the string must return the parser to its ground state. The `k` fed next has to
    // be the only key, which also shows that neither the string's bytes nor its Esc was typed.
    parser.timeout();
    parser.feed(static_cast<std::uint8_t>('k'));
    EXPECT_EQ(keys, std::vector<Key>{chr('k', 0x25)});
  }
}

// Four replies for four queries, in the forms a terminal may use: with an entry number, without
// one, and for the default foreground and background, whose OSC 10 and 11 are reported under entry
// constants of their own.
TEST(TerminalInputParser, RepliesCarryTheirEntryAndColour) {
  const Decoded d = decode(esc("]4;255;rgb:8787/8787/0000\a") + esc("]4;rgb:1/2/3") + esc("\\") +
                               esc("]10;rgb:0/0/0\a") + esc("]11;rgb:e5e5/e5e5/e5e5\a"),
                           true, 4);
  EXPECT_EQ(d.indices, (std::vector<int>{255, -1, terminal::kDefaultForegroundEntry,
                                         terminal::kDefaultBackgroundEntry}));
  // The colour text is passed on as it was sent: `rgb:1/2/3` is not widened to four digits a part.
  EXPECT_EQ(d.colours, (std::vector<std::string>{"rgb:8787/8787/0000", "rgb:1/2/3", "rgb:0/0/0",
                                                 "rgb:e5e5/e5e5/e5e5"}));
}

// `decode` runs here with no queries, so the parser cannot lean on expecting a reply: the strings
// must be dropped for their shape alone. An introducer becomes an Alt key only when silence
// follows it.
TEST(TerminalInputParser, WithNothingAskedReplyLookalikesAreNoKeysEither) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<Key> keys;
  };
  const std::vector<Case> cases = {
      // Nothing asked: a reply's lookalike is a string all the same, and dropped.
      {"an OSC 4 reply's bytes", esc("]4;1;rgb:1/2/3\a") + "k", {chr('k', 0x25)}},
      {"a DA1 reply is dropped whole", esc("[?62;22c") + "k", {chr('k', 0x25)}},
      // Alone, the introducers are the Alt key: Alt-P has a BIOS key, Alt-] none.
      {"Alt-P alone is a key", esc("P"), {ext(0x19)}},
      {"Alt-] alone is nothing", esc("]"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d = decode(c.bytes);
    // Scan codes of the typed characters as the parser gives them.
    ASSERT_EQ(d.keys.size(), c.keys.size());
    for (std::size_t i = 0; i < c.keys.size(); ++i) EXPECT_EQ(d.keys[i].ch, c.keys[i].ch) << i;
    // A well-formed colour reply that nobody asked for is not reported as one.
    EXPECT_EQ(d.palette_replies, 0);
  }
}

// Terminals answer in order, so when the reply to the device attributes request sent after the
// colour queries arrives, no colour is still to come. Without this rule a terminal that ignores
// colour queries would keep the parser expecting replies.
TEST(TerminalInputParser, TheDeviceAttributesEndEveryColourQuery) {
  int replies = 0;
  std::vector<Key> keys;
  TerminalInputParser parser([&](const TerminalInput& in) {
    if (in.kind == TerminalInput::Kind::Key) keys.push_back(in.key);
    if (in.kind == TerminalInput::Kind::PaletteReply) ++replies;
  });
  parser.expect_replies(5);
  EXPECT_TRUE(parser.replies_outstanding());
  // The attributes reply comes first and cancels all five queries; the colour reply after it is
  // then a string like any other. Its BEL ends it, so no timeout is needed.
  for (char c : esc("[?62c") + esc("]4;1;rgb:1/2/3\a")) parser.feed(static_cast<std::uint8_t>(c));
  EXPECT_FALSE(parser.replies_outstanding());
  EXPECT_EQ(replies, 0);
  EXPECT_TRUE(keys.empty());  // a late reply is dropped, never typed
}

// The wait after a lone Esc: long while a reply is due, else twice the slowest gap seen in
// a reply, so a slow line splits no reply.
TEST(TerminalInputParser, TheLoneEscWaitFollowsTheLine) {
  TerminalInputParser parser([](const TerminalInput&) {});
  // This Esc stays pending for the whole test, as `timeout` is not called; only the wait that the
  // parser asks for changes.
  parser.feed(0x1B);
  EXPECT_EQ(parser.timeout_ms(), 25);
  // A gap of 40 ms doubles to 80, above the 25 ms the wait started from.
  parser.reply_gap(40);
  EXPECT_EQ(parser.timeout_ms(), 80);
  // Twice 1000 would be 2000 ms, but the wait stops at 300, so a very slow line cannot hold up the
  // Esc key for seconds.
  parser.reply_gap(1000);
  EXPECT_EQ(parser.timeout_ms(), 300);
  parser.expect_replies(1);
  EXPECT_EQ(parser.timeout_ms(), 300);
}

// Input may arrive in pieces at any byte. The parser keeps `ESC [1` between the two loops, and
// `;5D` completes it to Ctrl-Left, 0x73. The test feeds the parser itself instead of using
// `decode`, to look at `pending` halfway.
TEST(TerminalInputParser, ASequenceSplitAcrossReadsIsOneKey) {
  std::vector<Key> keys;
  // Reports of any kind would land in `keys`, so a single element also shows that the first half
  // caused none.
  TerminalInputParser parser([&keys](const TerminalInput& in) { keys.push_back(in.key); });
  for (char c : esc("[1")) parser.feed(static_cast<std::uint8_t>(c));
  EXPECT_TRUE(parser.pending());
  for (char c : std::string(";5D")) parser.feed(static_cast<std::uint8_t>(c));
  EXPECT_EQ(keys, std::vector<Key>{ext(0x73)});
}

TEST(TerminalInputParser, ThePixelProbesRepliesAreNoKeys) {
  // As konsole answers the kitty query, the sizes and the colour registers, then DA1.
  const std::string replies = esc("_Gi=1364328448;OK") + esc("\\") + esc("[4;480;800t") +
                              esc("[6;20;10t") + esc("[?1;0;256S") + esc("[?62;4c") + "a";
  // The final byte tells the replies apart: `ESC [?1;0;256S` begins like the device attributes
  // reply but ends in `S`, so only `ESC [?62;4c` may be counted. The typed `a` directly behind it
  // must survive.
  const Decoded d = decode(replies, true, 1);
  EXPECT_EQ(d.keys, std::vector<Key>{chr('a', 0x1E)});
  EXPECT_EQ(d.device_attributes, 1);
  EXPECT_EQ(d.palette_replies, 0);
  // With nothing asked, the same bytes are strings and sequences of no key: dropped.
  EXPECT_EQ(decode(replies).keys, std::vector<Key>{chr('a', 0x1E)});
}

}  // namespace
