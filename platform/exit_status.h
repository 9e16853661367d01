#pragma once
// The process exit statuses of every program of the project, besides a program's own codes.

inline constexpr int kFailureStatus = 1;  // what went wrong is said on stderr
inline constexpr int kUsageStatus = 2;    // the command line cannot be used

// A run ended by a terminating signal, as a shell reports it.
constexpr int signal_status(int signo) {
  return 128 + signo;
}
