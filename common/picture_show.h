#pragma once
// What both programs do to show a picture: take the palette, find their folder, show the
// picture in mode 13h and roll its colours one step at a time.

#include <cstdint>
#include <string_view>

struct SaverState;

// The options' ranges: palettes 1 to 7, speeds 1 (fastest) to 20.
inline constexpr std::int16_t kFirstPalette = 1;
inline constexpr std::int16_t kLastPalette = 7;
inline constexpr std::int16_t kFastestSpeed = 1;
inline constexpr std::int16_t kSlowestSpeed = 20;

// PAL_PTR gets the run's palette; the heap stop (203) unwinds as ProgramExit.
void take_palette(SaverState& s);
// PROGRAM_PATH: the program's directory as FEXPAND of `dos_name`, the name DOS started it
// by, gives it. The name stays in the buffer behind the length, where Change Password
// reads it.
void set_program_path(SaverState& s, std::string_view dos_name);

// Mode 13h, the record's palette, then its picture; gives the DOS code of the picture's
// open (0 when it opened).
std::uint16_t show_picture(SaverState& s);
// Waits OPT_DELAY ms (a negative delay as 0), then rolls every colour one place in the
// record's direction.
void roll_palette_step(SaverState& s);
// OPT_DELAY for a speed: 10 ms a unit, a 16-bit product, so a speed from a damaged file
// wraps rather than overflows.
std::int16_t delay_for_speed(std::int16_t speed);
