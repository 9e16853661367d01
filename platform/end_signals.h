#pragma once
// SIGTERM, SIGINT, SIGHUP and SIGQUIT as the end of a window's run. A screen-saver daemon,
// a wrapper and a desktop's log-out may each send one, in any order and many at once: the
// first starts the end and the rest change nothing. The end is bounded, so a blocked X
// server cannot hold the process.

// Installs the handlers, once; later calls change nothing. From then on the first of the
// four signals is kept and every later one ignored until the process exits, and 200 ms
// after the first the process ends with its status, whatever it is doing. The status is
// `sigterm_status` for SIGTERM, 128 + the signal for the others.
void catch_end_signals(int sigterm_status);

// Gives the four signals their actions from before catch_end_signals back, for a process
// that goes on without a window; a signal that came meanwhile then acts as it would have.
void release_end_signals();

// The first signal caught; 0 while none came.
int end_signal();

// The status the first signal ends the process with; 0 while none came.
int end_signal_status();

// A descriptor that turns readable when the first signal comes, for poll; -1 while the
// handlers are not installed.
int end_signal_fd();
