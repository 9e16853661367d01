// The terminal frontend's costs: one palette step in palette mode (bytes and encode time
// for 240 entries, in each colour syntax), one full colouring frame at 160x50 cells, and,
// on a pseudo-terminal read by a slow consumer that answers the probe as a real terminal
// does, the palette steps a second, the colour-table updates and bytes a second, and the
// CPU time of the program, previewing and waiting at a menu; and how soon SIGTERM ends the
// preview after a storm of stops and continues.

#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/brief_run.h"
#include "common/picture_show.h"
#include "platform/bios.h"
#include "platform/pc.h"
#include "platform/terminal/graphics_render.h"
#include "platform/terminal/presenter.h"
#include "platform/terminal/terminal.h"
#include "platform/testing/forwarding_frontend.h"
#include "pty_session.h"
#include "quiveopt/preview.h"
#include "quiveopt/program_state.h"
#include "quiveopt/quiveopt.h"
#include "screen_model.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace terminal;
using Clock = std::chrono::steady_clock;

// A fractal-like picture: every cell differs from its neighbours, as in the real pictures.
void draw_rings(Pc& pc) {
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const double r = std::hypot(x - 160.0, (y - 100.0) * 1.2);
      pc.video_memory[static_cast<std::size_t>(y * kScreenWidth + x)] =
          static_cast<std::uint8_t>(16 + static_cast<int>(r * 1.7 + x * 0.3) % 240);
    }
  }
}

// One step of the preview's roll: colours 16..255 move by one, written through the ports.
void roll(Pc& pc, int step) {
  pc.PORT_OUT(kDacWriteIndex, 16);
  for (int i = 0; i < 240; ++i) {
    const int c = (i + step) % 240;
    pc.PORT_OUT(kDacData, static_cast<std::uint8_t>(c % 64));
    pc.PORT_OUT(kDacData, static_cast<std::uint8_t>((c * 3) % 64));
    pc.PORT_OUT(kDacData, static_cast<std::uint8_t>(63 - c % 64));
  }
}

// Argument: the colour syntax ("#rrggbb" 0, "rgb:rr/gg/bb" 1).
void BM_PaletteStepEncode(benchmark::State& state) {
  const auto syntax = static_cast<ColourSyntax>(state.range(0));
  auto pc = std::make_unique<Pc>();
  roll(*pc, 0);
  const Colours before = colours_of(pc->dac);
  roll(*pc, 1);
  const Colours after = colours_of(pc->dac);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string out = render_palette(&before, after, syntax);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_per_step"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PaletteStepEncode)
    ->Arg(static_cast<int>(ColourSyntax::Hash))
    ->Arg(static_cast<int>(ColourSyntax::Rgb))
    ->Unit(benchmark::kMicrosecond);

// The whole path of one step on the writer's side: the machine captured, compared with
// what the terminal shows, and the OSC 4 sequence made.
void BM_PaletteStepPresent(benchmark::State& state) {
  auto pc = std::make_unique<Pc>();
  bios_set_mode(*pc, kModeVga256);
  draw_rings(*pc);
  Presenter presenter(ColourDepth::Colour256, GraphicsMode::Palette,
                      PaletteOutput{ColourSyntax::Hash, colour_table_restore({})});
  MachineView view;
  capture(*pc, view);
  std::uint64_t now_ms = 0;
  presenter.present(view, now_ms);
  presenter.answered(now_ms);
  int step = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    roll(*pc, ++step);
    capture(*pc, view);
    now_ms += kPaletteIntervalMs;  // each step due, the last one answered at once
    bytes = presenter.present(view, now_ms).bytes.size();
    presenter.answered(now_ms);
  }
  state.counters["bytes_per_step"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PaletteStepPresent)->Unit(benchmark::kMicrosecond);

void BM_ColourFrame160x50(benchmark::State& state) {
  const auto mode = static_cast<GraphicsMode>(state.range(0));
  auto pc = std::make_unique<Pc>();
  draw_rings(*pc);
  roll(*pc, 0);
  const PictureArea area{0, 0, 160, 50};
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string out =
        render_picture(pc->video_memory.data(), area, colour_codes(colours_of(pc->dac), mode));
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_per_frame"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ColourFrame160x50)
    ->Arg(static_cast<int>(GraphicsMode::TrueColour))
    ->Arg(static_cast<int>(GraphicsMode::Colour256))
    ->Unit(benchmark::kMicrosecond);

// --- On a pseudo-terminal ---------------------------------------------------------------

const auto kPreviewTime = full_or_brief(std::chrono::seconds(10), std::chrono::seconds(1));
constexpr std::int16_t kMsPerSpeed = 10;
constexpr std::size_t kConsumerBytesPerSecond = 1'000'000;

struct ChildReport {
  std::uint64_t steps = 0;
  std::uint64_t own_us = 0;      // time spent outside DELAY
  std::uint64_t preview_us = 0;  // from the first step to the last
};

// Passes everything on to the terminal frontend, counting the preview's steps (one DELAY
// each) and the time the program spends between them.
class StepCounter : public ForwardingFrontend {
 public:
  explicit StepCounter(Frontend& terminal) : ForwardingFrontend(terminal) {}

  void delay(Pc& pc, std::uint32_t ms) override {
    const auto now = Clock::now();
    if (report_.steps++ == 0)
      first_ = now;
    else
      report_.own_us += micros(now - last_);
    ForwardingFrontend::delay(pc, ms);
    last_ = Clock::now();
  }

  ChildReport report() const {
    ChildReport r = report_;
    r.preview_us = micros(last_ - first_);
    return r;
  }

 private:
  static std::uint64_t micros(Clock::duration d) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(d).count());
  }
  ChildReport report_;
  Clock::time_point first_{}, last_{};
};

// The program's own preview of picture 1 in palette 1 at `speed`, until the parent's key.
ChildReport run_preview(Pc& pc, std::int16_t speed) {
  ProgramState s(pc);
  take_palette(s);
  set_program_path(s, kProgramName);
  s.OPT_RECORD.OPT_FILE_NAME.assign("QUIV0001.PIC");
  s.OPT_RECORD.OPT_PALETTE = 1;
  s.OPT_RECORD.OPT_SPEED = speed;
  s.OPT_DELAY = static_cast<std::int16_t>(speed * kMsPerSpeed);
  Frontend* terminal = pc.frontend;
  StepCounter counter(*terminal);
  pc.frontend = &counter;
  PICSHOW(s);
  pc.frontend = terminal;
  return counter.report();
}

struct PtyRun {
  ChildReport report;
  double cpu_seconds = 0;
  double wall_seconds = 0;
  std::size_t bytes = 0;          // written by the program
  std::size_t table_updates = 0;  // colour-table updates
  std::size_t images = 0;         // pixel images sent, by their introducer
  std::size_t glyphs = 0;         // cells written
  long peak_rss_kb = 0;           // the program's
};

// The pty as a terminal that shows pixels: a whole number of 8x16 cells in its pixel fields.
struct PtyTerminal {
  std::size_t bytes_per_second = kConsumerBytesPerSecond;
  bool pixel_fields = false;
  std::string_view image_start;  // counted in the output, none: not counted
  bool silent = false;           // answers nothing, DA1 neither (dvtm, a serial console)
  int cols = 160, rows = 50;     // as the pty reports them
};

// Where a child writes its report, named in its environment.
constexpr char kReportVariable[] = "QUIVEOPT_BENCH_REPORT";

void write_report(const ChildReport& report) {
  const char* path = std::getenv(kReportVariable);
  if (path == nullptr) return;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&report), sizeof report);
}

ChildReport read_report(const std::filesystem::path& path) {
  ChildReport report;
  std::ifstream in(path, std::ios::binary);
  if (!in.read(reinterpret_cast<char*>(&report), sizeof report)) return {};
  return report;
}

// The children's programs: the preview at the argument's speed, and a wait for one key.
int preview_program(Pc& pc, int speed) {
  write_report(run_preview(pc, static_cast<std::int16_t>(speed)));
  return 0;
}

int key_wait_program(Pc& pc, int) {
  READKEY(pc);
  return 0;
}

const bool kProgramsRegistered = register_pty_programs({
    {"preview", preview_program},
    {"key_wait", key_wait_program},
});

// Runs `program` under the terminal frontend on a pty read at the consumer's rate, in the
// folder where the pictures are.
PtyRun run_on_pty(const TerminalConfig& config, const PtyProgram& program,
                  std::chrono::seconds idle_for = std::chrono::seconds(0),
                  const PtyTerminal& pty = {}) {
  const int cols = pty.cols, rows = pty.rows;
  const Pty terminal_side =
      pty.pixel_fields ? open_pty(cols, rows, cols * 8, rows * 16) : open_pty(cols, rows);
  const TempDir report_dir;
  const std::filesystem::path report = report_dir.file("report");
  std::vector<std::string> env = pty_program_environment(config, program);
  env.insert(env.end(),
             {"TERM=xterm-256color", std::string(kReportVariable) + "=" + report.string()});
  const int master = terminal_side.master;
  const auto started = Clock::now();
  const pid_t pid =
      spawn_on_pty(terminal_side, pty_program_binary(), {}, QUIVEOPT_DATA_DIR, ChildOptions{env});
  close(terminal_side.slave);
  if (pid < 0) return {};
  PtyRun run;
  // Read as the bytes per second allow so far, in ticks of a millisecond: a terminal answers
  // DA1 as soon as it has read the frame before.
  std::vector<char> buffer(pty.bytes_per_second / 100);
  std::string tail;  // the end of the last read, where an introducer may start
  // Answers as a real terminal does; a huge size is modelled by its corner.
  ScreenModel terminal(std::min(cols, 400), std::min(rows, 120));
  if (pty.silent) terminal.behave_as(ModelTerminal::mute());
  for (;;) {
    int raw = 0;
    rusage usage{};
    if (wait4(pid, &raw, WNOHANG, &usage) == pid) {
      run.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
      run.peak_rss_kb = usage.ru_maxrss;
      break;
    }
    pollfd p{master, POLLIN, 0};
    const double allowed = static_cast<double>(pty.bytes_per_second) *
                               std::chrono::duration<double>(Clock::now() - started).count() -
                           static_cast<double>(run.bytes);
    const std::size_t share =
        std::min(buffer.size(), allowed > 0 ? static_cast<std::size_t>(allowed) : 0);
    // A pty hands over a few KB a read: read on until the share or nothing more.
    std::size_t n = 0;
    while (n < share && poll(&p, 1, 0) > 0) {
      const ssize_t got = read(master, buffer.data() + n, share - n);
      if (got <= 0) break;
      n += static_cast<std::size_t>(got);
    }
    if (n > 0) {
      const std::string_view got(buffer.data(), n);
      run.bytes += got.size();
      if (!pty.image_start.empty()) {
        const std::string seen = tail + std::string(got);
        for (std::size_t at = seen.find(pty.image_start); at != std::string::npos;
             at = seen.find(pty.image_start, at + 1)) {
          ++run.images;
        }
        tail = seen.substr(seen.size() - std::min(seen.size(), pty.image_start.size() - 1));
      }
      terminal.feed(got);
      const std::string answers = terminal.take_answers();
      if (!answers.empty() && write(master, answers.data(), answers.size()) < 0) break;
    }
    if (idle_for.count() > 0 && Clock::now() - started > idle_for) {
      idle_for = std::chrono::seconds(0);
      if (write(master, "q", 1) != 1) break;
    }
    usleep(1'000);
  }
  run.wall_seconds = std::chrono::duration<double>(Clock::now() - started).count();
  run.table_updates = terminal.counts().palette_updates;
  run.glyphs = terminal.counts().glyphs;
  run.report = read_report(report);
  close(master);
  return run;
}

// Arguments: palette mode chosen by the probe (0) or true colour (1), and the speed.
void BM_PtyPreview(benchmark::State& state) {
  const TerminalConfig config{
      ColourDepth::Colour256,
      state.range(0) == 0 ? std::nullopt : std::optional(GraphicsMode::TrueColour)};
  const auto speed = static_cast<std::int16_t>(state.range(1));
  for (auto _ : state) {
    const PtyRun run = run_on_pty(config, PtyProgram{"preview", speed}, kPreviewTime);
    const double seconds = static_cast<double>(run.report.preview_us) / 1e6;
    const double own_ms =
        run.report.steps ? run.report.own_us / 1000.0 / static_cast<double>(run.report.steps) : 0;
    const double ideal = seconds * 1000.0 / (speed * kMsPerSpeed + own_ms);
    state.counters["steps_per_s"] = static_cast<double>(run.report.steps) / seconds;
    state.counters["pct_of_ideal"] = 100.0 * static_cast<double>(run.report.steps) / ideal;
    state.counters["cpu_pct"] = 100.0 * run.cpu_seconds / run.wall_seconds;
    state.counters["table_updates_per_s"] = static_cast<double>(run.table_updates) / seconds;
    state.counters["bytes_per_s"] = static_cast<double>(run.bytes) / run.wall_seconds;
  }
}
BENCHMARK(BM_PtyPreview)
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// The preview at speed 1 in a pixel mode (argument: the GraphicsMode) on a pty read at
// 20 MB/s, about what kitty and mlterm take under Xvfb.
void BM_PtyPixelPreview(benchmark::State& state) {
  const auto mode = static_cast<GraphicsMode>(state.range(0));
  const TerminalConfig config{ColourDepth::Colour256, mode};
  const PtyTerminal pty{20'000'000, true, mode == GraphicsMode::Sixel ? "\x1bP" : "a=T"};
  for (auto _ : state) {
    const PtyRun run = run_on_pty(config, PtyProgram{"preview", 1}, kPreviewTime, pty);
    const double seconds = static_cast<double>(run.report.preview_us) / 1e6;
    state.counters["updates_per_s"] = static_cast<double>(run.images) / seconds;
    state.counters["bytes_per_update"] =
        run.images ? static_cast<double>(run.bytes) / static_cast<double>(run.images) : 0;
    state.counters["cpu_pct"] = 100.0 * run.cpu_seconds / run.wall_seconds;
  }
}
BENCHMARK(BM_PtyPixelPreview)
    ->Arg(static_cast<int>(GraphicsMode::Sixel))
    ->Arg(static_cast<int>(GraphicsMode::Kitty))
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// The preview at speed 1 in a terminal that answers nothing, read at the argument's bytes
// a second: paced by the clock, it still gets pictures at the VGA's rate (at most 66 a
// second), not one a second, where the terminal reads fast enough.
void BM_PtySilentPreview(benchmark::State& state) {
  PtyTerminal pty;
  pty.silent = true;
  pty.bytes_per_second = static_cast<std::size_t>(state.range(0));
  const int cells = fit_picture(pty.cols, pty.rows).width * fit_picture(pty.cols, pty.rows).rows;
  for (auto _ : state) {
    const PtyRun run = run_on_pty(TerminalConfig{}, PtyProgram{"preview", 1}, kPreviewTime, pty);
    const double seconds = static_cast<double>(run.report.preview_us) / 1e6;
    state.counters["updates_per_s"] = static_cast<double>(run.glyphs) / cells / seconds;
    state.counters["bytes_per_s"] = static_cast<double>(run.bytes) / run.wall_seconds;
    state.counters["cpu_pct"] = 100.0 * run.cpu_seconds / run.wall_seconds;
  }
}
BENCHMARK(BM_PtySilentPreview)
    ->Arg(kConsumerBytesPerSecond)
    ->Arg(20'000'000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// Peak memory of the preview in a terminal that reports the argument's columns and rows:
// 65535x65535 costs what a large terminal does.
void BM_PtyPreviewPeakMemory(benchmark::State& state) {
  PtyTerminal pty;
  pty.cols = pty.rows = static_cast<int>(state.range(0));
  for (auto _ : state) {
    const PtyRun run = run_on_pty(
        TerminalConfig{ColourDepth::Colour256, GraphicsMode::TrueColour}, PtyProgram{"preview", 1},
        full_or_brief(std::chrono::seconds(3), std::chrono::seconds(1)), pty);
    state.counters["peak_rss_mb"] = static_cast<double>(run.peak_rss_kb) / 1024.0;
    state.counters["steps"] = static_cast<double>(run.report.steps);
  }
}
BENCHMARK(BM_PtyPreviewPeakMemory)->Arg(120)->Arg(65535)->Iterations(1)->Unit(benchmark::kSecond);

// Waiting at a key for the idle time: the CPU the program uses meanwhile.
void BM_PtyIdleAtKeyWait(benchmark::State& state) {
  for (auto _ : state) {
    const PtyRun run = run_on_pty(TerminalConfig{}, PtyProgram{"key_wait"},
                                  full_or_brief(std::chrono::seconds(5), std::chrono::seconds(1)));
    state.counters["cpu_pct"] = 100.0 * run.cpu_seconds / run.wall_seconds;
  }
}
BENCHMARK(BM_PtyIdleAtKeyWait)->Iterations(1)->Unit(benchmark::kSecond);

// The preview after a storm of SIGTSTP and SIGCONT 10 ms apart and a last SIGCONT: the
// time from a SIGTERM to the exit, its drain included, on a terminal that answers at once.
void BM_PtySigtermAfterStopStorm(benchmark::State& state) {
  const int storm = full_or_brief(300, 20);
  for (auto _ : state) {
    PtyOptions options;
    options.directory = QUIVEOPT_DATA_DIR;
    PtySession s(TerminalConfig{ColourDepth::Colour256, GraphicsMode::Palette},
                 PtyProgram{"preview", 1}, options);
    const auto rolling = [](const ScreenModel& m) { return m.counts().palette_sets > 0; };
    if (!s.wait_for(rolling)) {
      state.SkipWithError("the preview did not start");
      return;
    }
    for (int i = 0; i < storm; ++i) {
      s.signal(i % 2 == 0 ? SIGTSTP : SIGCONT);
      s.wait_for([](const ScreenModel&) { return false; }, std::chrono::milliseconds(10));
    }
    s.signal(SIGCONT);
    s.screen().reset_counts();
    if (!s.wait_for([&](const ScreenModel& m) { return m.alt_screen() && rolling(m); })) {
      state.SkipWithError("the preview did not come back after the storm");
      return;
    }
    const auto sent = Clock::now();
    s.signal(SIGTERM);
    const std::optional<int> status = s.wait_exit();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
    if (status != 128 + SIGTERM) {
      state.SkipWithError("the preview did not end with SIGTERM's status");
      return;
    }
    state.counters["sigterm_to_exit_ms"] = ms;
    state.counters["storm_signals"] = storm;
  }
}
BENCHMARK(BM_PtySigtermAfterStopStorm)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// A child started by a pty run runs its program here instead of the benchmarks.
int main(int argc, char** argv) {
  if (const std::optional<int> status = run_requested_pty_program()) return *status;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
