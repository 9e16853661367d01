#pragma once
// All text output in mode 3 and the menu's field input, through INT 10h on the shared REGS.

#include <cstdint>

#include "platform/pstring.h"

struct ProgramState;

// Writes TEXTSTR at (LINE, COL) in COLOR; the cursor ends behind the last character.
void WRITEXT(ProgramState& s, STRING255 TEXTSTR, std::uint8_t LINE, std::uint8_t COL,
             std::uint8_t COLOR);
// Only the low 8 bits of LINE and COL reach the BIOS.
void SET_CURSOR(ProgramState& s, std::int16_t LINE, std::int16_t COL);
// Blanks LEN cells and collects keys until Enter, or until a key arrives while LEN
// characters are held (that key is dropped). No key edits the field.
STRING13 READ_KBD(ProgramState& s, std::int16_t LINE, std::int16_t COL, std::uint8_t LEN,
                  std::uint8_t COLOR, bool ECHO);
