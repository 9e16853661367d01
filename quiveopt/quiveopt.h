#pragma once
// The program's entry: start-up, password gate and the menu loop.

#include <string>
#include <string_view>
#include <vector>

struct Pc;
struct ProgramState;

// The name DOS started the program by. FEXPAND of it gives PROGRAM_PATH; main hands it to
// the platform, which keeps drive C: nameable with it.
inline constexpr std::string_view kProgramName = "QUIVEOPT.EXE";
// Before every message the program prints outside the emulated screen.
inline constexpr std::string_view kMessagePrefix = "quiveopt: ";

// The files the program takes from its folder: the options, the help and the pictures.
std::vector<std::string> data_file_names();
// The files the saver takes from the same folder: the options and the pictures.
std::vector<std::string> saver_file_names();

// Runs the options utility on `pc`; returns the exit code (0). Ctrl-Break and the heap
// stop unwind as ProgramExit.
int QUIVEOPT(Pc& pc);

// The start-up steps, for tools, tests and benchmarks that run part of the program.
// PAL_PTR gets the run's palette; the heap stop (203) unwinds as ProgramExit.
void take_palette(ProgramState& s);
// PROGRAM_PATH: the program's directory as FEXPAND gives it. The program name stays in the
// buffer behind the length, where Change Password reads it.
void set_program_path(ProgramState& s);
