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
    std::optional<ColourDepth> setting;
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
  EXPECT_TRUE(palette_probe_needed(std::nullopt, {"xterm", "", false}));
  EXPECT_FALSE(palette_probe_needed(std::nullopt, {"tmux-256color", "", true}));
  EXPECT_FALSE(palette_probe_needed(GraphicsMode::TrueColour, {"xterm", "", false}));
}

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
