#pragma once
// Mode set and the mode 13h drawing routines of the preview.

#include <cstdint>

struct SaverState;

void SETVIOMODE(SaverState& s, std::uint8_t MODENR);
void PLOT(SaverState& s, std::int16_t X, std::int16_t Y, std::uint8_t COLOR);
void SWAP(std::int16_t& FIRST, std::int16_t& SECOND);
void DRAW(SaverState& s, std::int16_t XX1, std::int16_t YY1, std::int16_t XX2, std::int16_t YY2,
          std::uint8_t COLOR);
void SHOW_PALETTE(SaverState& s);
