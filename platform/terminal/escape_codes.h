#pragma once
// The control sequences the terminal frontend writes, appended to a byte string, and the
// colours of the standard 256- and 16-colour tables.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/terminal/capabilities.h"
#include "platform/vga.h"

namespace terminal {

inline constexpr std::string_view kCsi = "\x1b[";
inline constexpr std::string_view kSgrReset = "\x1b[0m";
inline constexpr std::string_view kClearScreen = "\x1b[2J";
inline constexpr std::string_view kHideCursor = "\x1b[?25l";
inline constexpr std::string_view kShowCursor = "\x1b[?25h";
inline constexpr std::string_view kEnterAltScreen = "\x1b[?1049h";
inline constexpr std::string_view kLeaveAltScreen = "\x1b[?1049l";
inline constexpr std::string_view kStringTerminator = "\x1b\\";
inline constexpr std::string_view kResetPalette = "\x1b]104\x1b\\";
inline constexpr std::string_view kAskFor80x25 = "\x1b[8;25;80t";
inline constexpr char kBel = '\a';

void append_number(std::string& out, unsigned value);
// Cursor to a 0-based row and column.
void append_cursor_to(std::string& out, int row, int col);

// The nearest entry of the 6x6x6 cube and grey ramp (16..255), whose colours do not
// depend on the terminal's theme.
int nearest_256(Rgb8 color);

// Text colours 0..15 (VGA order) in the given depth, as SGR parameters without the
// introducer: "38;2;r;g;b", "38;5;n" or "3n"/"9n".
void append_text_colour(std::string& out, int vga_colour, bool background, ColorDepth depth);

}  // namespace terminal
