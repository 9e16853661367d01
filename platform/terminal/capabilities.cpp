/*
 * Chooses the colour depth and the graphics mode, and drives the probe that tests whether
 * colour-table changes take effect. The choosers depend on their arguments alone: they go through
 * the evidence in a fixed order, the first match wins, and a setting beats it all. PaletteProbe is
 * a state machine fed from outside: request() gives a round's bytes, on_input() takes the replies,
 * and a DA1 reply moves it to the next round. The colours it saved feed the restore builders,
 * whose bytes undo the changes.
 */
#include "platform/terminal/capabilities.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/terminal/escape_codes.h"

namespace terminal {
namespace {

constexpr unsigned kTableEntries = 256;
// The colour table and, after it, the default foreground and background: mlterm draws its
// default background with entry 7 once that is set, and only OSC 11 gives it back.
constexpr unsigned kSavedEntries = kDefaultBackgroundEntry + 1;
// Test values unlike any terminal's defaults, one for each syntax.
constexpr Rgb8 kHashTest{0x12, 0x34, 0x56};
// Differs from the hash value, so a read-back in the hash round that still shows this colour
// proves nothing new.
constexpr Rgb8 kRgbTest{0x65, 0x43, 0x21};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Both name tables are searched in either direction, so a value or a word listed twice would only
// ever give its first entry.
constexpr std::array<std::pair<ColourDepth, std::string_view>, 4> kDepthNames = {{
    {ColourDepth::TrueColour, "truecolor"},
    {ColourDepth::Colour256, "256"},
    {ColourDepth::Colour16, "16"},
    {ColourDepth::Colour8, "8"},
}};
constexpr std::array<std::pair<GraphicsMode, std::string_view>, 7> kGraphicsNames = {{
    {GraphicsMode::Palette, "palette"},
    {GraphicsMode::TrueColour, "truecolor"},
    {GraphicsMode::Colour256, "256"},
    {GraphicsMode::Colour16, "16"},
    {GraphicsMode::Colour8, "8"},
    {GraphicsMode::Sixel, "sixel"},
    {GraphicsMode::Kitty, "kitty"},
}};

template <typename Value, std::size_t N>
std::string_view name_of(const std::array<std::pair<Value, std::string_view>, N>& names,
                         Value value) {
  const auto it = std::find_if(names.begin(), names.end(),
                               [value](const auto& entry) { return entry.first == value; });
  return it == names.end() ? "?" : it->second;
}

template <typename Value, std::size_t N>
std::optional<Value> named(const std::array<std::pair<Value, std::string_view>, N>& names,
                           std::string_view name) {
  // The match is exact and case-sensitive: "TrueColor" finds nothing.
  const auto it = std::find_if(names.begin(), names.end(),
                               [name](const auto& entry) { return entry.second == name; });
  if (it == names.end()) return std::nullopt;
  return it->first;
}

}  // namespace

std::string_view depth_name(ColourDepth depth) {
  return name_of(kDepthNames, depth);
}

std::string_view graphics_name(GraphicsMode graphics) {
  return name_of(kGraphicsNames, graphics);
}

std::optional<ColourDepth> depth_named(std::string_view name) {
  return named(kDepthNames, name);
}

std::optional<GraphicsMode> graphics_named(std::string_view name) {
  return named(kGraphicsNames, name);
}

// The order matters: the signs of 24-bit colour come before the 256-colour ones, so a TERM of
// xterm-256color whose entry has RGB or Tc still gets TrueColour.
ColourChoice choose_colours(std::optional<ColourDepth> setting, const HostFacts& host,
                            bool table_answered) {
  if (setting) return {*setting, "--colors"};
  if (host.colorterm == "truecolor" || host.colorterm == "24bit") {
    return {ColourDepth::TrueColour, "COLORTERM says 24-bit"};
  }
  const std::string_view term = host.term;
  if (term.ends_with("-direct")) return {ColourDepth::TrueColour, "TERM is a -direct entry"};
  if (host.terminfo_direct) return {ColourDepth::TrueColour, "TERM's entry has RGB or Tc"};
  if (term.find("256color") != std::string_view::npos) {
    return {ColourDepth::Colour256, "TERM names 256color"};
  }
  if (host.terminfo_colours >= 256) return {ColourDepth::Colour256, "TERM's entry has 256"};
  // With 8 colours in the entry but an answer from the table, the choice falls through to
  // Colour16.
  if (!table_answered && host.terminfo_colours == 8) {
    return {ColourDepth::Colour8, "TERM's entry has 8, the colour table did not answer"};
  }
  return {ColourDepth::Colour16, "nothing says more than 16"};
}

ColourDepth choose_colour_depth(std::optional<ColourDepth> setting, const HostFacts& host,
                                bool table_answered) {
  return choose_colours(setting, host, table_answered).depth;
}

GraphicsMode cell_graphics(ColourDepth depth) {
  switch (depth) {
    case ColourDepth::TrueColour:
      return GraphicsMode::TrueColour;
    case ColourDepth::Colour8:
      return GraphicsMode::Colour8;
    // Colour16 lands here too, so its cells are drawn from the 256-colour table.
    default:
      return GraphicsMode::Colour256;
  }
}

std::optional<Rgb8> parse_colour_reply(std::string_view colour) {
  if (!colour.starts_with("rgb:")) return std::nullopt;
  colour.remove_prefix(4);
  std::uint8_t parts[3] = {};
  for (std::uint8_t& part : parts) {
    // The last component has no slash after it: find gives npos, and min turns that into the rest
    // of the text.
    const std::size_t end = std::min(colour.find('/'), colour.size());
    // An empty component would make the divisor below zero, and four digits at most keep the
    // product within 32 bits. This also rejects "rgb:1/2", whose third component is empty.
    if (end == 0 || end > 4) return std::nullopt;
    unsigned value = 0;
    for (char c : colour.substr(0, end)) {
      const int digit = hex_value(c);
      if (digit < 0) return std::nullopt;
      value = value * 16 + static_cast<unsigned>(digit);
    }
    const unsigned most = (1u << (4 * end)) - 1;
    // Scales by the largest value the digits can hold, rounding to nearest: "8" gives (8 * 255 +
    // 7) / 15 = 136, and "1234" gives (4660 * 255 + 32767) / 65535 = 18, or 0x12.
    part = static_cast<std::uint8_t>((value * 255 + most / 2) / most);
    colour.remove_prefix(std::min(end + 1, colour.size()));
  }
  if (!colour.empty()) return std::nullopt;
  return Rgb8{parts[0], parts[1], parts[2]};
}

// Without the save round the probe starts at Rgb, so round() begins at 1 and saved() stays empty.
PaletteProbe::PaletteProbe(bool save_table, bool save_defaults)
    : stage_(save_table ? Stage::Save : Stage::Rgb),
      save_defaults_(save_defaults),
      saved_(kSavedEntries) {}

std::string PaletteProbe::request() const {
  std::string out;
  if (stage_ == Stage::Save) {
    for (unsigned i = 0; i < queries(); ++i) append_colour_query(out, i);
  } else if (stage_ != Stage::Finished) {
    const bool hash = stage_ == Stage::Hash;
    // The set goes out before the query, so the answer shows whether it took effect.
    append_colour_set(out, kProbeEntry, hash ? kHashTest : kRgbTest,
                      hash ? ColourSyntax::Hash : ColourSyntax::Rgb);
    out += kColourTableRepaint;
    append_colour_query(out, kProbeEntry);
  }
  return out += kDeviceAttributesRequest;
}

unsigned PaletteProbe::queries() const {
  switch (stage_) {
    case Stage::Save:
      return save_defaults_ ? kSavedEntries : kTableEntries;
    case Stage::Finished:
      return 0;
    default:
      return 1;
  }
}

// Hash is tried only after Rgb was proven. If it then fails, proven_ keeps Rgb, so the probe ends
// with the best syntax that worked.
void PaletteProbe::next_stage() {
  if (stage_ == Stage::Save) {
    stage_ = Stage::Rgb;
  } else if (stage_ == Stage::Rgb && proven_) {
    stage_ = Stage::Hash;
  } else {
    stage_ = Stage::Finished;
  }
}

void PaletteProbe::on_input(const TerminalInput& input) {
  if (finished()) return;
  // DA1 closes the round whatever has arrived: queries not answered by then count as unanswered.
  if (input.kind == TerminalInput::Kind::DeviceAttributes) {
    next_stage();
    return;
  }
  if (input.kind != TerminalInput::Kind::PaletteReply) return;
  if (stage_ == Stage::Save) {
    // A reply without an index cannot be placed and is dropped. The first reply for an entry is
    // kept, so a repeated one cannot replace it.
    if (input.index && *input.index < saved_.size() && !saved_[*input.index]) {
      saved_[*input.index] = input.colour;
    }
    return;
  }
  const std::optional<Rgb8> colour = parse_colour_reply(input.colour);
  if (!colour || (input.index && *input.index != kProbeEntry)) return;
  const bool hash = stage_ == Stage::Hash;
  // Compares parsed values, so the number of digits in the reply does not matter:
  // "rgb:6565/4343/2121" equals kRgbTest.
  if (*colour == (hash ? kHashTest : kRgbTest)) {
    proven_ = hash ? ColourSyntax::Hash : ColourSyntax::Rgb;
  }
}

SavedColours PaletteProbe::saved() const {
  SavedColours out;
  for (unsigned i = 0; i < kSavedEntries; ++i) {
    if (saved_[i]) out.push_back({i, *saved_[i]});
  }
  return out;
}

std::string colour_table_restore(const SavedColours& saved) {
  // The reset must come first, as it would wipe out the entries set back after it. With nothing
  // saved, the reset and the repaint are all that is sent.
  std::string out(kResetPalette);
  for (const SavedColour& s : saved) append_colour_set(out, s.index, s.colour);
  return out += kColourTableRepaint;
}

// Resets the probe entry alone, then sets its saved colour if there is one, leaving the other
// entries untouched.
std::string probe_entry_restore(const SavedColours& saved) {
  std::string out(kResetEntriesPrefix);
  append_number(out, kProbeEntry);
  out += kStringTerminator;
  for (const SavedColour& s : saved) {
    if (s.index == kProbeEntry) append_colour_set(out, s.index, s.colour);
  }
  return out += kColourTableRepaint;
}

bool names_multiplexer(std::string_view term) {
  return term.starts_with("tmux") || term.starts_with("screen");
}

bool palette_probe_needed(std::optional<GraphicsMode> setting) {
  return !setting || *setting == GraphicsMode::Palette;
}

bool pixel_probe_needed(std::optional<GraphicsMode> setting) {
  return !setting || is_pixel_mode(*setting);
}

bool is_pixel_mode(GraphicsMode graphics) {
  return graphics == GraphicsMode::Sixel || graphics == GraphicsMode::Kitty;
}

// Pixels win over the colour table, and tmux is accepted before `proven` is looked at. A setting
// is returned as it is, even where the probes found no support for it.
GraphicsChoice choose_graphics_mode(std::optional<GraphicsMode> setting, const HostFacts& host,
                                    bool proven, ColourDepth depth, PixelProtocol pixels) {
  if (setting) return {*setting, "--graphics"};
  if (pixels == PixelProtocol::Kitty) return {GraphicsMode::Kitty, "the kitty query said OK"};
  if (pixels == PixelProtocol::Sixel) {
    return {GraphicsMode::Sixel, "DA1 lists sixel, 256 registers or more"};
  }
  if (host.in_tmux) return {GraphicsMode::Palette, "tmux applies colour-table changes itself"};
  if (proven) return {GraphicsMode::Palette, "a colour-table change read back"};
  // An entry that says 16 colours is taken at its word where nothing proved more.
  if (depth == ColourDepth::Colour16 && host.terminfo_colours == 16) {
    return {GraphicsMode::Colour16, "no pixels, no colour table; TERM's entry has 16"};
  }
  // Colour16 gets here when the entry does not say exactly 16, and is then drawn in Colour256
  // cells.
  return {cell_graphics(depth), "no pixels, no colour table: cells in the colours chosen"};
}

GraphicsMode choose_graphics(std::optional<GraphicsMode> setting, const HostFacts& host,
                             bool proven, ColourDepth depth, PixelProtocol pixels) {
  return choose_graphics_mode(setting, host, proven, depth, pixels).graphics;
}

bool text_sets_colour_table(ColourDepth depth, GraphicsMode graphics, bool table_proven) {
  if (depth == ColourDepth::TrueColour) return false;
  // Palette mode is enough by itself, without proof. The modes that colour cells never set the
  // table, even when it is proven.
  return graphics == GraphicsMode::Palette || (is_pixel_mode(graphics) && table_proven);
}

}  // namespace terminal
