#pragma once
// The suite's JSON checks run each benchmark program briefly, with QUIVEOPT_BENCH_BRIEF
// set: what a benchmark measures over a span or a number of rounds then takes a short span
// and one round, enough to prove its output, not its figures. Run by hand, the full
// settings hold.

#include <cstdlib>

inline constexpr char kBriefRunVariable[] = "QUIVEOPT_BENCH_BRIEF";

inline bool brief_run() {
  const char* value = std::getenv(kBriefRunVariable);
  return value != nullptr && *value != '\0';
}

// `full` by hand, `brief` in the suite's check.
template <class T>
T full_or_brief(T full, T brief) {
  return brief_run() ? brief : full;
}
