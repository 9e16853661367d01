// What the session chooses from what terminals answer: the reports real terminals gave
// (tests/data/terminal-replies/*.profile, recorded by
// tests/terminal_matrix/record_terminal_replies.sh, each terminal under Xvfb running
// `quiveopt --print-terminal`) read back into replies and environment, and detected again.

#include "platform/terminal/terminal_profile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace terminal;

// Replays recorded terminal reports through the detection code. A report is split into labelled
// lines, turned back into HostFacts and ProbeReplies, handed to detect_terminal, and the resulting
// profile is printed with format_profile and compared with the recording as text. The report is
// thus both input and expected output, so a changed label or wording in format_profile has to be
// matched in read_back and in the recordings. The later tests build facts and replies by hand for
// cases such as silence, control bytes and command-line choices.
std::string profile_file(const std::string& name) {
  std::ifstream in(
      std::string(QUIVEOPT_SOURCE_DIR) + "/tests/data/terminal-replies/" + name + ".profile",
      std::ios::binary);
  EXPECT_TRUE(in) << name;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The bytes a report's escaped value stands for: \xHH and \\ undone.
std::string unescaped(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      out += '\\';
      // Steps over the second backslash so it cannot start an escape of its own: the text \\x41
      // comes out as \x41, where looking at that backslash again would give \A.
      ++i;
    } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      // For \x1B this reads "1B" in base 16 and appends byte 27; adding 3 here and 1 in the loop
      // passes all four characters. A sequence cut short at the end of the text fails the length
      // check and is copied as it stands.
      out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Splits each line at its first colon, so a value may hold colons itself: "colour table change:
// read back as rgb:" keeps its last one. One leading space is dropped, further ones stay. When a
// label occurs twice, the later line wins.
std::map<std::string, std::string> lines_of(const std::string& report) {
  std::map<std::string, std::string> lines;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    const std::size_t colon = line.find(':');
    std::string value = line.substr(colon + 1);
    if (value.starts_with(' ')) value.erase(0, 1);
    lines[line.substr(0, colon)] = value;
  }
  return lines;
}

// Tests for "none" before unescaping, so it means that no reply came. An empty value is different:
// it becomes a reply of zero bytes.
std::optional<std::string> reply(const std::string& value) {
  if (value == "none") return std::nullopt;
  return unescaped(value);
}

// Reads two numbers with one character between them, so "8x16" gives width 8 and height 16. It is
// a template because the text area and the cell have separate types with the same two members.
template <typename Size>
std::optional<Size> pixels(const std::string& value) {
  if (value == "none") return std::nullopt;
  Size size;
  char x = 0;
  std::istringstream(value) >> size.width >> x >> size.height;
  return size;
}

struct Recorded {
  HostFacts host;
  ProbeReplies replies;
};

// The replies and the environment the report was made from.
Recorded read_back(const std::string& report) {
  // Not const, because operator[] adds an empty string for a label the report lacks. The text
  // fields then read as empty and the yes/no ones as false, while std::stoi throws on the numeric
  // ones.
  std::map<std::string, std::string> l = lines_of(report);
  Recorded r;
  r.host.term = unescaped(l["term"]);
  r.host.colorterm = unescaped(l["colorterm"]);
  r.host.terminfo_colours = std::stoi(l["terminfo colours"]);
  r.host.terminfo_direct = l["terminfo direct"] == "yes";
  r.host.in_tmux = l["multiplexer"].find("TMUX set") != std::string::npos;
  r.host.in_screen = l["multiplexer"].find("STY set") != std::string::npos;
  ProbeReplies& p = r.replies;
  char x = 0;
  std::string word;
  // The single character x takes the separator inside each pair, and word takes the text between
  // the cell counts and the pixel sizes, up to the next space.
  std::istringstream(l["window"]) >> p.window.cols >> x >> p.window.rows >> word >>
      p.window.xpixel >> x >> p.window.ypixel;
  p.table_asked = l["colour table entries read"] != "not asked";
  // The report holds how many entries were read but not their colours, so saved gets that many
  // default ones. "not asked" has to be ruled out first, since std::stoul would throw on it.
  if (p.table_asked) p.saved.resize(std::stoul(l["colour table entries read"]));
  // Any other text, such as "not read back", matches neither form and leaves proven at its
  // default.
  if (l["colour table change"] == "read back as rgb:") p.proven = ColourSyntax::Rgb;
  if (l["colour table change"] == "read back as #rrggbb") p.proven = ColourSyntax::Hash;
  PixelReplies& px = p.pixels;
  px.attributes_reply = reply(l["device attributes"]);
  px.sixel = l["sixel attribute"] == "yes";
  px.setting_reply = reply(l["decrqss sgr"]);
  px.true_colour = l["true colour read back"] == "yes";
  px.text_area = pixels<PixelSize>(l["text area"]);
  px.cell = pixels<CellSize>(l["cell reported"]);
  px.kitty_reply = reply(l["kitty"]);
  // An absent reply compares unequal to "OK", so silence and an error reply both give false.
  px.kitty = px.kitty_reply == "OK";
  px.registers_reply = reply(l["sixel registers reply"]);
  if (l["sixel registers"] != "none") px.colour_registers = std::stoi(l["sixel registers"]);
  px.sixel_refused = l["sixel refused"] == "yes";
  return r;
}

TerminalProfile detected(const std::string& name, const TerminalConfig& config = {}) {
  const Recorded r = read_back(profile_file(name));
  return detect_terminal(r.replies, r.host, config);
}

// Adding a terminal takes a .profile file and a row here. The row pins depth, mode and a word of
// the reason apart from the full text, so a new recording that changes a choice still fails until
// the row is changed too.
TEST(TerminalProfile, RecordedTerminalsGetTheirChoices) {
  struct Case {
    const char* terminal;
    ColourDepth colours;
    GraphicsMode graphics;
    const char* graphics_reason;  // a word of it
  };
  const std::vector<Case> cases = {
      // TERM=xterm's entry says 8; DECRQSS proves 24-bit.
      {"xterm", ColourDepth::TrueColour, GraphicsMode::Palette, "read back"},
      {"xterm-vt340", ColourDepth::TrueColour, GraphicsMode::Sixel, "sixel"},
      {"kitty", ColourDepth::TrueColour, GraphicsMode::Kitty, "kitty"},
      {"foot", ColourDepth::TrueColour, GraphicsMode::Sixel, "sixel"},
      // Ignores rgb: sets, so no change reads back; says OK to the kitty query.
      {"konsole", ColourDepth::TrueColour, GraphicsMode::Kitty, "kitty"},
      {"urxvt", ColourDepth::Colour256, GraphicsMode::Palette, "read back"},
      // No DECRQSS answer: the entry's 256.
      {"st", ColourDepth::Colour256, GraphicsMode::Palette, "read back"},
      {"mlterm", ColourDepth::Colour16, GraphicsMode::Sixel, "sixel"},
      // Answers the reads, never reads a change back, reports no pixel size.
      {"zutty", ColourDepth::Colour256, GraphicsMode::Colour256, "no pixels"},
      {"pterm", ColourDepth::Colour16, GraphicsMode::Colour256, "no pixels"},
      {"terminology", ColourDepth::Colour256, GraphicsMode::Colour256, "no pixels"},
      {"tmux", ColourDepth::Colour256, GraphicsMode::Palette, "tmux"},
      // Its own DA1, no colour-table answers: TERM=screen's 8.
      {"screen", ColourDepth::Colour8, GraphicsMode::Colour8, "no pixels"},
      {"vim", ColourDepth::TrueColour, GraphicsMode::TrueColour, "no pixels"},
      {"alacritty", ColourDepth::TrueColour, GraphicsMode::Palette, "read back"},
      {"xfce4-terminal", ColourDepth::TrueColour, GraphicsMode::Palette, "read back"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.terminal);
    const std::string recorded = profile_file(c.terminal);
    const TerminalProfile profile = detected(c.terminal);
    EXPECT_EQ(profile.colours.depth, c.colours);
    EXPECT_EQ(profile.graphics.graphics, c.graphics);
    EXPECT_NE(profile.graphics.reason.find(c.graphics_reason), std::string_view::npos)
        << profile.graphics.reason;
    // Every line as the program printed it in that terminal: the same choices, the same
    // reasons.
    EXPECT_EQ(format_profile(profile), recorded);
  }
}

// Without the options this recording gives true colour and kitty graphics, as the table above
// says, so neither expected value can come from detection.
TEST(TerminalProfile, CommandLineOverridesWhatTheTerminalSays) {
  TerminalConfig config;
  config.colours = ColourDepth::Colour16;
  config.graphics = GraphicsMode::Colour256;
  const TerminalProfile profile = detected("kitty", config);
  EXPECT_EQ(profile.colours.depth, ColourDepth::Colour16);
  EXPECT_EQ(profile.colours.reason, "--colors");
  EXPECT_EQ(profile.graphics.graphics, GraphicsMode::Colour256);
  EXPECT_EQ(profile.graphics.reason, "--graphics");
  const std::string report = format_profile(profile);
  // The newline in front ties the match to the start of a line.
  EXPECT_NE(report.find("\ncolors: 16 (--colors)\n"), std::string::npos) << report;
  EXPECT_NE(report.find("\ngraphics: 256 (--graphics)\n"), std::string::npos) << report;
}

TEST(TerminalProfile, NoAnswerLeavesTheEnvironmentToDecide) {
  HostFacts host;
  host.term = "xterm";
  host.terminfo_colours = 8;
  ProbeReplies silent;
  // Asked but unanswered: saved stays empty, so the report says 0 entries read where a table left
  // alone would say "not asked".
  silent.table_asked = true;
  silent.window = {80, 24, 0, 0};
  const TerminalProfile profile = detect_terminal(silent, host, {});
  EXPECT_FALSE(profile.table_answered);
  EXPECT_EQ(profile.colours.depth, ColourDepth::Colour8);
  // With no colour table and no pixel size, graphics falls back to the depth that the terminfo
  // count of 8 gave.
  EXPECT_EQ(profile.graphics.graphics, GraphicsMode::Colour8);
  EXPECT_EQ(profile.cell, std::nullopt);
  EXPECT_EQ(profile.pixels, PixelProtocol::None);
  const std::string report = format_profile(profile);
  EXPECT_NE(report.find("\ndevice attributes: none\n"), std::string::npos) << report;
  EXPECT_NE(report.find("\ncolour table entries read: 0\n"), std::string::npos) << report;
  EXPECT_NE(report.find("\ncolour table change: not read back\n"), std::string::npos) << report;
}

TEST(TerminalProfile, RepliesAndEnvironmentAreMadeSafeToPrint) {
  HostFacts host;
  // ESC ] 0 ; ... BEL sets a window title and ESC [2J clears the screen, so printed raw these
  // values would act on the terminal showing the report. The expected text spells ESC as the four
  // characters \x1B, the form unescaped() reads back.
  host.term = "evil\x1b]0;owned\x07";
  ProbeReplies replies;
  replies.pixels.kitty_reply = "E\x9b\x1b[2J";
  const std::string report = format_profile(detect_terminal(replies, host, {}));
  EXPECT_EQ(report.find('\x1b'), std::string::npos) << report;
  EXPECT_EQ(report.find('\x07'), std::string::npos) << report;
  EXPECT_NE(report.find("term: evil\\x1B]0;owned\\x07\n"), std::string::npos) << report;
}

// Inside tmux the palette is still asked for but the table is not saved, and the pixel questions
// go out with strings off. Asking nothing drops both groups. A forced sixel mode makes the palette
// needless but keeps the pixel questions.
TEST(TerminalProfile, RequestFollowsTheEnvironmentAndTheCommandLine) {
  HostFacts tmux;
  tmux.term = "tmux-256color";
  tmux.in_tmux = true;
  const ProbeRequest in_tmux = probe_request(tmux, {}, {80, 24, 0, 0});
  EXPECT_TRUE(in_tmux.palette);
  EXPECT_FALSE(in_tmux.save_table);
  // An ASSERT, because the next line dereferences the optional.
  ASSERT_TRUE(in_tmux.pixels);
  EXPECT_FALSE(in_tmux.pixels->strings);

  TerminalConfig quiet;
  quiet.ask_nothing = true;
  const ProbeRequest nothing = probe_request({}, quiet, {});
  EXPECT_FALSE(nothing.palette);
  EXPECT_FALSE(nothing.pixels);

  TerminalConfig sixel;
  sixel.graphics = GraphicsMode::Sixel;
  const ProbeRequest forced = probe_request({}, sixel, {});
  EXPECT_FALSE(forced.palette);
  ASSERT_TRUE(forced.pixels);
  EXPECT_TRUE(forced.pixels->sixel_forced);
}

}  // namespace
