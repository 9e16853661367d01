// The saver's costs: start to the first rolled frame on the headless frontend, its CPU
// share at speed 1 in a terminal in palette mode, the time from SIGTERM to its exit in a
// terminal of the argument's reported size, its CPU share, its X server's and its peak
// memory on a 1024x768 X server (Xvfb), on the root window and full screen, at speeds 1
// and 5, and the time from SIGTERM to its exit on the root window.

#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/brief_run.h"
#include "common/starter_record.h"
#include "platform/headless/headless_frontend.h"
#include "platform/pc.h"
#include "platform/run.h"
#include "quivelon/saver.h"
#include "quiveopt/program_state.h"
#include "screen_model.h"
#include "tests/quivelon/saver_binary.h"
#include "tests/support/child_process.h"
#include "tests/support/record_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb_server.h"

namespace {

using Clock = std::chrono::steady_clock;

const auto kCpuWindow =
    full_or_brief(std::chrono::milliseconds(2000), std::chrono::milliseconds(200));
constexpr auto kSettle = std::chrono::milliseconds(500);
constexpr auto kPoll = std::chrono::milliseconds(1);

// A folder with picture 1 and options at `speed`.
struct SaverFolder {
  TempDir dir;
  explicit SaverFolder(std::int16_t speed = 5) {
    OPT_RECORD_LAYOUT r = starter_record();
    r.OPT_SPEED = speed;
    dir.write("QUIVELON.OPT", record_bytes(r));
    std::filesystem::copy_file(std::filesystem::path(QUIVEOPT_DATA_DIR) / "QUIV0001.PIC",
                               dir.file("QUIV0001.PIC"));
  }
};

void BM_StartToFirstRolledFrame(benchmark::State& state) {
  const SaverFolder folder;
  for (auto _ : state) {
    auto pc = std::make_unique<Pc>();
    pc->dos.set_current_directory(folder.dir.str(), kSaverDosName);
    HeadlessFrontend frontend(parse_key_script("x"));  // ends it after the first step
    pc->frontend = &frontend;
    SaverNotes notes;
    const RunOutcome outcome = run_machine(*pc, [&notes](Pc& m) { return quivelon(m, notes); });
    benchmark::DoNotOptimize(outcome.exit_code);
  }
}
BENCHMARK(BM_StartToFirstRolledFrame)->Unit(benchmark::kMicrosecond);

double cpu_seconds_of_children() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Reads the terminal's side until `until`, as a terminal would; `answering` answers what
// it is asked, as xterm does, where given.
void drain(int master, Clock::time_point until, ScreenModel* answering = nullptr) {
  std::array<char, 65536> buffer{};
  for (auto now = Clock::now(); now < until; now = Clock::now()) {
    pollfd p{master, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
    if (poll(&p, 1, static_cast<int>(left.count()) + 1) != 1) continue;
    const ssize_t got = read(master, buffer.data(), buffer.size());
    if (got <= 0) return;
    if (answering == nullptr) continue;
    answering->feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    const std::string answers = answering->take_answers();
    if (write(master, answers.data(), answers.size()) < 0) return;
  }
}

void BM_CpuAtSpeed1InPaletteMode(benchmark::State& state) {
  const SaverFolder folder(1);
  for (auto _ : state) {
    const auto [pid, master] =
        start_on_pty(kSaver, {"--graphics=palette", "--colors=256"}, folder.dir.path());
    if (pid < 0) state.SkipWithError("the saver did not start on a pty");
    drain(master, Clock::now() + kSettle);  // start-up and the first picture
    const double cpu_before = cpu_seconds_of_children();
    const auto started = Clock::now();
    drain(master, started + kCpuWindow);
    if (write(master, "x", 1) != 1) state.SkipWithError("the terminal is gone");
    const auto ended = Clock::now();
    drain(master, ended + std::chrono::milliseconds(200));
    waitpid(pid, nullptr, 0);
    close(master);
    // Only the child's CPU while it rolled; its start and end are left out by the split.
    const double window = std::chrono::duration<double>(ended - started).count();
    state.counters["cpu_percent"] = 100.0 * (cpu_seconds_of_children() - cpu_before) / window;
  }
}
BENCHMARK(BM_CpuAtSpeed1InPaletteMode)->Iterations(1)->Unit(benchmark::kMillisecond);

// Arguments: the columns and rows the pty reports (65535 costs what 120 does), and whether
// the terminal answers (the exit then asks DA1 once more and reads up to its answer).
void BM_SigtermToExitInATerminal(benchmark::State& state) {
  const SaverFolder folder(1);
  const int size = static_cast<int>(state.range(0));
  for (auto _ : state) {
    ScreenModel terminal(std::min(size, 400), std::min(size, 120));
    ScreenModel* answering = state.range(1) != 0 ? &terminal : nullptr;
    const Pty pty = open_pty(size, size);
    const std::vector<std::string> env = {"TERM=xterm-256color"};
    const pid_t pid = spawn_on_pty(pty, kSaver, {}, folder.dir.path(), ChildOptions{env});
    close(pty.slave);
    if (pid < 0) state.SkipWithError("the saver did not start on a pty");
    drain(pty.master, Clock::now() + kSettle, answering);  // rolling by now
    const auto sent = Clock::now();
    kill(pid, SIGTERM);
    int status = 0;
    // Read on while it ends: a terminal takes what the exit writes.
    while (waitpid(pid, &status, WNOHANG) == 0) drain(pty.master, Clock::now() + kPoll, answering);
    const auto exited = Clock::now();
    close(pty.master);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 128 + SIGTERM) {
      state.SkipWithError("no clean exit");
    }
    state.SetIterationTime(std::chrono::duration<double>(exited - sent).count());
  }
}
BENCHMARK(BM_SigtermToExitInATerminal)
    ->Args({120, 0})
    ->Args({65535, 0})
    ->Args({120, 1})
    ->Args({65535, 1})
    ->UseManualTime()
    ->Iterations(full_or_brief(10, 1))
    ->Unit(benchmark::kMillisecond);

const auto kRootCpuWindow =
    full_or_brief(std::chrono::milliseconds(10000), std::chrono::milliseconds(500));

// The CPU `pid` has used, user and system, from /proc.
double cpu_seconds_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(in, text);
  // After the name in parentheses: the state (field 3) up to utime and stime (14 and 15).
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string skipped;
  for (int field = 3; field <= 13; ++field) fields >> skipped;
  unsigned long long user = 0, system = 0;
  fields >> user >> system;
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The peak resident memory of `pid`, in MB.
double peak_mb_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

void BM_CpuInTheXModes(benchmark::State& state) {
  const std::optional<std::string> xvfb = find_in_path("Xvfb");
  if (!xvfb) {
    state.SkipWithError("Xvfb is not installed (Debian package xvfb)");
    return;
  }
  const XvfbServer server(*xvfb);  // 1024x768
  const SaverFolder folder(static_cast<std::int16_t>(state.range(0)));
  for (auto _ : state) {
    const bool full_screen = state.range(1) != 0;
    ChildProcess saver(kSaver, {full_screen ? "--window" : "--root"}, folder.dir.path(),
                       {"DISPLAY=" + server.display(), "SDL_VIDEODRIVER=x11"});
    std::this_thread::sleep_for(kSettle);  // drawing and rolling by now
    const double saver_before = cpu_seconds_of(saver.pid());
    const double server_before = cpu_seconds_of(server.pid());
    const auto started = Clock::now();
    std::this_thread::sleep_for(kRootCpuWindow);
    const double window = std::chrono::duration<double>(Clock::now() - started).count();
    state.counters["cpu_percent"] = 100.0 * (cpu_seconds_of(saver.pid()) - saver_before) / window;
    state.counters["server_cpu_percent"] =
        100.0 * (cpu_seconds_of(server.pid()) - server_before) / window;
    state.counters["peak_mb"] = peak_mb_of(saver.pid());
    saver.signal(SIGINT);  // the same status in every mode
    if (saver.wait().status != 128 + SIGINT) state.SkipWithError("no clean exit");
  }
}
BENCHMARK(BM_CpuInTheXModes)
    ->ArgNames({"speed", "full_screen"})
    ->ArgsProduct({{1, 5}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_SigtermToExitOnTheRootWindow(benchmark::State& state) {
  const std::optional<std::string> xvfb = find_in_path("Xvfb");
  if (!xvfb) {
    state.SkipWithError("Xvfb is not installed (Debian package xvfb)");
    return;
  }
  const XvfbServer server(*xvfb);
  const SaverFolder folder(1);
  for (auto _ : state) {
    ChildProcess saver(kSaver, {"-root"}, folder.dir.path(),
                       {"DISPLAY=" + server.display(), "SDL_VIDEODRIVER=x11"});
    std::this_thread::sleep_for(kSettle);  // drawing and rolling by now
    const auto sent = Clock::now();
    saver.signal(SIGTERM);
    const ChildExit exit = saver.wait();
    const auto exited = Clock::now();
    if (exit.status != 0) state.SkipWithError("no clean exit");
    state.SetIterationTime(std::chrono::duration<double>(exited - sent).count());
  }
}
BENCHMARK(BM_SigtermToExitOnTheRootWindow)
    ->UseManualTime()
    ->Iterations(full_or_brief(10, 1))
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
