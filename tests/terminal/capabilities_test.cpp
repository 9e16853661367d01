// Colour depth and mode 13h drawing chosen from the environment, the probe and overrides.

#include "platform/terminal/capabilities.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using namespace terminal;

TEST(Capabilities, ColourDepthFromTermColortermAndTheOverride) {
  struct Case {
    const char* name;
    std::optional<ColorDepth> setting;
    HostFacts host;
    ColorDepth want;
  };
  const std::vector<Case> cases = {
      {"COLORTERM truecolor",
       std::nullopt,
       {"xterm-256color", "truecolor", false},
       ColorDepth::TrueColor},
      {"COLORTERM 24bit", std::nullopt, {"xterm", "24bit", false}, ColorDepth::TrueColor},
      {"a -direct TERM", std::nullopt, {"xterm-direct", "", false}, ColorDepth::TrueColor},
      {"256color TERM", std::nullopt, {"tmux-256color", "", true}, ColorDepth::Color256},
      {"plain xterm", std::nullopt, {"xterm", "", false}, ColorDepth::Color16},
      {"Linux console", std::nullopt, {"linux", "", false}, ColorDepth::Color16},
      {"no TERM at all", std::nullopt, {"", "", false}, ColorDepth::Color16},
      {"override to 16",
       ColorDepth::Color16,
       {"xterm-256color", "truecolor", false},
       ColorDepth::Color16},
      {"override to truecolor", ColorDepth::TrueColor, {"linux", "", false}, ColorDepth::TrueColor},
      {"override to 256",
       ColorDepth::Color256,
       {"xterm", "truecolor", false},
       ColorDepth::Color256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(choose_color_depth(c.setting, c.host), c.want);
  }
}

TEST(Capabilities, GraphicsModeFromTheProbeTmuxAndTheOverride) {
  struct Case {
    const char* name;
    std::optional<GraphicsMode> setting;
    bool tmux;
    bool answered;
    ColorDepth depth;
    GraphicsMode want;
  };
  const std::vector<Case> cases = {
      {"answered", std::nullopt, false, true, ColorDepth::Color256, GraphicsMode::Palette},
      {"tmux without an answer", std::nullopt, true, false, ColorDepth::Color256,
       GraphicsMode::Palette},
      {"no answer, truecolor", std::nullopt, false, false, ColorDepth::TrueColor,
       GraphicsMode::TrueColor},
      {"no answer, 256", std::nullopt, false, false, ColorDepth::Color256, GraphicsMode::Color256},
      {"no answer, 16", std::nullopt, false, false, ColorDepth::Color16, GraphicsMode::Color256},
      {"forced truecolor", GraphicsMode::TrueColor, false, true, ColorDepth::Color16,
       GraphicsMode::TrueColor},
      {"forced 256", GraphicsMode::Color256, true, true, ColorDepth::TrueColor,
       GraphicsMode::Color256},
      {"forced palette", GraphicsMode::Palette, false, false, ColorDepth::Color16,
       GraphicsMode::Palette},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(choose_graphics(c.setting, {"xterm", "", c.tmux}, c.answered, c.depth), c.want);
  }
  EXPECT_TRUE(palette_probe_needed(std::nullopt, {"xterm", "", false}));
  EXPECT_FALSE(palette_probe_needed(std::nullopt, {"tmux-256color", "", true}));
  EXPECT_FALSE(palette_probe_needed(GraphicsMode::TrueColor, {"xterm", "", false}));
}

TEST(Capabilities, TextSetsItsColoursWhereTheTableCanBeSetAndCellsHaveNoRgb) {
  struct Case {
    const char* name;
    ColorDepth depth;
    GraphicsMode graphics;
    bool sets;
  };
  const std::vector<Case> cases = {
      {"palette, 256 colours", ColorDepth::Color256, GraphicsMode::Palette, true},
      {"palette, 16 colours", ColorDepth::Color16, GraphicsMode::Palette, true},
      {"palette, true colour", ColorDepth::TrueColor, GraphicsMode::Palette, false},
      {"no palette, 256 colours", ColorDepth::Color256, GraphicsMode::Color256, false},
      {"no palette, 16 colours", ColorDepth::Color16, GraphicsMode::TrueColor, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text_sets_colour_table(c.depth, c.graphics), c.sets);
  }
}

TEST(Capabilities, ProbeSaysYesOnlyForAPaletteAnswerBeforeTheDeviceAttributes) {
  using Kind = TerminalInput::Kind;
  struct Case {
    const char* name;
    std::vector<Kind> replies;
    bool done, supported;
  };
  const std::vector<Case> cases = {
      {"answer then DA1", {Kind::PaletteReply, Kind::DeviceAttributes}, true, true},
      {"DA1 only", {Kind::DeviceAttributes}, true, false},
      {"answer after DA1 is late", {Kind::DeviceAttributes, Kind::PaletteReply}, true, false},
      {"nothing yet", {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PaletteProbe probe;
    for (Kind k : c.replies) probe.on_input({k, Key{}});
    EXPECT_EQ(probe.done(), c.done);
    EXPECT_EQ(probe.supported(), c.supported);
  }
}

}  // namespace
