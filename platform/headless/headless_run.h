#pragma once
// `--headless`: one run of a program on the headless frontend, started in the process's
// current directory, with the dump and the screenshot written when the run ends and the
// frames as they are presented.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "platform/headless/headless_frontend.h"
#include "platform/run.h"

// The longest settle time taken: one day of virtual time, run in seconds. Much more would
// keep a preview rolling for minutes of real time.
inline constexpr std::uint32_t kMaxSettleMs = 24 * 60 * 60 * 1000;

struct HeadlessOptions {
  KeyScript keys;
  std::uint64_t settle_ms = 1000;
  std::optional<std::uint32_t> seed;
  std::string dump_path;        // empty: no dump
  std::string screenshot_path;  // empty: no screenshot
  std::string frames_dir;       // empty: no frames
  std::uint32_t frame_every = 1;
};

// Returns the process exit status: the program's exit code when it exited, else 0; 1 when
// the current directory is unknown, the frames folder is missing or an output file cannot
// be written. The run's message and any failure go to `diagnostics`.
int run_headless(const HeadlessOptions& options, const Program& program, std::ostream& diagnostics);
