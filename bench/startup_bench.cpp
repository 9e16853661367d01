// Start-up to the first screen in a pseudo-terminal: the program's password prompt, paired
// run by run with `dialog --msgbox`, a small curses program's first screen. The pty answers
// the terminal's probe at once, so what is measured is loading and starting. Counters: the
// first-screen times and the ratio of each pair (medians), each one's peak RSS, and the shared
// objects the program has mapped when its first screen is there.

#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/brief_run.h"
#include "tests/support/child_process.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kProgram[] = QUIVEOPT_BINARY_DIR "/quiveopt/quiveopt";
constexpr char kDialog[] = "/usr/bin/dialog";
// Every round of the probe ends with a DA1 request; a terminal that answers the colour query
// of the first at once and changes no colour (so the probe ends after its second round).
constexpr std::string_view kDeviceAttributesQuery = "\x1b[c";
constexpr std::string_view kFirstAnswer = "\x1b]4;16;rgb:0000/0000/8787\x1b\\\x1b[?62c";
constexpr std::string_view kLaterAnswer = "\x1b[?62c";
constexpr auto kLimit = std::chrono::seconds(5);

struct Start {
  double first_screen_ms = 0;
  double peak_rss_mb = 0;
  int shared_objects = 0;
  bool ok = false;
};

struct Run {
  std::vector<std::string> argv;
  std::string_view first_screen;  // text that shows the first screen is there
  std::string_view quit;          // keys that end the program
};

int shared_objects_of(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::set<std::string> objects;
  for (std::string line; std::getline(maps, line);) {
    const std::size_t path = line.find('/');
    if (path != std::string::npos && line.find(".so", path) != std::string::npos) {
      objects.insert(line.substr(path));
    }
  }
  return static_cast<int>(objects.size());
}

// Reads what the child writes for up to `ms`; false once it is gone.
bool pump(int master, std::string& output, int ms) {
  pollfd p{master, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return true;
  char buffer[4096];
  const ssize_t n = read(master, buffer, sizeof buffer);
  if (n <= 0) return false;
  output.append(buffer, static_cast<std::size_t>(n));
  return true;
}

Start start_in_pty(const Run& run) {
  const Clock::time_point started = Clock::now();
  // The terminal's own colour claims would change what the program asks.
  const auto [pid, master] =
      start_on_pty(run.argv[0], std::vector<std::string>(run.argv.begin() + 1, run.argv.end()),
                   QUIVEOPT_DATA_DIR, {"COLORTERM", "TMUX"});
  if (pid < 0) return {};
  Start start;
  std::string output;
  std::size_t asked_up_to = 0;  // the output looked through for DA1 requests
  bool answered_once = false;
  while (Clock::now() - started < kLimit && pump(master, output, 1)) {
    for (std::size_t at = output.find(kDeviceAttributesQuery, asked_up_to); at != std::string::npos;
         at = output.find(kDeviceAttributesQuery, asked_up_to)) {
      asked_up_to = at + kDeviceAttributesQuery.size();
      const std::string_view answer =
          std::exchange(answered_once, true) ? kLaterAnswer : kFirstAnswer;
      if (write(master, answer.data(), answer.size()) < 0) break;
    }
    if (output.find(run.first_screen) != std::string::npos) {
      start.first_screen_ms =
          std::chrono::duration<double, std::milli>(Clock::now() - started).count();
      start.shared_objects = shared_objects_of(pid);
      start.ok = write(master, run.quit.data(), run.quit.size()) > 0;
      break;
    }
  }
  int raw = 0;
  rusage usage{};
  while (wait4(pid, &raw, WNOHANG, &usage) == 0) {
    if (!pump(master, output, 10) || Clock::now() - started > 2 * kLimit) kill(pid, SIGKILL);
  }
  close(master);
  start.peak_rss_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return start;
}

// Medians, so a run disturbed by the rest of the machine does not decide.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void BM_FirstScreenAgainstDialog(benchmark::State& state) {
  if (access(kDialog, X_OK) != 0) {
    state.SkipWithError("dialog is not installed (Debian package dialog)");
    return;
  }
  const Run program{{kProgram}, "Enter Password:", "\x1c"};  // Ctrl-\ stands for Ctrl-Break
  const Run dialog{{kDialog, "--msgbox", "First screen", "6", "30"}, "First screen", "\r"};
  std::vector<double> program_ms, dialog_ms, ratios;
  double program_rss = 0, dialog_rss = 0;
  int objects = 0;
  for (auto _ : state) {
    const Start p = start_in_pty(program);
    const Start d = start_in_pty(dialog);
    if (!p.ok || !d.ok) {
      state.SkipWithError("a first screen did not come");
      return;
    }
    program_ms.push_back(p.first_screen_ms);
    dialog_ms.push_back(d.first_screen_ms);
    ratios.push_back(p.first_screen_ms / d.first_screen_ms);
    program_rss = std::max(program_rss, p.peak_rss_mb);
    dialog_rss = std::max(dialog_rss, d.peak_rss_mb);
    objects = p.shared_objects;
  }
  state.counters["program_ms"] = median(program_ms);
  state.counters["dialog_ms"] = median(dialog_ms);
  state.counters["ratio_to_dialog"] = median(ratios);
  state.counters["program_peak_rss_mb"] = program_rss;
  state.counters["dialog_peak_rss_mb"] = dialog_rss;
  state.counters["shared_objects"] = objects;
}
BENCHMARK(BM_FirstScreenAgainstDialog)
    ->Iterations(full_or_brief(30, 1))
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
