#pragma once
// quivepic's command line: decode, encode, info, generate and starter-options.

// Returns the exit status: 0, 1 when a file cannot be read or written, 2 for usage errors.
int run_quivepic(int argc, const char* const* argv);
