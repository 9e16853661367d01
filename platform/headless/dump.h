#pragma once
// --dump: the machine at the end of a run as JSON: how the run ended, the clock, the mode,
// the cursor, the text cells (as Unicode, as bytes, and their attributes), the DAC as
// shown, and the whole 64 KiB window in base64.

#include <cstdint>
#include <string>

struct Pc;
struct RunOutcome;

std::string dump_json(const Pc& pc, const RunOutcome& outcome, std::uint64_t clock_ms);
