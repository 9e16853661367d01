#pragma once
// --dump: the machine at the end of a run as JSON: how the run ended, the clock, the mode,
// the cursor, the text cells (as Unicode, as bytes, and their attributes), the DAC as
// shown, and the whole 64 KiB window in base64.

#include <cstdint>
#include <string>
#include <string_view>

struct Pc;
struct RunOutcome;

std::string dump_json(const Pc& pc, const RunOutcome& outcome, std::uint64_t clock_ms);
// False, with `error` saying why, when the file cannot be written.
bool write_text_file(const std::string& path, std::string_view content, std::string& error);

// Standard base64 with padding.
std::string base64_encode(const std::uint8_t* data, std::size_t size);
