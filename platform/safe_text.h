#pragma once
// Text from outside (a path, a file's bytes, a command-line value) made safe to print on a
// terminal: nothing in it can start an escape sequence or a control function.

#include <string>
#include <string_view>

// Each control byte (00h-1Fh, 7Fh), each byte of a C1 code (U+0080-U+009F in UTF-8) and
// each byte that is not part of valid UTF-8 becomes \xHH; a backslash becomes \\, so the
// result reads back to the exact bytes. Valid UTF-8 of printable characters stays as it is.
std::string safe_text(std::string_view outside);

// Whether `text` holds a C0 control character or DEL.
bool has_control_character(std::string_view text);

// One word for /bin/sh and for a screenrc: single quotes, a quote as '\''.
std::string shell_quote(std::string_view word);
