#pragma once
// Menu item 7: the chosen picture in mode 13h with the palette rolling.

#include <cstdint>

struct ProgramState;

void PICSHOW(ProgramState& s);

// The preview's steps, shared with the saver.
// Mode 13h, the record's palette, then its picture; gives the DOS code of the picture's
// open (0 when it opened).
std::uint16_t show_picture(ProgramState& s);
// Waits OPT_DELAY ms (a negative delay as 0), then rolls every colour one place in the
// record's direction.
void roll_palette_step(ProgramState& s);
// OPT_DELAY for a speed: 10 ms a unit, a 16-bit product, so a speed from a damaged file
// wraps rather than overflows.
std::int16_t delay_for_speed(std::int16_t speed);
