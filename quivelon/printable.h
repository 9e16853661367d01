#pragma once
// Outside text (folder names, a picture name from the options file) made safe to print.

#include <string>
#include <string_view>

// Valid UTF-8 of printable characters passes; control characters (C0, DEL, C1), bytes
// that are not UTF-8 and backslashes come out as \xHH (a backslash as \\), so nothing
// printed can steer the terminal.
std::string printable(std::string_view text);

// Whether `text` holds a C0 control character or DEL.
bool has_control_character(std::string_view text);
