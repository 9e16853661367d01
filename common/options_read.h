#pragma once
// Reading the options file: one 37-byte OPT_RECORD_LAYOUT in the program's folder.

#include <string>
#include <string_view>

struct SaverState;

inline constexpr std::string_view kOptionsFileName = "QUIVELON.OPT";

// The DOS path of `bare_name` in the program's folder (PROGRAM_PATH).
std::string data_file_name(const SaverState& s, std::string_view bare_name);

// Replaces OPT_RECORD with the file's first record, as far as the file provides it. A
// missing file, or another user's link (options_refusal), leaves the record as it is; one
// that is there but cannot be read also sets options_unreadable, which keeps the password
// gate shut. The file is walked to as
// platform/path_walk.h says, and options_held keeps what the walk found for the save.
void GET_PARMS(SaverState& s);
// Why the file could not be read ("Permission denied", "not a regular file", ...).
std::string options_unreadable_reason(const SaverState& s);
