#pragma once
// `--window`: runs a program in an SDL2 window in the process's current directory. A
// program reaches these through the window module (platform/window_module.h).

#include "platform/run.h"
#include "platform/window_config.h"

// Returns the process exit status: the program's exit code (255 when the window was
// closed, 128 + n after a terminating signal), or 1, with the reason on stderr, when no
// window can be opened. The window's title is the program's DOS name without its
// extension, as a DOS box shows it.
int run_window(const Program& program, const WindowConfig& config = {});

// Whether a window could be opened here: a display and a video driver that starts.
bool window_display_available();
