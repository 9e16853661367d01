#pragma once
// The options file: one 37-byte OPT_RECORD_LAYOUT in the data directory.

#include <string_view>

#include "platform/dos.h"

struct ProgramState;

inline constexpr std::string_view kOptionsFileName = "QUIVELON.OPT";

// Replaces OPT_RECORD with the file's first record, as far as the file provides it. A
// missing file leaves the record as it is; one that is there but cannot be read also sets
// options_unreadable, which keeps the password gate shut.
void GET_PARMS(ProgramState& s);
// Writes OPT_RECORD as the whole file, never leaving it half written, and reloads it. A
// failed save keeps the edited values and says why.
ReplaceFailure SAVE_PARMS(ProgramState& s);
// "read-only file", "disk full", ...: the reason shown after "Options not saved: ".
std::string_view save_failure_text(ReplaceFailure failure);
