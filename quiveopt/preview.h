#pragma once
// Menu item 7: the chosen picture in mode 13h with the palette rolling.

struct ProgramState;

void PICSHOW(ProgramState& s);
