// Pixel support and cell size from the replies of terminals: real ones recorded
// (tests/data/terminal-replies: recorded under Xvfb by writing the palette probe's OSC 4,
// the start-up queries and DA1 from a raw tty and keeping every byte up to the DA1 reply;
// .winsize holds TIOCGWINSZ as columns, rows, x and y pixels), and scripted ones that
// answer the later rounds in every way terminals do.

#include "platform/terminal/pixel_probe.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace terminal;

// The first number of a DA1 reply is the terminal's class; the 4 among the attributes after it
// announces sixel.
constexpr std::string_view kDa1WithSixel = "\x1b[?62;4c";
// 800 / 80 by 500 / 25 gives a 10x20 cell, so a probe in this window knows the cell size without a
// window report.
const WindowSize kWindow{80, 25, 800, 500};

// EXPECT rather than ASSERT, which cannot be used in a function that returns a value: a missing
// file fails the test and yields an empty string. Binary mode keeps the recorded bytes as they
// are.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(QUIVEOPT_SOURCE_DIR) + "/tests/data/terminal-replies/" + name,
                   std::ios::binary);
  EXPECT_TRUE(in) << name;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

WindowSize winsize_of(const std::string& terminal) {
  std::istringstream in(fixture(terminal + ".winsize"));
  WindowSize w;
  in >> w.cols >> w.rows >> w.xpixel >> w.ypixel;
  return w;
}

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

// The id has to be the probe's own, since a reply with another id is not counted.
std::string kitty_ok() {
  return "\x1b_Gi=" + std::to_string(kKittyQueryId) + ";OK\x1b\\";
}

// A terminal's answers to each round: a reply to every query it knows, then DA1.
struct ScriptedTerminal {
  std::string da1{kDa1WithSixel};
  bool kitty = false;
  std::string read_reply;  // to the register read; empty: none
  std::string set_reply;   // to the request for 256
  std::string sgr_reply;   // to DECRQSS for SGR
  // DA1 goes last because it ends the round: a reply placed after it would be too late. It is
  // added without looking for its request, as the probe leaves sending that to its caller.
  std::string answer(std::string_view queries) const {
    std::string out;
    if (kitty && contains(queries, "a=q")) out += kitty_ok();
    if (contains(queries, kReadColourRegisters)) out += read_reply;
    if (contains(queries, kAskFor256ColourRegisters)) out += set_reply;
    if (contains(queries, kAskSgrSetting)) out += sgr_reply;
    return out + da1;
  }
};

ScriptedTerminal answering_da1(std::string da1) {
  ScriptedTerminal t;
  t.da1 = std::move(da1);
  return t;
}

PixelAsking asking_in(const WindowSize& window) {
  PixelAsking asking;
  asking.window = window;
  return asking;
}

struct Conversation {
  std::vector<std::string> rounds;  // the queries of each round
  PixelReplies replies;
  bool asked_for_registers = false;
};

// Every round of the probe answered by `terminal`, fed `piece` bytes at a time.
Conversation converse(const ScriptedTerminal& terminal,
                      const PixelAsking& asking = asking_in(kWindow),
                      std::size_t piece = std::string::npos) {
  // The loop runs until next_round() has nothing more to ask. The probe picks its next queries
  // from the replies to the earlier ones, so a round must be fed in full before the next is
  // requested.
  PixelProbe probe(asking);
  Conversation c;
  while (const std::optional<std::string> queries = probe.next_round()) {
    c.rounds.push_back(*queries);
    // Kept once true, because a later round may not set the registers and the question is whether
    // any round did.
    c.asked_for_registers = c.asked_for_registers || probe.sets_registers();
    const std::string bytes = terminal.answer(*queries);
    // With the default piece of npos the first pass feeds everything, and adding npos to 0 takes
    // the index past the end, so the loop stops.
    for (std::size_t at = 0; at < bytes.size(); at += piece) probe.feed(bytes.substr(at, piece));
    EXPECT_TRUE(probe.answered());
  }
  c.replies = probe.replies();
  return c;
}

TEST(PixelProbe, RecordedFirstRepliesOfRealTerminals) {
  struct Case {
    const char* terminal;
    bool sixel, kitty;
    std::optional<PixelSize> text_area;
    CellSize cell;         // as cell_size() works it out
    // True where sixel is there and kitty is not: kitty is preferred, and its images do not depend
    // on the colour registers.
    bool reads_registers;  // a second round follows
  };
  const std::vector<Case> cases = {
      // Window reports are off by default; TIOCGWINSZ counts the 2-pixel border.
      {"xterm-379-vt340", true, false, std::nullopt, {6, 13}, true},
      {"xterm-379", false, false, std::nullopt, {6, 13}, false},
      {"mlterm-3.9.0", true, false, PixelSize{800, 475}, {10, 19}, true},
      {"konsole-22.12.3", true, true, PixelSize{776, 442}, {8, 17}, false},
      // Says OK even to image data that does not inflate.
      {"konsole-22.12.3-bad-data", true, true, PixelSize{776, 442}, {8, 17}, false},
      // DA1 "?62;c", an empty attribute.
      {"kitty-0.26.5", false, true, PixelSize{720, 450}, {9, 18}, false},
      // EINVAL for data that does not inflate: no pixels.
      {"kitty-0.26.5-bad-data", false, false, PixelSize{720, 450}, {9, 18}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.terminal);
    const std::string replies = fixture(std::string(c.terminal) + ".replies");
    // Whole, byte by byte and in sevens, so that replies are cut at many different places and the
    // probe has to carry an unfinished one over to the next feed().
    for (std::size_t piece : {replies.size(), std::size_t{1}, std::size_t{7}}) {
      SCOPED_TRACE(piece);
      PixelProbe probe(asking_in(winsize_of(c.terminal)));
      // Opens the round; replies count just while one is open. The queries themselves are not
      // needed, since the answers are recorded.
      ASSERT_TRUE(probe.next_round());
      for (std::size_t at = 0; at < replies.size(); at += piece) {
        probe.feed(std::string_view(replies).substr(at, piece));
      }
      ASSERT_TRUE(probe.answered());
      const PixelReplies& r = probe.replies();
      EXPECT_EQ(r.sixel, c.sixel);
      EXPECT_EQ(r.kitty, c.kitty);
      EXPECT_EQ(r.text_area, c.text_area);
      EXPECT_EQ(cell_size(r, winsize_of(c.terminal)), c.cell);
      const std::optional<std::string> next = probe.next_round();
      EXPECT_EQ(next.has_value(), c.reads_registers);
      if (next) {
        EXPECT_EQ(*next, kReadColourRegisters);
      }
    }
  }
}

TEST(PixelProbe, TheSettingForcesAProtocolOrNone) {
  ScriptedTerminal konsole;
  konsole.kitty = true;
  // This terminal offers both protocols, as its default DA1 names sixel; the next one offers
  // neither.
  const PixelReplies both = converse(konsole).replies;
  const PixelReplies none = converse(answering_da1("\x1b[?62;c")).replies;
  struct Case {
    const char* setting;
    const PixelReplies& replies;
    PixelProtocol want;
  };
  // A forced protocol wins even over replies that deny it, and the palette and truecolor settings
  // turn pixels off even where both are offered. Under auto, kitty goes before sixel.
  const std::vector<Case> cases = {
      {"sixel", both, PixelProtocol::Sixel},    {"kitty", none, PixelProtocol::Kitty},
      {"sixel", none, PixelProtocol::Sixel},    {"palette", both, PixelProtocol::None},
      {"truecolor", both, PixelProtocol::None}, {"auto", both, PixelProtocol::Kitty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    EXPECT_EQ(choose_pixel_protocol(c.setting, c.replies), c.want);
  }
}

TEST(PixelProbe, RegistersAreReadAndAskedForOnlyWhereTooFew) {
  struct Case {
    const char* name;
    std::string read_reply, set_reply;
    // Round one ends with DA1 naming sixel, round two reads the register count, and round three,
    // if there is one, asks for 256.
    std::size_t rounds;
    PixelProtocol want;
  };
  // With 16 registers the count is below 256, so a third round asks for more and its reply
  // decides: 256 gives sixel, while 255, a refusal or silence gives none. A refused read rules
  // sixel out at once, but an unanswered one does not. A value for item 2 says nothing about the
  // registers, so it is treated like no answer.
  const std::vector<Case> cases = {
      {"1024", "\x1b[?1;0;1024S", "", 2, PixelProtocol::Sixel},
      {"256", "\x1b[?1;0;256S", "", 2, PixelProtocol::Sixel},
      {"16, then 256 once asked", "\x1b[?1;0;16S", "\x1b[?1;0;256S", 3, PixelProtocol::Sixel},
      {"255, still 255 once asked", "\x1b[?1;0;255S", "\x1b[?1;0;255S", 3, PixelProtocol::None},
      {"16, the request unanswered", "\x1b[?1;0;16S", "", 3, PixelProtocol::None},
      {"16, the request refused", "\x1b[?1;0;16S", "\x1b[?1;3;0S", 3, PixelProtocol::None},
      {"the read refused", "\x1b[?1;3;0S", "", 2, PixelProtocol::None},
      {"the read unanswered: taken at DA1's word", "", "", 2, PixelProtocol::Sixel},
      {"another item's value", "\x1b[?2;0;16S", "", 2, PixelProtocol::Sixel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedTerminal terminal;
    terminal.read_reply = c.read_reply;
    terminal.set_reply = c.set_reply;
    for (std::size_t piece : {std::string::npos, std::size_t{1}}) {
      const Conversation talk = converse(terminal, asking_in(kWindow), piece);
      EXPECT_EQ(talk.rounds.size(), c.rounds);
      EXPECT_EQ(talk.asked_for_registers, c.rounds == 3);  // only then set back at the exit
      EXPECT_EQ(choose_pixel_protocol("auto", talk.replies), c.want);
    }
  }
}

TEST(PixelProbe, NoRegisterQueryWithoutSixelOrACellSize) {
  // No 4 in this DA1, so no sixel and no reason to ask about registers.
  EXPECT_EQ(converse(answering_da1("\x1b[?62;1;6c")).rounds.size(), 1u);
  const WindowSize no_pixels{80, 25, 0, 0};  // and no window reports either
  // Sixel is announced here, but zero pixel fields and no window report leave the cell size
  // unknown, and without it no image can be placed.
  EXPECT_EQ(converse(ScriptedTerminal{}, asking_in(no_pixels)).rounds.size(), 1u);
  ScriptedTerminal kitty;
  kitty.kitty = true;
  EXPECT_EQ(converse(kitty).rounds.size(), 1u);  // kitty wins: the registers do not matter

  PixelAsking forced = asking_in(kWindow);
  // Forcing sixel makes the probe go on to the registers although DA1 does not name it: 16 are
  // read, then 256 asked for, which makes three rounds.
  forced.sixel_forced = true;
  ScriptedTerminal no_sixel = answering_da1("\x1b[?62;c");
  no_sixel.read_reply = "\x1b[?1;0;16S";
  no_sixel.set_reply = "\x1b[?1;0;256S";
  const Conversation talk = converse(no_sixel, forced);
  EXPECT_EQ(talk.rounds.size(), 3u);
}

TEST(PixelProbe, NoStringQueryThroughAMultiplexer) {
  // Counts the rounds that hold an APC or DCS introducer, the two kinds of string the probe's
  // queries use. CSI queries do not count.
  const auto strings_sent = [](const Conversation& talk) {
    std::size_t n = 0;
    for (const std::string& round : talk.rounds) {
      n += contains(round, "\x1b_") || contains(round, "\x1bP") ? 1 : 0;
    }
    return n;
  };
  PixelAsking inside = asking_in(kWindow);
  // Holds for the entire conversation, whether or not DA1 names sixel.
  inside.strings = false;  // TMUX or STY set
  EXPECT_EQ(strings_sent(converse(ScriptedTerminal{}, inside)), 0u);
  EXPECT_EQ(strings_sent(converse(answering_da1("\x1b[?62;c"), inside)), 0u);

  PixelAsking named = asking_in(kWindow);  // only TERM names one
  // String queries wait until DA1 has named sixel. The first terminal does not name it, so its
  // conversation ends after one round without a string.
  named.strings_need_sixel = true;
  const Conversation multiplexer = converse(answering_da1("\x1b[?1;2c"), named);
  EXPECT_EQ(strings_sent(multiplexer), 0u);
  EXPECT_EQ(multiplexer.rounds.size(), 1u);
  // Its DA1 names sixel, so the kitty query missing from round one follows in round two. The OK to
  // it settles the protocol, and no register round comes after.
  ScriptedTerminal kitty_with_sixel;
  kitty_with_sixel.kitty = true;
  const Conversation outside = converse(kitty_with_sixel, named);
  EXPECT_FALSE(contains(outside.rounds[0], "\x1b_"));
  ASSERT_EQ(outside.rounds.size(), 2u);
  EXPECT_TRUE(contains(outside.rounds[1], "\x1b_G"));
  EXPECT_EQ(choose_pixel_protocol("auto", outside.replies), PixelProtocol::Kitty);
}

TEST(PixelProbe, TrueColourOnlyWhereSgrCarriesTheColourBack) {
  struct Case {
    const char* name;
    std::string sgr_reply;
    bool true_colour;
  };
  // A terminal that keeps the exact colour reports 18, 52, 87 back, with colons or semicolons and
  // at whatever place among the attributes. An index in its stead means the colour was mapped to a
  // palette. The reply with 871 shows that the last number must be compared whole, not as a
  // prefix.
  const std::vector<Case> cases = {
      {"xterm's colons", "\x1bP1$r0;38:2::18:52:87m\x1b\\", true},
      {"semicolons", "\x1bP1$r0;38;2;18;52;87m\x1b\\", true},
      {"colons without the colour space", "\x1bP1$r38:2:18:52:87;1m\x1b\\", true},
      {"the nearest index", "\x1bP1$r0;38;5;24m\x1b\\", false},
      {"zutty: empty", "\x1bP1$rm\x1b\\", false},
      {"not a valid request", "\x1bP0$r\x1b\\", false},
      {"another colour", "\x1bP1$r0;38;2;18;52;871m\x1b\\", false},
      {"qterminal: no answer", "", false},
  };
  PixelAsking asking = asking_in(kWindow);
  asking.true_colour = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedTerminal terminal = answering_da1("\x1b[?62;c");
    terminal.sgr_reply = c.sgr_reply;
    for (std::size_t piece : {std::string::npos, std::size_t{1}}) {
      const Conversation talk = converse(terminal, asking, piece);
      // DA1 names no sixel here, so there is no register round and the second round is the one
      // with the colour question.
      ASSERT_EQ(talk.rounds.size(), 2u);  // after DA1 has been answered
      EXPECT_TRUE(contains(talk.rounds[1], kAskSgrSetting));
      EXPECT_TRUE(talk.rounds[1].ends_with(kSgrReset));  // nothing drawn in the colour
      EXPECT_EQ(talk.replies.true_colour, c.true_colour);
    }
  }
  // Not through a multiplexer, nor where it was not asked for.
  ScriptedTerminal xterm;
  // This terminal would answer with the right colour, so true_colour can stay false below just
  // because the question is not sent.
  xterm.sgr_reply = cases[0].sgr_reply;
  PixelAsking inside = asking;
  inside.strings = false;
  PixelAsking named = asking;
  // The terminal's default DA1 does name sixel, yet that is not enough to allow the colour
  // question where TERM names a multiplexer.
  named.strings_need_sixel = true;
  for (const PixelAsking& a : {inside, named, asking_in({80, 25, 0, 0})}) {
    const Conversation talk = converse(xterm, a);
    for (const std::string& round : talk.rounds) EXPECT_FALSE(contains(round, kAskSgrSetting));
    EXPECT_FALSE(talk.replies.true_colour);
  }
}

TEST(PixelProbe, OnlyRepliesOfTheRoundCountAndKeysAmongThemAreSkipped) {
  // Returns a copy of the replies, so they remain valid after the probe is destroyed.
  const auto first_round = [](std::string_view bytes) {
    PixelProbe p(asking_in(kWindow));
    p.next_round();
    p.feed(bytes);
    EXPECT_TRUE(p.answered());
    return p.replies();
  };
  EXPECT_FALSE(first_round("\x1b[?62;c" + kitty_ok()).kitty);        // after DA1: too late
  EXPECT_FALSE(first_round("\x1b_Gi=99;OK\x1b\\\x1b[?62;c").kitty);  // not our query
  // Typed keys, an arrow and Alt-x among the replies.
  EXPECT_TRUE(first_round("ab\x1b[A" + kitty_ok() + "\x1bx\r\x1b[?62;c").kitty);
  // A register count in the first round was not asked for.
  EXPECT_EQ(first_round("\x1b[?1;0;16S\x1b[?62;4c").colour_registers, std::nullopt);

  // A string that never ends is dropped once longer than any reply.
  PixelProbe p(asking_in(kWindow));
  p.next_round();
  // No terminator follows these bytes. If the string were still held open, it would run on to the
  // terminator of the OK fed next and swallow that reply, and kitty would stay false.
  p.feed("\x1b_G" + std::string(5000, 'A'));
  p.feed(kitty_ok() + "\x1b[?62;4c");
  EXPECT_TRUE(p.answered());
  EXPECT_TRUE(p.replies().sixel);
  EXPECT_TRUE(p.replies().kitty);
}

TEST(PixelProbe, EachReplyParsed) {
  // The class 62 is not part of the result. An empty attribute gives an empty list, which differs
  // from nullopt, the result for something that is no DA1 reply.
  EXPECT_EQ(parse_device_attributes("\x1b[?62;c"), std::vector<int>{});
  EXPECT_EQ(parse_device_attributes("\x1b[?63;1;2;4;6c"), (std::vector<int>{1, 2, 4, 6}));
  EXPECT_EQ(parse_device_attributes("\x1b[>1;2c"), std::nullopt);  // DA2
  EXPECT_EQ(parse_device_attributes("\x1b[?;4c"), std::nullopt);   // no class

  // An error is still a reply, with ok false and everything after the semicolon as its message, so
  // the probe can tell a refusal from silence.
  const auto error = parse_kitty_reply("\x1b_Gi=36;EINVAL:Failed to inflate\x1b\\");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->id, 36u);
  EXPECT_FALSE(error->ok);
  EXPECT_EQ(error->message, "EINVAL:Failed to inflate");
  EXPECT_TRUE(parse_kitty_reply("\x1b_Gi=7,p=2;OK\x1b\\")->ok);
  EXPECT_EQ(parse_kitty_reply("\x1b_Gp=2;OK\x1b\\"), std::nullopt);  // no id
  EXPECT_EQ(parse_kitty_reply("\x1b_Gi=x;OK\x1b\\"), std::nullopt);

  // Height comes before width in the report. One number short, or a private marker '?', makes it
  // no window report.
  const auto area = parse_window_report("\x1b[4;475;800t");
  ASSERT_TRUE(area);
  EXPECT_EQ(area->kind, 4);
  EXPECT_EQ(area->height, 475);
  EXPECT_EQ(area->width, 800);
  EXPECT_EQ(parse_window_report("\x1b[6;19t"), std::nullopt);
  EXPECT_EQ(parse_window_report("\x1b[?6;19;10t"), std::nullopt);

  // A failure may come without values, so an empty list is valid here, and the status has to be
  // looked at before a value is used.
  const auto failed = parse_graphics_attributes("\x1b[?1;3S");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->item, 1);
  EXPECT_EQ(failed->status, 3);
  EXPECT_TRUE(failed->values.empty());
  EXPECT_EQ(parse_graphics_attributes("\x1b[?2;0;480;325S")->values, (std::vector<int>{480, 325}));
  EXPECT_EQ(parse_graphics_attributes("\x1b[1;0;256S"), std::nullopt);
}

TEST(PixelProbe, CellSizeFromTheBestSourceThereIs) {
  // The sources are added from weakest to strongest and the weaker ones stay set, so each step
  // shows which one wins.
  PixelReplies r;
  // 808 / 80 leaves 8 pixels over, as a window border would; they are dropped and the cell is
  // still 10 wide.
  const WindowSize window{80, 25, 808, 500};
  EXPECT_EQ(cell_size(r, window), (CellSize{10, 20}));  // TIOCGWINSZ
  r.text_area = PixelSize{720, 450};
  EXPECT_EQ(cell_size(r, window), (CellSize{9, 18}));
  r.cell = CellSize{8, 16};
  EXPECT_EQ(cell_size(r, window), (CellSize{8, 16}));
  EXPECT_EQ(cell_size(PixelReplies{}, WindowSize{80, 25, 0, 0}), std::nullopt);
  // Without columns and rows there is nothing to divide by, so the size is unknown.
  EXPECT_EQ(cell_size(PixelReplies{}, WindowSize{0, 0, 800, 400}), std::nullopt);
}

TEST(PixelProbe, TheCellAfterAResizeComesFromThePixelFieldsWhereTheyToldItAtStart) {
  const WindowSize kitty_start{100, 40, 900, 720};   // 9x18, as CSI 16 t said
  const WindowSize konsole_start{40, 15, 322, 255};  // 8x17 and a border, as CSI 16 t said
  const WindowSize empty_fields{100, 40, 0, 0};
  struct Case {
    const char* name;
    std::optional<CellSize> start;
    WindowSize at_start, now;
    std::optional<CellSize> want;
  };
  // The new pixel fields are used if the ones at the start gave the cell known then. For the
  // larger font 900 / 100 and 720 / 40 gave 9x18, so 900 / 75 and 720 / 30 are believed and give
  // 12x24. Where the start fields were empty or disagreed with the known cell, as 9x18 does with
  // 10x20, that cell is kept.
  const std::vector<Case> cases = {
      {"a larger font", CellSize{9, 18}, kitty_start, {75, 30, 900, 720}, CellSize{12, 24}},
      {"a wider window", CellSize{8, 17}, konsole_start, {80, 15, 642, 255}, CellSize{8, 17}},
      {"fields emptied", CellSize{9, 18}, kitty_start, empty_fields, CellSize{9, 18}},
      {"fields that never told it",
       CellSize{9, 18},
       empty_fields,
       {75, 30, 900, 720},
       CellSize{9, 18}},
      {"fields other than the report",
       CellSize{10, 20},
       kitty_start,
       {75, 30, 900, 720},
       CellSize{10, 20}},
      {"no cell at start", std::nullopt, kitty_start, {75, 30, 900, 720}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cell_after_resize(c.start, c.at_start, c.now), c.want);
  }
}

TEST(PixelProbe, TheFirstRoundAsksSizesAndKittyAndLeavesDa1ToTheCaller) {
  PixelProbe p(asking_in(kWindow));
  const std::string q = *p.next_round();
  EXPECT_TRUE(contains(q, "i=" + std::to_string(kKittyQueryId)));
  EXPECT_TRUE(contains(q, kAskTextAreaPixels));
  EXPECT_TRUE(contains(q, kAskCellPixels));
  EXPECT_FALSE(contains(q, "\x1b[?1;"));  // no XTSMGRAPHICS before DA1 has named sixel
  // The caller adds the DA1 request after these queries, so its reply marks the end of the
  // answers; a second request here would bring a second such reply.
  EXPECT_FALSE(contains(q, kDeviceAttributesRequest));
}

}  // namespace
