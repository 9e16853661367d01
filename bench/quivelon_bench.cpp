// The saver's costs: start to the first rolled frame on the headless frontend, its CPU
// share at speed 1 in a terminal in palette mode, the time from SIGTERM to its exit in a
// terminal of the argument's reported size, its CPU share, its X server's and its peak
// memory on a 1024x768 X server (Xvfb), on the root window and full screen, at speeds 1
// and 5, the same on the root window against swirl, a classic X hack, and the time from
// SIGTERM to its exit on the root window.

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

// The CPU `pid` has used, user and system: its threads' run time from /proc, in
// nanoseconds (the clock ticks of /proc/PID/stat are 10 ms, as coarse as a 1 s span's whole
// figure at 1 %). A thread that has ended is no longer counted: the saver's, swirl's and the
// server's all live as long as the program.
double cpu_seconds_of(pid_t pid) {
  std::error_code ec;
  unsigned long long nanoseconds = 0;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
    std::ifstream in(task.path() / "schedstat");
    unsigned long long on_cpu = 0;
    if (in >> on_cpu) nanoseconds += on_cpu;
  }
  return static_cast<double>(nanoseconds) / 1e9;
}

// The peak resident memory of `pid`, in MB.
double peak_mb_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// What a program drawing on an X server costs over a span once it has settled: its CPU and
// the server's in that span, and its peak memory. Spans add up, peaks take the larger.
struct XCost {
  double seconds = 0, cpu_seconds = 0, server_cpu_seconds = 0, peak_mb = 0;

  XCost& operator+=(const XCost& other) {
    seconds += other.seconds;
    cpu_seconds += other.cpu_seconds;
    server_cpu_seconds += other.server_cpu_seconds;
    peak_mb = std::max(peak_mb, other.peak_mb);
    return *this;
  }
  double cpu_percent() const { return 100.0 * cpu_seconds / seconds; }
  double server_cpu_percent() const { return 100.0 * server_cpu_seconds / seconds; }
  double with_server_percent() const { return cpu_percent() + server_cpu_percent(); }
};

XCost cost_of_drawing(const ChildProcess& program, const XvfbServer& server, Clock::duration span) {
  std::this_thread::sleep_for(kSettle);  // drawing by now
  const double before = cpu_seconds_of(program.pid());
  const double server_before = cpu_seconds_of(server.pid());
  const auto started = Clock::now();
  std::this_thread::sleep_for(span);
  XCost cost;
  cost.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  cost.cpu_seconds = cpu_seconds_of(program.pid()) - before;
  cost.server_cpu_seconds = cpu_seconds_of(server.pid()) - server_before;
  cost.peak_mb = peak_mb_of(program.pid());
  return cost;
}

// The 1024x768 server the X benchmarks draw on; none, with the state skipped, without Xvfb.
std::optional<XvfbServer> x_server(benchmark::State& state) {
  const std::optional<std::string> xvfb = find_in_path("Xvfb");
  if (!xvfb) {
    state.SkipWithError("Xvfb is not installed (Debian package xvfb)");
    return std::nullopt;
  }
  return std::optional<XvfbServer>(std::in_place, *xvfb);
}

void BM_CpuInTheXModes(benchmark::State& state) {
  const std::optional<XvfbServer> server = x_server(state);
  if (!server) return;
  const SaverFolder folder(static_cast<std::int16_t>(state.range(0)));
  for (auto _ : state) {
    const bool full_screen = state.range(1) != 0;
    ChildProcess saver(kSaver, {full_screen ? "--window" : "--root"}, folder.dir.path(),
                       {"DISPLAY=" + server->display(), "SDL_VIDEODRIVER=x11"});
    const XCost cost = cost_of_drawing(saver, *server, kRootCpuWindow);
    state.counters["cpu_percent"] = cost.cpu_percent();
    state.counters["server_cpu_percent"] = cost.server_cpu_percent();
    state.counters["peak_mb"] = cost.peak_mb;
    saver.signal(SIGINT);  // the same status in every mode
    if (saver.wait().status != 128 + SIGINT) state.SkipWithError("no clean exit");
  }
}
BENCHMARK(BM_CpuInTheXModes)
    ->ArgNames({"speed", "full_screen"})
    ->ArgsProduct({{1, 5}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A classic X hack to measure the saver against, on the same server.
const std::filesystem::path kSwirl = "/usr/libexec/xscreensaver/swirl";
const auto kPairSpan =
    full_or_brief(std::chrono::milliseconds(10000), std::chrono::milliseconds(1000));
const int kPairRounds = full_or_brief(3, 1);

// The saver on the root window against swirl on it, at the argument's speed: rounds of one
// span each, the two in turn, each with its own start. The ratio is their CPU with the
// server's counted: (saver + server) / (swirl + server).
void BM_RootAgainstSwirl(benchmark::State& state) {
  if (!std::filesystem::exists(kSwirl)) {
    state.SkipWithError("swirl is not installed (Debian package xscreensaver-data)");
    return;
  }
  const std::optional<XvfbServer> server = x_server(state);
  if (!server) return;
  const SaverFolder folder(static_cast<std::int16_t>(state.range(0)));
  const std::vector<std::string> env = {"DISPLAY=" + server->display(), "SDL_VIDEODRIVER=x11"};
  for (auto _ : state) {
    XCost saver_cost, swirl_cost;
    for (int round = 0; round < kPairRounds; ++round) {
      ChildProcess saver(kSaver, {"--root"}, folder.dir.path(), env);
      saver_cost += cost_of_drawing(saver, *server, kPairSpan);
      saver.signal(SIGTERM);
      if (saver.wait().status != 0) state.SkipWithError("no clean exit");
      ChildProcess swirl(kSwirl, {"-root"}, folder.dir.path(), env);
      swirl_cost += cost_of_drawing(swirl, *server, kPairSpan);
      // It goes with its group as the child goes: a hack has no clean exit to check.
    }
    state.counters["cpu_percent"] = saver_cost.cpu_percent();
    state.counters["server_cpu_percent"] = saver_cost.server_cpu_percent();
    state.counters["peak_mb"] = saver_cost.peak_mb;
    state.counters["swirl_cpu_percent"] = swirl_cost.cpu_percent();
    state.counters["swirl_server_cpu_percent"] = swirl_cost.server_cpu_percent();
    state.counters["swirl_peak_mb"] = swirl_cost.peak_mb;
    state.counters["ratio"] = saver_cost.with_server_percent() / swirl_cost.with_server_percent();
  }
}
BENCHMARK(BM_RootAgainstSwirl)
    ->ArgName("speed")
    ->Apply([](benchmark::internal::Benchmark* b) {
      for (const int speed : full_or_brief(std::vector<int>{1, 5}, std::vector<int>{5})) {
        b->Arg(speed);
      }
    })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_SigtermToExitOnTheRootWindow(benchmark::State& state) {
  const std::optional<XvfbServer> server = x_server(state);
  if (!server) return;
  const SaverFolder folder(1);
  for (auto _ : state) {
    ChildProcess saver(kSaver, {"-root"}, folder.dir.path(),
                       {"DISPLAY=" + server->display(), "SDL_VIDEODRIVER=x11"});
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
