#pragma once
// Saving the options file; reading it is shared with the saver (common/options_read.h).

#include <string_view>

#include "common/options_read.h"
#include "platform/dos.h"

struct ProgramState;

// Writes OPT_RECORD as the whole file, never leaving it half written, and reloads it. A
// failed save keeps the edited values and says why.
ReplaceFailure SAVE_PARMS(ProgramState& s);
// "read-only file", "disk full", ...: the reason shown after "Options not saved: ".
std::string_view save_failure_text(ReplaceFailure failure);
