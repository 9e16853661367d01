#pragma once
// `--window`: runs a program in an SDL2 window in the process's current directory.

#include "platform/run.h"
#include "platform/window/window_config.h"

// Returns the process exit status: the program's exit code (255 when the window was
// closed, 128 + n after a terminating signal), or 1, with the reason on stderr, when no
// window can be opened.
int run_window(const ProgramFn& program, const WindowConfig& config = {});

// Whether a window could be opened here: a display and a video driver that starts.
bool window_display_available();
