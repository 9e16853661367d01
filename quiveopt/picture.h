#pragma once
// The picture file reader (two 256-byte records, one read ahead) and the row decoder.

#include <cstdint>

struct ProgramState;

// A damaged header may ask for 65,535 rows of 65,535 columns. No picture within the
// screen writes more than a few times 64,000 pixels; 64 windows' worth of pixel writes
// ends any decode within milliseconds.
inline constexpr std::uint32_t kMaxPixelWrites = 64 * 0x10000;

void READ_PIC_FILE(ProgramState& s, void* P, std::int16_t LEN);
void EXPAND_PIC(ProgramState& s);
