#pragma once
// The program's entry: start-up, password gate and the menu loop.

struct Pc;
struct ProgramState;

// Runs the options utility on `pc`; returns the exit code (0). Ctrl-Break and the heap
// stop unwind as ProgramExit.
int QUIVEOPT(Pc& pc);

// PROGRAM_PATH: the current DOS directory, where the options, help and pictures are.
void set_program_path(ProgramState& s);
