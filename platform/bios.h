#pragma once
// The BIOS and runtime services the program calls: INT 10h (AH 00h mode set, 02h cursor,
// 13h write string), the CRT unit's CLRSCR/READKEY/KEYPRESSED/DELAY, Randomize/Random.

#include <cstdint>

#include "platform/regs.h"

struct Pc;

inline constexpr std::uint8_t kIntVideo = 0x10;
inline constexpr std::uint8_t kVideoSetMode = 0x00;
inline constexpr std::uint8_t kVideoSetCursor = 0x02;
inline constexpr std::uint8_t kVideoWriteString = 0x13;

// Issues a software interrupt with the register block; only INT 10h is provided.
void INTR(Pc& pc, std::uint8_t intno, REGS& regs);

// INT 10h services, also used directly by the platform.
void bios_set_mode(Pc& pc, std::uint8_t mode);
void bios_set_cursor(Pc& pc, std::uint8_t row, std::uint8_t col);
void bios_write_string(Pc& pc, std::uint8_t row, std::uint8_t col, std::uint8_t attr,
                       const std::uint8_t* text, std::uint16_t count);

void CLRSCR(Pc& pc);
// Waits for a key; 0 then the scan code for a key without a character. Taking Ctrl-Break
// writes "^C" and a line end and ends the program with exit code 255.
std::uint8_t READKEY(Pc& pc);
bool KEYPRESSED(Pc& pc);
// Waits `ms` from the call; 0 waits 1 ms, about what a step took on the real machine.
void DELAY(Pc& pc, std::uint16_t ms);
void Randomize(Pc& pc);
std::uint16_t Random(Pc& pc, std::uint16_t n);
