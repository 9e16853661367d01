#pragma once
// Every control sequence the terminal frontend sends, and the openings of the replies it
// expects back, in one table: what is asked and what comes back can be read side by side.
// The appenders that build sequences with numbers in them are in escape_codes.h.

#include <string_view>

namespace terminal {

inline constexpr char kEsc = '\x1b';
inline constexpr char kBel = '\a';
inline constexpr std::string_view kCsi = "\x1b[";
inline constexpr std::string_view kStringTerminator = "\x1b\\";

// Screen, cursor, attributes.
inline constexpr std::string_view kSgrReset = "\x1b[0m";
inline constexpr std::string_view kClearScreen = "\x1b[2J";
inline constexpr std::string_view kEraseLine = "\x1b[2K";
// Raw mode sends it as it is: the cursor one line down (the screen scrolled at the bottom),
// its column kept.
inline constexpr char kLineFeed = '\n';
inline constexpr std::string_view kHideCursor = "\x1b[?25l";
inline constexpr std::string_view kShowCursor = "\x1b[?25h";
inline constexpr std::string_view kEnterAltScreen = "\x1b[?1049h";
inline constexpr std::string_view kLeaveAltScreen = "\x1b[?1049l";
inline constexpr std::string_view kAskFor80x25 = "\x1b[8;25;80t";

// The colour table: OSC 4 sets or asks one entry ("ESC ] 4 ; n ; colour"), OSC 10 and 11
// the default foreground and background, OSC 104 resets all or the entries named
// ("ESC ] 104 ; n"). The replies take the form of the set.
inline constexpr std::string_view kOsc = "\x1b]";
inline constexpr std::string_view kColourTablePrefix = "\x1b]4;";
inline constexpr std::string_view kResetPalette = "\x1b]104\x1b\\";
inline constexpr std::string_view kResetEntriesPrefix = "\x1b]104;";
// xterm repaints after colour-table changes only at a byte that cannot begin another
// change: a BEL-ended OSC 4 repaints the whole window at once, so a step of 240 would
// repaint 240 times. ST-ended changes followed by this CSI repaint once.
inline constexpr std::string_view kColourTableRepaint = "\x1b[m";

// DA1: every terminal answers it once it has read what came before; the reply is
// "CSI ? attributes c".
inline constexpr std::string_view kDeviceAttributesRequest = "\x1b[c";

// Window reports: the text area (CSI 4 ; height ; width t) and the cell (CSI 6 ; ... t) in
// pixels.
inline constexpr std::string_view kAskTextAreaPixels = "\x1b[14t";
inline constexpr std::string_view kAskCellPixels = "\x1b[16t";

// XTSMGRAPHICS: request CSI ? item ; action ; value S, reply CSI ? item ; status ; value... S.
inline constexpr std::string_view kAskFor256ColourRegisters = "\x1b[?1;3;256S";
// The value 0 is needed: xterm 379 does not answer a read without it.
inline constexpr std::string_view kReadColourRegisters = "\x1b[?1;1;0S";
// Asking for 256 sticks (xterm 379 -ti vt340 goes from 1024 to 256): the default back, on
// the way out.
inline constexpr std::string_view kResetColourRegisters = "\x1b[?1;2;0S";

// DECRQSS: asks a setting, here SGR ("DCS $ q m ST"); the reply is "DCS 1 $ r <SGR
// parameters> m ST" (xterm writes a 24-bit colour as 38:2::r:g:b), "DCS 0 $ r ST" for none.
inline constexpr std::string_view kAskSgrSetting = "\x1bP$qm\x1b\\";
inline constexpr std::string_view kSettingReplyStart = "\x1bP1$r";

// Pixels: a sixel image (DCS 9 ; 1 ; 0 q: square pixels, pixels not drawn stay as they
// are) and a kitty graphics command (APC G), which kitty also answers with an APC G.
inline constexpr std::string_view kSixelStart = "\x1bP9;1;0q";
inline constexpr std::string_view kKittyGraphicsStart = "\x1b_G";

}  // namespace terminal
