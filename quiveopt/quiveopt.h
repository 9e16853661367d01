#pragma once
// The program's entry: start-up, password gate and the menu loop.

#include <string>
#include <string_view>
#include <vector>

struct Pc;

// The name DOS started the program by. FEXPAND of it gives PROGRAM_PATH; main hands it to
// the platform, which keeps drive C: nameable with it.
inline constexpr std::string_view kProgramName = "QUIVEOPT.EXE";
// Before every message the program prints outside the emulated screen.
inline constexpr std::string_view kMessagePrefix = "quiveopt: ";

// The files the program takes from its folder: the options, the help and the pictures.
std::vector<std::string> data_file_names();

// Runs the options utility on `pc`; returns the exit code (0). Ctrl-Break and the heap
// stop unwind as ProgramExit.
int QUIVEOPT(Pc& pc);
