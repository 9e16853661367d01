#include "tests/terminal_matrix/screen_analysis.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/terminal/escape_codes.h"

namespace matrix {
namespace {

constexpr Rgb8 kBlack{0, 0, 0};
constexpr Rgb8 kRed{255, 0, 0};

Image filled(int width, int height, Rgb8 colour) {
  return Image{width, height, std::vector<Rgb8>(static_cast<std::size_t>(width * height), colour)};
}

TEST(ScreenAnalysis, CountsExactColoursOnly) {
  Image image = filled(4, 2, kBlack);
  image.pixels[1] = kRed;
  image.pixels[6] = kRed;
  image.pixels[7] = Rgb8{254, 0, 0};
  EXPECT_EQ(count_colour(image, kRed), 2u);
  EXPECT_EQ(count_colour(image, kBlack), 5u);
  EXPECT_EQ(count_colour(image, kRed, 1), 3u);
  EXPECT_EQ(count_colour(image, Rgb8{253, 0, 0}, 1), 1u);
  EXPECT_EQ(count_colour(image, Rgb8{253, 0, 0}, 2), 3u);
}

TEST(ScreenAnalysis, NewTextSpanCountsNewTextEdgesOnly) {
  const Rgb8 white{255, 255, 255};
  // A white terminal (xterm's default) that the program clears to black: the white glyph
  // pixels were white before, but the edges next to them are new.
  const Image white_idle = filled(10, 2, white);
  Image now = filled(10, 2, kBlack);
  now.pixels[1] = white;
  now.pixels[7] = Rgb8{240, 240, 240};
  EXPECT_DOUBLE_EQ(new_text_span(white_idle, now, white, kBlack, 0x20), 0.9);  // columns 0-8
  EXPECT_DOUBLE_EQ(new_text_span(white_idle, now, white, kBlack, 0), 0.3);     // columns 0-2
  EXPECT_EQ(new_text_span(now, now, white, kBlack, 0x20), 0.0);                // nothing new
  // A black terminal with a cursor block: the cursor is there before and after.
  Image black_idle = filled(10, 2, kBlack);
  black_idle.pixels[14] = white;
  Image prompt = black_idle;
  EXPECT_EQ(new_text_span(black_idle, prompt, white, kBlack, 0), 0.0);
  prompt.pixels[2] = white;  // new text in row 0
  prompt.pixels[5] = white;
  EXPECT_DOUBLE_EQ(new_text_span(black_idle, prompt, white, kBlack, 0), 0.6);  // columns 1-6
  prompt.pixels[16] = kRed;  // other colours are no text edge
  EXPECT_DOUBLE_EQ(new_text_span(black_idle, prompt, white, kBlack, 0), 0.6);
  // A row's last pixel and the next row's first are not side by side.
  Image wrap = filled(2, 2, kBlack);
  Image wrap_now = wrap;
  wrap_now.pixels[1] = Rgb8{1, 1, 1};
  wrap_now.pixels[2] = white;
  EXPECT_DOUBLE_EQ(new_text_span(wrap, wrap_now, white, kBlack, 0), 1.0);  // row 1: 0 and 1
  wrap_now.pixels[3] = white;
  EXPECT_EQ(new_text_span(wrap, wrap_now, white, kBlack, 0), 0.0);
  EXPECT_EQ(new_text_span(wrap, filled(2, 3, white), white, kBlack, 0), 0.0);
}

TEST(ScreenAnalysis, ChangedFractionOfPixels) {
  const Image a = filled(10, 10, kBlack);
  Image b = a;
  EXPECT_EQ(changed_fraction(a, b), 0.0);
  for (int i = 0; i < 25; ++i) b.pixels[static_cast<std::size_t>(i * 4)] = kRed;
  EXPECT_DOUBLE_EQ(changed_fraction(a, b), 0.25);
  EXPECT_EQ(changed_fraction(a, filled(10, 11, kBlack)), 1.0);  // another window size
}

TEST(ScreenAnalysis, AScaledFrameIsFoundWhereEveryPixelIsWithinTheTolerance) {
  // Every pixel of the frame its own colour: a wrong row or column cannot match.
  Image frame = filled(320, 200, kBlack);
  for (int i = 0; i < 320 * 200; ++i) {
    frame.pixels[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i % 320 / 2),
                                                 static_cast<std::uint8_t>(i / 320),
                                                 static_cast<std::uint8_t>(i % 7 * 30)};
  }
  // At n = 2 from (5, 7): column x shows frame column x / 2, row y frame row y * 5 / 12.
  Image shot = filled(700, 500, kRed);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      Rgb8 c = frame.pixels[static_cast<std::size_t>(y * 5 / 12 * 320 + x / 2)];
      c.b = static_cast<std::uint8_t>(c.b + (x + y) % 3);  // sixel's percent rounding
      shot.pixels[static_cast<std::size_t>((y + 7) * 700 + x + 5)] = c;
    }
  }
  EXPECT_EQ(find_scaled_frame(shot, frame, 2), (FramePlace{2, 5, 7}));
  EXPECT_EQ(find_scaled_frame(shot, frame, 1), std::nullopt);
  // One source row shown once too often: the rows no longer follow the rule.
  Image shifted = shot;
  for (int x = 0; x < 640; ++x) {
    shifted.pixels[static_cast<std::size_t>((7 + 5) * 700 + x + 5)] =
        shot.pixels[static_cast<std::size_t>((7 + 4) * 700 + x + 5)];
  }
  EXPECT_EQ(find_scaled_frame(shifted, frame, 2), std::nullopt);
}

TEST(ScreenAnalysis, DistinctRowsCountRowsUnlikeTheOneAbove) {
  Image image = filled(3, 6, kBlack);
  EXPECT_EQ(distinct_rows(image), 0u);
  image.pixels[2 * 3 + 1] = kRed;  // row 2 differs from rows 1 and 3
  image.pixels[5 * 3] = kRed;      // the last row from row 4
  EXPECT_EQ(distinct_rows(image), 3u);
}

TEST(ScreenAnalysis, DescribesTheMostFrequentColours) {
  Image image = filled(4, 1, kBlack);
  image.pixels[0] = kRed;
  EXPECT_EQ(describe_colours(image, 1), "000000 75.0%");
  EXPECT_EQ(describe_colours(image, 5), "000000 75.0%, ff0000 25.0%");
}

TEST(ScreenAnalysis, AnsiEntriesSwapRedAndBlue) {
  const int want[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int vga = 0; vga < 16; ++vga) EXPECT_EQ(ansi_entry(vga), want[vga]) << vga;
}

TEST(ScreenAnalysis, ParsesColourSpecsOfEveryWidth) {
  struct Case {
    const char* colour_text;
    std::optional<Rgb8> want;
  };
  const Case cases[] = {
      {"rgb:ffff/0000/8080", Rgb8{255, 0, 128}},
      {"rgb:cd/00/ee", Rgb8{205, 0, 238}},
      {"rgb:f/0/8", Rgb8{255, 0, 136}},
      {"rgb:fff/000/800", Rgb8{255, 0, 128}},
      {"rgb:cdcd/0000/0000", Rgb8{205, 0, 0}},
      {"rgb:ffff/0000", std::nullopt},
      {"rgb:ffff/0000/0000/0000", std::nullopt},
      {"rgb:fffff/0/0", std::nullopt},
      {"rgb:ff/zz/00", std::nullopt},
      {"rgb:ff//00", std::nullopt},
      {"#ff0000", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_colour_text(c.colour_text), c.want) << c.colour_text;
}

TEST(ScreenAnalysis, ShownTextColourPerMode) {
  const ColourTable table = {{13, "rgb:ffff/0000/ffff"},
                             {terminal::text_entry(13), "rgb:ff/87/ff"}};
  EXPECT_EQ(shown_text_colour(13, TextColours::ExactVga, {}), kVgaTextColours[13]);
  EXPECT_EQ(shown_text_colour(13, TextColours::Nearest16, table), (Rgb8{255, 0, 255}));
  EXPECT_EQ(shown_text_colour(13, TextColours::Nearest256, table), (Rgb8{255, 135, 255}));
  EXPECT_EQ(shown_text_colour(2, TextColours::Nearest16, table), std::nullopt);  // not reported
}

TEST(ScreenAnalysis, ColourRepliesWithEveryTerminator) {
  const std::string bytes =
      "\x1b]4;0;rgb:0000/0000/0000\a"      // BEL
      "\x1b]4;1;rgb:cdcd/0000/0000\x1b\\"  // ESC backslash
      "\x1b]4;100;rgb:8787/8787/0000\x1b"  // rxvt-unicode's lone ESC
      "\x1b]4;7;rgb:e5/e5/e5\a"
      "\x1b[?64;1;2;6;9;15;18;21;22c";
  const ColourTable want = {{0, "rgb:0000/0000/0000"},
                            {1, "rgb:cdcd/0000/0000"},
                            {7, "rgb:e5/e5/e5"},
                            {100, "rgb:8787/8787/0000"}};
  EXPECT_EQ(parse_colour_replies(bytes), want);
}

TEST(ScreenAnalysis, ColourRepliesSkipWhatIsNotAReply) {
  const std::string bytes =
      "\x1b]4;x;rgb:0/0/0\a"       // no index
      "\x1b]4;3;#ff0000\a"         // no rgb: colour_text
      "\x1b]4;;rgb:0/0/0\a"        // empty index
      "noise\x1b]4;5;rgb:1/2/3\a"  // after noise: taken
      "\x1b]4;6;rgb:ff/ff/ff";     // never ended
  EXPECT_EQ(parse_colour_replies(bytes), (ColourTable{{5, "rgb:1/2/3"}}));
  EXPECT_TRUE(parse_colour_replies("").empty());
}

TEST(ScreenAnalysis, DeviceAttributesReply) {
  EXPECT_TRUE(has_device_attributes_reply("\x1b]4;0;rgb:0/0/0\a\x1b[?62;22c"));
  EXPECT_TRUE(has_device_attributes_reply("\x1b[?6c"));
  EXPECT_FALSE(has_device_attributes_reply("\x1b[?62;22"));  // not yet complete
  EXPECT_FALSE(has_device_attributes_reply("\x1b[62c"));
  EXPECT_FALSE(has_device_attributes_reply("\x1b[?1;2R"));
}

TEST(ScreenAnalysis, TableDifferencesNameEachEntry) {
  const ColourTable before = {{1, "rgb:cd/00/00"}, {100, "rgb:87/87/00"}, {200, "rgb:1/1/1"}};
  const ColourTable after = {{1, "rgb:cd/00/00"}, {100, "rgb:ff/ff/8e"}, {201, "rgb:2/2/2"}};
  const std::vector<std::string> want = {"100: rgb:87/87/00 -> rgb:ff/ff/8e",
                                         "200: rgb:1/1/1 -> (none)", "201: (none) -> rgb:2/2/2"};
  EXPECT_EQ(table_differences(before, after), want);
  EXPECT_TRUE(table_differences(before, before).empty());
}

}  // namespace
}  // namespace matrix
