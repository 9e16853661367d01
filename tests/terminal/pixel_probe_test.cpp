// Pixel support and cell size from the replies real terminals gave to the start-up
// queries (tests/data/terminal-replies: recorded under Xvfb by writing the palette probe's
// OSC 4, pixel_probe_queries() and DA1 from a raw tty and keeping every byte up to the DA1
// reply; .winsize holds TIOCGWINSZ as columns, rows, x and y pixels).

#include "platform/terminal/pixel_probe.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace terminal;

constexpr std::string_view kDa1WithSixel = "\x1b[?62;4c";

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

PixelReplies probe(std::string_view bytes, std::size_t piece = std::string_view::npos) {
  PixelProbe p;
  for (std::size_t at = 0; at < bytes.size(); at += piece) p.feed(bytes.substr(at, piece));
  EXPECT_TRUE(p.done());
  return p.replies();
}

TEST(PixelProbe, RecordedRepliesOfRealTerminals) {
  struct Case {
    const char* terminal;
    bool sixel, kitty;
    std::optional<int> registers;
    std::optional<PixelSize> text_area;
    CellSize cell;  // as cell_size() works it out
    PixelProtocol chosen;
  };
  const std::vector<Case> cases = {
      // Window reports are off by default; TIOCGWINSZ counts the 2-pixel border.
      {"xterm-379-vt340", true, false, 256, std::nullopt, {6, 13}, PixelProtocol::Sixel},
      // No sixel: XTSMGRAPHICS fails (status 3).
      {"xterm-379", false, false, std::nullopt, std::nullopt, {6, 13}, PixelProtocol::None},
      // Answers the request for 256 with its 1024.
      {"mlterm-3.9.0", true, false, 1024, PixelSize{800, 475}, {10, 19}, PixelProtocol::Sixel},
      // Both protocols; no answer to the request for 256, 256 to the read.
      {"konsole-22.12.3", true, true, 256, PixelSize{776, 442}, {8, 17}, PixelProtocol::Kitty},
      // Says OK even to image data that does not inflate.
      {"konsole-22.12.3-bad-data",
       true,
       true,
       256,
       PixelSize{776, 442},
       {8, 17},
       PixelProtocol::Kitty},
      // DA1 "?62;c", an empty attribute.
      {"kitty-0.26.5",
       false,
       true,
       std::nullopt,
       PixelSize{720, 450},
       {9, 18},
       PixelProtocol::Kitty},
      // EINVAL for data that does not inflate: no pixels.
      {"kitty-0.26.5-bad-data",
       false,
       false,
       std::nullopt,
       PixelSize{720, 450},
       {9, 18},
       PixelProtocol::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.terminal);
    const std::string replies = fixture(std::string(c.terminal) + ".replies");
    for (std::size_t piece : {replies.size(), std::size_t{1}, std::size_t{7}}) {
      SCOPED_TRACE(piece);
      const PixelReplies r = probe(replies, piece);
      EXPECT_EQ(r.sixel, c.sixel);
      EXPECT_EQ(r.kitty, c.kitty);
      EXPECT_EQ(r.colour_registers, c.registers);
      EXPECT_EQ(r.text_area, c.text_area);
      EXPECT_EQ(cell_size(r, winsize_of(c.terminal)), c.cell);
      EXPECT_EQ(choose_pixel_protocol("auto", r), c.chosen);
    }
  }
}

TEST(PixelProbe, TheSettingForcesAProtocolOrNone) {
  const PixelReplies konsole = probe(fixture("konsole-22.12.3.replies"));
  const PixelReplies xterm = probe(fixture("xterm-379.replies"));
  struct Case {
    const char* setting;
    const PixelReplies& replies;
    PixelProtocol want;
  };
  const std::vector<Case> cases = {
      {"sixel", konsole, PixelProtocol::Sixel},    {"kitty", xterm, PixelProtocol::Kitty},
      {"sixel", xterm, PixelProtocol::Sixel},      {"palette", konsole, PixelProtocol::None},
      {"truecolor", konsole, PixelProtocol::None}, {"auto", konsole, PixelProtocol::Kitty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    EXPECT_EQ(choose_pixel_protocol(c.setting, c.replies), c.want);
  }
}

TEST(PixelProbe, SixelNeedsTheRegistersItReports) {
  struct Case {
    const char* name;
    std::string replies;
    PixelProtocol want;
  };
  const std::vector<Case> cases = {
      {"16 registers", "\x1b[?1;0;16S" + std::string(kDa1WithSixel), PixelProtocol::None},
      {"255 registers", "\x1b[?1;0;255S" + std::string(kDa1WithSixel), PixelProtocol::None},
      {"16, then 256 once asked", "\x1b[?1;0;16S\x1b[?1;0;256S" + std::string(kDa1WithSixel),
       PixelProtocol::Sixel},
      {"refused: taken at DA1's word", "\x1b[?1;3;0S" + std::string(kDa1WithSixel),
       PixelProtocol::Sixel},
      {"no reply", std::string(kDa1WithSixel), PixelProtocol::Sixel},
      {"another item's value", "\x1b[?2;0;16S" + std::string(kDa1WithSixel), PixelProtocol::Sixel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(choose_pixel_protocol("auto", probe(c.replies)), c.want);
  }
}

TEST(PixelProbe, OnlyRepliesBeforeDa1CountAndKeysAmongThemAreSkipped) {
  const std::string ok = "\x1b_Gi=" + std::to_string(kKittyQueryId) + ";OK\x1b\\";
  PixelProbe late;
  late.feed("\x1b[?62;c" + ok);
  EXPECT_TRUE(late.done());
  EXPECT_FALSE(late.replies().kitty);

  EXPECT_FALSE(probe("\x1b_Gi=99;OK\x1b\\\x1b[?62;c").kitty);  // not our query
  // Typed keys, an arrow and Alt-x among the replies.
  EXPECT_TRUE(probe("ab\x1b[A" + ok + "\x1bx\r\x1b[?62;c").kitty);

  // A string that never ends is dropped once longer than any reply.
  PixelProbe p;
  p.feed("\x1b_G" + std::string(5000, 'A'));
  p.feed(ok + "\x1b[?62;4c");
  EXPECT_TRUE(p.done());
  EXPECT_TRUE(p.replies().sixel);
}

TEST(PixelProbe, EachReplyParsed) {
  EXPECT_EQ(parse_device_attributes("\x1b[?62;c"), std::vector<int>{});
  EXPECT_EQ(parse_device_attributes("\x1b[?63;1;2;4;6c"), (std::vector<int>{1, 2, 4, 6}));
  EXPECT_EQ(parse_device_attributes("\x1b[>1;2c"), std::nullopt);  // DA2
  EXPECT_EQ(parse_device_attributes("\x1b[?;4c"), std::nullopt);   // no class

  const auto error = parse_kitty_reply("\x1b_Gi=36;EINVAL:Failed to inflate\x1b\\");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->id, 36u);
  EXPECT_FALSE(error->ok);
  EXPECT_EQ(error->message, "EINVAL:Failed to inflate");
  EXPECT_TRUE(parse_kitty_reply("\x1b_Gi=7,p=2;OK\x1b\\")->ok);
  EXPECT_EQ(parse_kitty_reply("\x1b_Gp=2;OK\x1b\\"), std::nullopt);  // no id
  EXPECT_EQ(parse_kitty_reply("\x1b_Gi=x;OK\x1b\\"), std::nullopt);

  const auto area = parse_window_report("\x1b[4;475;800t");
  ASSERT_TRUE(area);
  EXPECT_EQ(area->kind, 4);
  EXPECT_EQ(area->height, 475);
  EXPECT_EQ(area->width, 800);
  EXPECT_EQ(parse_window_report("\x1b[6;19t"), std::nullopt);
  EXPECT_EQ(parse_window_report("\x1b[?6;19;10t"), std::nullopt);

  const auto failed = parse_graphics_attributes("\x1b[?1;3S");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->item, 1);
  EXPECT_EQ(failed->status, 3);
  EXPECT_TRUE(failed->values.empty());
  EXPECT_EQ(parse_graphics_attributes("\x1b[?2;0;480;325S")->values, (std::vector<int>{480, 325}));
  EXPECT_EQ(parse_graphics_attributes("\x1b[1;0;256S"), std::nullopt);
}

TEST(PixelProbe, CellSizeFromTheBestSourceThereIs) {
  PixelReplies r;
  const WindowSize window{80, 25, 808, 500};
  EXPECT_EQ(cell_size(r, window), (CellSize{10, 20}));  // TIOCGWINSZ
  r.text_area = PixelSize{720, 450};
  EXPECT_EQ(cell_size(r, window), (CellSize{9, 18}));
  r.cell = CellSize{8, 16};
  EXPECT_EQ(cell_size(r, window), (CellSize{8, 16}));
  EXPECT_EQ(cell_size(PixelReplies{}, WindowSize{80, 25, 0, 0}), std::nullopt);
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

TEST(PixelProbe, TheQueriesLeaveDa1ToTheCaller) {
  const std::string& q = pixel_probe_queries();
  EXPECT_NE(q.find("i=" + std::to_string(kKittyQueryId)), std::string::npos);
  EXPECT_NE(q.find(kAskFor256ColourRegisters), std::string::npos);
  EXPECT_LT(q.find(kAskFor256ColourRegisters), q.find(kReadColourRegisters));
  EXPECT_NE(q.find("\x1b[14t"), std::string::npos);
  EXPECT_NE(q.find("\x1b[16t"), std::string::npos);
  EXPECT_EQ(q.find("\x1b[c"), std::string::npos);
}

}  // namespace
