#pragma once
// The password: its encoding, the check at start and what Change Password stores.

#include "platform/pstring.h"

struct ProgramState;

// Character i of an n-character text becomes (character OR n OR i*16); a pure function.
STRING13 ENCODE_PASSWORD(STRING13 IN_PSWD);
// Prompts on the bottom row and reads an unechoed entry up to Enter; true when it matches
// OPT_PASSWORD. Always false when the options file exists but could not be read.
bool PASS_PASSWORD(ProgramState& s);
// Stores the encoded entry in OPT_PASSWORD and fills the positions behind its length with
// every second character of the full expanded program name (0 behind that name).
void store_new_password(ProgramState& s, const STRING13& entry);
