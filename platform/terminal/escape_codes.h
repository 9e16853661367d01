#pragma once
// Control sequences with numbers in them, appended to a byte string (the fixed ones are
// in control_sequences.h), the colours of the standard 256- and 16-colour tables, and the
// entries text mode draws with.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/terminal/capabilities.h"
#include "platform/terminal/control_sequences.h"
#include "platform/vga.h"

namespace terminal {

void append_number(std::string& out, unsigned value);
// Cursor to a 0-based row and column.
void append_cursor_to(std::string& out, int row, int col);

// The nearest entry of the 6x6x6 cube and grey ramp (16..255), whose colours do not
// depend on the terminal's theme.
int nearest_256(Rgb8 colour);

// Text colours 0..15 (VGA order) in the given depth, as SGR parameters without the
// introducer: "38;2;r;g;b", "38;5;n" (n from text_entry), "3n"/"9n", or in 8 colours
// "3n"/"1;3n" (bold for bright) and "4n" for every background.
void append_text_colour(std::string& out, int vga_colour, bool background, ColourDepth depth);

// The nearest of the first `count` (8 or 16) VGA text colours.
int nearest_text_colour(Rgb8 colour, int count);

// The entry of the 256-colour table that shows VGA text colour 0..15: the nearest standard
// colour. Where we set the table, these 16 entries get the exact VGA colours, so a
// terminal that ignores OSC 4 still shows the nearest colours.
int text_entry(int vga_colour);

void append_colour_value(std::string& out, Rgb8 colour, ColourSyntax syntax);

// The default foreground and background (OSC 10 and 11) where an entry is named: colour
// replies carry them so, and a set or query of them is written as theirs.
inline constexpr unsigned kDefaultForegroundEntry = 256;
inline constexpr unsigned kDefaultBackgroundEntry = 257;

// One OSC 4 per colour, ended by ST: st applies only the first colour of a sequence,
// alacritty at most seven. A run of them ends with kColourTableRepaint.
void append_colour_set(std::string& out, unsigned index, Rgb8 colour, ColourSyntax syntax);
// The same with the colour as the terminal wrote it in a reply.
void append_colour_set(std::string& out, unsigned index, std::string_view colour_text);
// A query of one entry; BEL-ended, so rxvt-unicode ends its reply with BEL too.
void append_colour_query(std::string& out, unsigned index);

// The colour sets that put the 16 text entries to the VGA text colours.
const std::string& text_colour_table(ColourSyntax syntax);

}  // namespace terminal
