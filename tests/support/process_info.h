#pragma once
// What /proc tells of another process: the files it has mapped, its environment, and the
// processes that run a program (on a display).

#include <sys/types.h>

#include <string>
#include <vector>

// The text of /proc/PID/maps; empty once the process is gone.
std::string maps_of(pid_t pid);
// Its variables as "NAME=value"; none when it is gone or not ours to read.
std::vector<std::string> environment_of(pid_t pid);
// The processes whose command name is `name`.
std::vector<pid_t> processes_named(const std::string& name);
// Those of them whose environment names X display `display` (":N"): the test's own, where
// the display is.
std::vector<pid_t> processes_on_display(const std::string& name, const std::string& display);
