// The real program, saving two different records in turn as fast as it can, killed with
// SIGKILL at random moments a few hundred times: the options file is always exactly its
// old content or one of the two records, and a temporary file a kill left behind is gone
// after the next save that completes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "quiveopt/password.h"
#include "quiveopt/program_state.h"
#include "tests/reliability/program_process.h"
#include "tests/support/record_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/temporaries.h"

namespace {

constexpr int kKills = 300;
constexpr int kCycles = 25;  // each saves palette 3, then palette 5
constexpr std::string_view kSettleMs = "100000";

OPT_RECORD_LAYOUT options_with(std::int16_t palette) {
  return options_record({.picture = '2', .palette = palette, .activate = 60, .speed = 4});
}

std::string saving_script() {
  std::string keys = "\\r";
  for (int i = 0; i < kCycles; ++i) keys += "2\\r3\\r8\\r2\\r5\\r8\\r";
  return keys;
}

// Starts the program in `dir` with the keys; its output goes nowhere.
pid_t start(const TempDir& dir, const std::string& keys) {
  return start_program(dir.str(),
                       {"--headless", "--keys", keys, "--settle-ms", std::string(kSettleMs)});
}

using Micros = std::chrono::microseconds;

// How long a run of `keys` takes from its start to its end, unkilled.
Micros run_time(const TempDir& dir, const std::string& keys) {
  const auto start_at = std::chrono::steady_clock::now();
  wait_for(start(dir, keys));
  return std::chrono::duration_cast<Micros>(std::chrono::steady_clock::now() - start_at);
}

TEST(KillTest, TheOptionsFileIsAlwaysOldOrAWholeRecord) {
  ASSERT_EQ(::access(kProgram, X_OK), 0) << kProgram;
  const std::string old_bytes = record_bytes(options_with(1));
  const std::string palette3 = record_bytes(options_with(3));
  const std::string palette5 = record_bytes(options_with(5));
  TempDir dir;
  dir.write("QUIVELON.OPT", old_bytes);
  const std::string keys = saving_script();

  // Kills from half-way through the start-up to the end of the saves, however fast this
  // build of the program is.
  const Micros started = run_time(dir, "\\r");
  const Micros saved_all = run_time(dir, keys);
  dir.write("QUIVELON.OPT", old_bytes);
  std::mt19937 rng(20261222);
  const long earliest_us = started.count() / 2;
  // The machine's load changes how long a run takes: a run that ends before its kill
  // narrows the window, so kills keep landing while the program runs.
  long latest_us = std::max(earliest_us + 1, static_cast<long>(saved_all.count()));
  int killed = 0, finished = 0, temporaries_left = 0, seen_old = 0, seen_3 = 0, seen_5 = 0;
  for (int attempt = 0; killed < kKills && attempt < 4 * kKills; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    const pid_t pid = start(dir, keys);
    ASSERT_GT(pid, 0);
    std::uniform_int_distribution<long> delay_us(earliest_us, latest_us);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
    ::kill(pid, SIGKILL);
    const int status = wait_for(pid);
    if (killed_by_sigkill(status)) {
      ++killed;
    } else {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
      ++finished;
      latest_us = std::max(earliest_us + 1, latest_us * 9 / 10);
    }
    const std::string now = dir.read("QUIVELON.OPT");
    ASSERT_TRUE(now == old_bytes || now == palette3 || now == palette5)
        << "options file of " << now.size() << " bytes";
    seen_old += now == old_bytes;
    seen_3 += now == palette3;
    seen_5 += now == palette5;
    if (temporaries(dir).empty()) continue;

    ++temporaries_left;
    const pid_t saver = start(dir, "\\r8\\r");
    ASSERT_EQ(wait_for(saver), 0);
    EXPECT_TRUE(temporaries(dir).empty()) << "the next completed save left the temporary";
    EXPECT_EQ(dir.read("QUIVELON.OPT"), now);
  }
  std::cout << "[ kill test ] " << killed + finished << " runs, each killed at random up to "
            << saved_all.count() / 1000 << " ms after its start (the time of " << 2 * kCycles
            << " saves unkilled), " << killed << " killed by SIGKILL, " << finished
            << " finished first; file afterwards: old " << seen_old << ", palette 3 " << seen_3
            << ", palette 5 " << seen_5 << "; " << temporaries_left
            << " kills left the temporary, each gone after the next save\n";
  EXPECT_EQ(killed, kKills) << "too few kills landed while the program ran";
  EXPECT_GT(seen_3 + seen_5, 0) << "no kill landed after a save";
}

}  // namespace
