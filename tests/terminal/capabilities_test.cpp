// Colour depth and mode 13h drawing chosen from the environment, the probe and overrides.

#include "platform/terminal/capabilities.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "platform/terminal/escape_codes.h"
#include "screen_model.h"

namespace {

using namespace terminal;

// An explicit setting beats every host fact: with COLORTERM truecolor present, an override to 16
// still gives 16. Without one, the "xterm-ghostty" row shows the RGB flag outranking its count of
// 256, and an empty TERM falls back to 16 colours.
TEST(Capabilities, ColourDepthFromTermColortermAndTheOverride) {
  struct Case {
    const char* name;
    std::optional<ColourDepth> setting;
    // Rows fill this by position: TERM, COLORTERM, whether tmux is the host, a flag left false
    // here, the terminfo entry's colour count and whether the entry claims RGB. A field added in
    // the middle would shift the meaning of these rows.
    HostFacts host;
    ColourDepth want;
  };
  const std::vector<Case> cases = {
      {"COLORTERM truecolor",
       std::nullopt,
       {"xterm-256color", "truecolor", false},
       ColourDepth::TrueColour},
      {"COLORTERM 24bit", std::nullopt, {"xterm", "24bit", false}, ColourDepth::TrueColour},
      {"a -direct TERM", std::nullopt, {"xterm-direct", "", false}, ColourDepth::TrueColour},
      {"256color TERM", std::nullopt, {"tmux-256color", "", true}, ColourDepth::Colour256},
      {"plain xterm", std::nullopt, {"xterm", "", false}, ColourDepth::Colour16},
      {"terminfo RGB",
       std::nullopt,
       {"xterm-ghostty", "", false, false, 256, true},
       ColourDepth::TrueColour},
      {"terminfo 256 colours",
       std::nullopt,
       {"rxvt-unicode", "", false, false, 256},
       ColourDepth::Colour256},
      {"Linux console", std::nullopt, {"linux", "", false}, ColourDepth::Colour16},
      {"no TERM at all", std::nullopt, {"", "", false}, ColourDepth::Colour16},
      {"override to 16",
       ColourDepth::Colour16,
       {"xterm-256color", "truecolor", false},
       ColourDepth::Colour16},
      {"override to truecolor",
       ColourDepth::TrueColour,
       {"linux", "", false},
       ColourDepth::TrueColour},
      {"override to 256",
       ColourDepth::Colour256,
       {"xterm", "truecolor", false},
       ColourDepth::Colour256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(choose_colour_depth(c.setting, c.host), c.want);
  }
}

// The entry's colour count limits the depth only while the terminal stays silent. The same
// 8-colour entry gives Colour8 when silent and Colour16 once the table has answered; a count of 0
// means no entry and sets no limit.
TEST(Capabilities, ATerminalThatAnswersNoColourQueryIsTakenAtItsEntrysWord) {
  struct Case {
    const char* name;
    HostFacts host;
    bool table_answered;
    ColourDepth depth;
    GraphicsMode graphics;
  };
  const HostFacts dvtm{"dvtm", "", false, false, 8};
  const HostFacts sixteen{"qv-16", "", false, false, 16};
  const std::vector<Case> cases = {
      {"8 colours, silent", dvtm, false, ColourDepth::Colour8, GraphicsMode::Colour8},
      {"8 colours, answering", dvtm, true, ColourDepth::Colour16, GraphicsMode::Colour256},
      {"16 colours, silent", sixteen, false, ColourDepth::Colour16, GraphicsMode::Colour16},
      {"no entry, silent",
       {"far-away", "", false, false, 0},
       false,
       ColourDepth::Colour16,
       GraphicsMode::Colour256},
      {"COLORTERM beats the entry",
       {"dvtm", "truecolor", false, false, 8},
       false,
       ColourDepth::TrueColour,
       GraphicsMode::TrueColour},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The depth chosen here is the input of the graphics choice below, so a wrong depth can fail
    // both checks of a row.
    const ColourDepth depth = choose_colour_depth(std::nullopt, c.host, c.table_answered);
    EXPECT_EQ(depth, c.depth);
    // The false says the palette probe went unanswered, which rules out Palette. Depth alone does
    // not settle the rest: at Colour16, an entry of 16 colours draws with 16, while entries of 8
    // or 0 draw with 256.
    EXPECT_EQ(choose_graphics(std::nullopt, c.host, false, depth), c.graphics);
  }
}

// A setting wins even against the probe; next, an answer or tmux alone gives Palette; otherwise
// the depth decides. These hosts carry no colour count, so depth 16 still draws with 256 colours.
TEST(Capabilities, GraphicsModeFromTheProbeTmuxAndTheOverride) {
  struct Case {
    const char* name;
    std::optional<GraphicsMode> setting;
    bool tmux;
    bool answered;
    ColourDepth depth;
    GraphicsMode want;
  };
  const std::vector<Case> cases = {
      {"answered", std::nullopt, false, true, ColourDepth::Colour256, GraphicsMode::Palette},
      {"tmux without an answer", std::nullopt, true, false, ColourDepth::Colour256,
       GraphicsMode::Palette},
      {"no answer, truecolor", std::nullopt, false, false, ColourDepth::TrueColour,
       GraphicsMode::TrueColour},
      {"no answer, 256", std::nullopt, false, false, ColourDepth::Colour256,
       GraphicsMode::Colour256},
      {"no answer, 16", std::nullopt, false, false, ColourDepth::Colour16, GraphicsMode::Colour256},
      {"forced truecolor", GraphicsMode::TrueColour, false, true, ColourDepth::Colour16,
       GraphicsMode::TrueColour},
      {"forced 256", GraphicsMode::Colour256, true, true, ColourDepth::TrueColour,
       GraphicsMode::Colour256},
      {"forced palette", GraphicsMode::Palette, false, false, ColourDepth::Colour16,
       GraphicsMode::Palette},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(choose_graphics(c.setting, {"xterm", "", c.tmux}, c.answered, c.depth), c.want);
  }
  // With no setting the probe has to run, because its answer decides between Palette and colours
  // written into the cells.
  EXPECT_TRUE(palette_probe_needed(std::nullopt));
  EXPECT_TRUE(palette_probe_needed(GraphicsMode::Palette));  // to read the table before changing it
  EXPECT_FALSE(palette_probe_needed(GraphicsMode::TrueColour));
  EXPECT_FALSE(palette_probe_needed(GraphicsMode::Colour256));
}

// Both conditions must hold: graphics in Palette mode, and a depth below true colour. True-colour
// cells carry their own RGB, so changing the table would do nothing for them.
TEST(Capabilities, TextSetsItsColoursWhereTheTableCanBeSetAndCellsHaveNoRgb) {
  struct Case {
    const char* name;
    ColourDepth depth;
    GraphicsMode graphics;
    bool sets;
  };
  const std::vector<Case> cases = {
      {"palette, 256 colours", ColourDepth::Colour256, GraphicsMode::Palette, true},
      {"palette, 16 colours", ColourDepth::Colour16, GraphicsMode::Palette, true},
      {"palette, true colour", ColourDepth::TrueColour, GraphicsMode::Palette, false},
      {"no palette, 256 colours", ColourDepth::Colour256, GraphicsMode::Colour256, false},
      {"no palette, 16 colours", ColourDepth::Colour16, GraphicsMode::TrueColour, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text_sets_colour_table(c.depth, c.graphics), c.sets);
  }
}

// An empty index stands for a reply that does not say which entry it is about, as tmux sends; the
// Key is only filler.
TerminalInput colour_reply(std::optional<unsigned> index, std::string colour) {
  return {TerminalInput::Kind::PaletteReply, Key{}, index, std::move(colour)};
}
// Closes a round. The probe moves on when this arrives, however few colour replies came before it,
// so a test can answer one query out of 258 and still go on.
TerminalInput attributes() {
  return {TerminalInput::Kind::DeviceAttributes, Key{}, {}, {}};
}

// The probe's rounds, fed to a model terminal; its answers back to the probe.
PaletteProbe probe_against(const ModelTerminal& terminal, bool save_table) {
  ScreenModel model(80, 25);
  model.behave_as(terminal);
  PaletteProbe probe(save_table, true);
  // The parser's callback only queues replies; the probe sees them after the whole round has been
  // parsed.
  std::vector<TerminalInput> replies;
  TerminalInputParser parser([&replies](const TerminalInput& in) { replies.push_back(in); });
  // Three rounds are the longest course: read the table, try rgb:, try "#". The bound keeps a
  // probe that never finishes from looping, and the caller checks finished().
  for (int round = 0; round < 3 && !probe.finished(); ++round) {
    model.feed(probe.request());
    // The parser has to know how many replies are due before their bytes arrive.
    parser.expect_replies(probe.queries());
    for (char c : model.take_answers()) parser.feed(static_cast<std::uint8_t>(c));
    // Bytes of an unfinished sequence would otherwise stay in the parser and run into the next
    // round.
    if (parser.pending()) parser.timeout();
    // The exchange leaves the queue empty, so no reply reaches the probe twice.
    for (const TerminalInput& in : std::exchange(replies, {})) {
      // A reply taken for a key would reach the program as typing.
      EXPECT_NE(in.kind, TerminalInput::Kind::Key);
      probe.on_input(in);
    }
  }
  return probe;
}

// Saving and proving are separate results: konsole's model yields all 256 entries yet proves no
// syntax, and tmux's proves one with nothing saved.
TEST(Capabilities, TheProbeProvesTheSyntaxByReadingBackWhatItSet) {
  struct Case {
    const char* name;
    ModelTerminal terminal;
    bool save_table;
    std::optional<ColourSyntax> proven;
    std::size_t saved;
  };
  const std::vector<Case> cases = {
      {"xterm", ModelTerminal::xterm(), true, ColourSyntax::Hash, 256},
      {"rxvt-unicode", ModelTerminal::urxvt(), true, ColourSyntax::Hash, 256},
      {"konsole reads back the old value", ModelTerminal::konsole(), true, std::nullopt, 256},
      {"silent", ModelTerminal::silent(), true, std::nullopt, 0},
      {"tmux, replies without an index", ModelTerminal::tmux(), false, ColourSyntax::Hash, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PaletteProbe probe = probe_against(c.terminal, c.save_table);
    EXPECT_TRUE(probe.finished());
    EXPECT_EQ(probe.proven(), c.proven);
    const SavedColours saved = probe.saved();
    // The loop below would pass without checking anything if nothing had been saved, so the count
    // is asserted first.
    ASSERT_EQ(saved.size(), c.saved);
    const auto defaults = ScreenModel::default_table();
    for (const SavedColour& s : saved) {
      // Saved colours are the replies' text, so they are parsed before comparing. Matching the
      // defaults also shows that they were read before the probe set its test colours.
      EXPECT_EQ(parse_colour_reply(s.colour), defaults[s.index]) << s.index;
    }
  }
}

// The rgb: form is the gate: if it does not read back, the probe ends with nothing proven and "#"
// is never tried. If both read back, the short "#" form is chosen.
TEST(Capabilities, RgbIsProvenFirstThenTheShortSyntax) {
  struct Case {
    const char* name;
    const char* rgb_read_back;
    std::optional<const char*> hash_read_back;  // none: no third round
    std::optional<ColourSyntax> proven;
  };
  const std::vector<Case> cases = {
      {"both read back", "rgb:6565/4343/2121", "rgb:1212/3434/5656", ColourSyntax::Hash},
      {"only rgb: reads back", "rgb:6565/4343/2121", "rgb:6565/4343/2121", ColourSyntax::Rgb},
      // konsole: rgb: ignored; a "#" would read back, but it never shows.
      {"rgb: ignored", "rgb:0000/0000/0000", std::nullopt, std::nullopt},
      // rxvt-unicode: 8 bits shifted, not repeated.
      {"rxvt-unicode's form", "rgb:6500/4300/2100", "rgb:1200/3400/5600", ColourSyntax::Hash},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PaletteProbe probe(true, true);
    EXPECT_EQ(probe.queries(), 258u);  // the table and the default colours
    EXPECT_EQ(probe.request().find(";rgb:"), std::string::npos);  // nothing set while reading
    // Only this entry is answered in the reading round, so it is the only one saved() may hold at
    // the end.
    probe.on_input(colour_reply(kProbeEntry, "rgb:0000/0000/0000"));
    probe.on_input(attributes());
    // The set bytes 65, 43, 21 read back as 6565/4343/2121 where digits are repeated, or
    // 6500/4300/2100 where they are shifted; both count as proof.
    EXPECT_NE(probe.request().find("rgb:65/43/21"), std::string::npos);
    probe.on_input(colour_reply(kProbeEntry, c.rgb_read_back));
    probe.on_input(attributes());
    EXPECT_EQ(probe.finished(), !c.hash_read_back);
    if (c.hash_read_back) {
      // This colour differs from the one in the round before, so a terminal that ignores "#" reads
      // back the old 6565/4343/2121 and is found out.
      EXPECT_NE(probe.request().find("#123456"), std::string::npos);
      probe.on_input(colour_reply(kProbeEntry, *c.hash_read_back));
      probe.on_input(attributes());
    }
    EXPECT_TRUE(probe.finished());
    EXPECT_EQ(probe.proven(), c.proven);
    // The test colours read back in later rounds must not replace the value saved in the first.
    EXPECT_EQ(probe.saved(), (SavedColours{{kProbeEntry, "rgb:0000/0000/0000"}}));
  }
}

TEST(Capabilities, RepliesWithoutAnIndexCountAndLateRepliesAreIgnored) {
  PaletteProbe probe(false, true);
  // Without saving there is no reading round, and the default colours are not asked for either:
  // the first request already tries rgb: on one entry.
  EXPECT_EQ(probe.queries(), 1u);
  probe.on_input(colour_reply(std::nullopt, "rgb:6565/4343/2121"));  // tmux: no index
  probe.on_input(attributes());
  probe.on_input(colour_reply(std::nullopt, "rgb:1212/3434/5656"));
  probe.on_input(attributes());
  EXPECT_TRUE(probe.finished());
  EXPECT_EQ(probe.proven(), ColourSyntax::Hash);
  // The probe has finished, so this mismatching colour must not undo what was proven.
  probe.on_input(colour_reply(kProbeEntry, "rgb:0000/0000/0000"));
  EXPECT_EQ(probe.proven(), ColourSyntax::Hash);
}

// Each component is taken relative to its own digit count: f is 255, 8 of 15 is 136 (0x88), and
// 800 of fff is about 127.5, giving 0x80. Five digits, or two or four components, are refused.
TEST(Capabilities, ColourRepliesParseWithOneToFourDigits) {
  struct Case {
    const char* text;
    std::optional<Rgb8> want;
  };
  const std::vector<Case> cases = {
      {"rgb:8787/8787/0000", Rgb8{0x87, 0x87, 0}},
      {"rgb:87/87/00", Rgb8{0x87, 0x87, 0}},
      {"rgb:f/0/8", Rgb8{255, 0, 0x88}},
      {"rgb:fff/000/800", Rgb8{255, 0, 0x80}},
      {"rgb:12345/0/0", std::nullopt},
      {"rgb:1/2", std::nullopt},
      {"#123456", std::nullopt},
      {"rgb:1/2/3/4", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_colour_reply(c.text), c.want);
  }
}

// mlterm draws its default background with entry 7 once that is set, and OSC 104 does not
// give it back: the default colours are read with the table and set back after it.
TEST(Capabilities, TheDefaultColoursAreSavedAndSetBackAfterTheTable) {
  PaletteProbe probe(true, true);
  const std::string request = probe.request();
  EXPECT_NE(request.find("\x1b]10;?\a"), std::string::npos);
  EXPECT_NE(request.find("\x1b]11;?\a"), std::string::npos);
  // The background is answered before entry 7, yet saved() must list the table entry first, since
  // the restore depends on that order.
  probe.on_input(colour_reply(kDefaultBackgroundEntry, "rgb:ffff/ffff/ffff"));
  probe.on_input(colour_reply(7, "rgb:e5e5/e5e5/e5e5"));
  probe.on_input(attributes());
  const SavedColours saved = probe.saved();
  EXPECT_EQ(saved, (SavedColours{{7, "rgb:e5e5/e5e5/e5e5"},
                                 {kDefaultBackgroundEntry, "rgb:ffff/ffff/ffff"}}));
  const std::string restore = colour_table_restore(saved);
  const std::size_t entry = restore.find("\x1b]4;7;rgb:e5e5/e5e5/e5e5\x1b\\");
  const std::size_t background = restore.find("\x1b]11;rgb:ffff/ffff/ffff\x1b\\");
  // A missing sequence gives npos, the largest value, which could let the order check below pass
  // by accident.
  ASSERT_NE(entry, std::string::npos);
  ASSERT_NE(background, std::string::npos);
  EXPECT_LT(entry, background);
  // The default background goes back through OSC 11 alone; the table ends at 255, so its number
  // must not appear in an OSC 4.
  EXPECT_EQ(restore.find("\x1b]4;257"), std::string::npos);
}

// The constructor's second argument turns the two default colours off, leaving the 256 table
// entries to be read.
TEST(Capabilities, InGnuScreenTheDefaultColoursAreNotAsked) {
  const PaletteProbe probe(true, false);
  EXPECT_EQ(probe.queries(), 256u);
  EXPECT_EQ(probe.request().find("\x1b]11;"), std::string::npos);
  EXPECT_EQ(probe.request().find("\x1b]10;"), std::string::npos);
}

// OSC 104 without arguments resets the whole table, so it has to come before the sets; after them
// it would wipe out the restored colours.
TEST(Capabilities, TheRestoreResetsFirstThenSetsEverySavedEntryBack) {
  const SavedColours saved = {{1, "rgb:8787/8787/0000"}, {100, "rgb:0000/0000/ffff"}};
  const std::string restore = colour_table_restore(saved);
  EXPECT_TRUE(restore.starts_with("\x1b]104\x1b\\"));
  // mlterm ignores OSC 104 alone: a changed table comes back by the sets.
  ScreenModel model(80, 25);
  model.behave_as(ModelTerminal::mlterm());
  // Both entries are turned white first, so a restore that changed nothing would fail the checks.
  model.feed("\x1b]4;1;#ffffff\x1b\\\x1b]4;100;#ffffff\x1b\\");
  model.feed(restore);
  EXPECT_EQ(model.table()[1], (Rgb8{0x87, 0x87, 0}));
  EXPECT_EQ(model.table()[100], (Rgb8{0, 0, 0xff}));
}

// The report prints the very words --colors and --graphics take, and each word names one mode.
TEST(ModeNames, EachWordNamesTheModeThatPrintsIt) {
  for (const char* word : {"truecolor", "256", "16", "8"}) {
    SCOPED_TRACE(word);
    const std::optional<ColourDepth> depth = depth_named(word);
    // The value is dereferenced next, so an unknown word has to stop the test here.
    ASSERT_TRUE(depth.has_value());
    EXPECT_EQ(depth_name(*depth), word);
  }
  for (const char* word : {"palette", "truecolor", "256", "16", "8", "sixel", "kitty"}) {
    SCOPED_TRACE(word);
    const std::optional<GraphicsMode> graphics = graphics_named(word);
    ASSERT_TRUE(graphics.has_value());
    EXPECT_EQ(graphics_name(*graphics), word);
  }
  // None of these names a mode: "auto" leaves the choice open, "24bit" counts only in COLORTERM,
  // and "Palette" shows that case matters.
  for (const char* word : {"auto", "", "24bit", "Palette"}) {
    SCOPED_TRACE(word);
    EXPECT_FALSE(depth_named(word).has_value());
    EXPECT_FALSE(graphics_named(word).has_value());
  }
}

}  // namespace
