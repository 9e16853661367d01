#pragma once
// The picture file reader (two 256-byte records, one read ahead) and the row decoder.

#include <cstdint>

struct ProgramState;

void READ_PIC_FILE(ProgramState& s, void* P, std::int16_t LEN);
void EXPAND_PIC(ProgramState& s);
