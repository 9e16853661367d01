// The window's costs under SDL's offscreen driver: one text-mode frame and one mode 13h
// frame drawn into the window's texture, a whole presented frame, one averaged into a small
// window, and a preview at speed 1 for 5 s in real time (steps a second against the ideal
// 100); and the program's CPU for one palette step on a 1024x768 X root window (Xvfb), drawn
// by the X modes' own frontend.

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "bench/brief_run.h"
#include "common/picture_show.h"
#include "palmngr/palette.h"
#include "platform/bios.h"
#include "platform/pc.h"
#include "platform/run.h"
#include "platform/testing/forwarding_frontend.h"
#include "platform/window/window_frontend.h"
#include "platform/window/window_screen.h"
#include "platform/x11/x11_frontend.h"
#include "quiveopt/preview.h"
#include "quiveopt/program_state.h"
#include "quiveopt/quiveopt.h"
#include "tests/support/xvfb_server.h"

namespace {

using Clock = std::chrono::steady_clock;

// A text screen of every character in many colours and a picture of bands; `variant`
// shifts every cell and pixel.
std::unique_ptr<Pc> busy_machine(std::uint8_t mode, int variant) {
  auto pc = std::make_unique<Pc>();
  bios_set_mode(*pc, mode);
  for (std::size_t i = 0; i < pc->text.cells.size(); ++i) {
    pc->text.cells[i] =
        Cell{static_cast<std::uint8_t>(i + variant), static_cast<std::uint8_t>(i * 7 + variant)};
  }
  pc->text.cursor_row = 12;
  pc->text.cursor_col = 40;
  for (std::size_t i = 0; i < kScreenBytes; ++i) {
    pc->video_memory[i] = static_cast<std::uint8_t>(i / 97 + variant);
  }
  return pc;
}

std::unique_ptr<WindowFrontend> open_window(benchmark::State& state) {
  std::string error;
  auto window = WindowFrontend::open("QUIVEOPT", error);
  if (!window) state.SkipWithError(error.c_str());
  return window;
}

enum class Change { WholeText, CursorBlink, Graphics };

// One frame into the window's texture; two machines take turns, so every frame redraws
// (the text differs in every cell, the frame buffers in every pixel).
void BM_FrameToTexture(benchmark::State& state) {
  const auto change = static_cast<Change>(state.range(0));
  const auto window = open_window(state);
  if (!window) return;
  const std::uint8_t mode = change == Change::Graphics ? kModeVga256 : kModeText;
  const std::unique_ptr<Pc> pcs[2] = {busy_machine(mode, 0), busy_machine(mode, 1)};
  bool second = false;
  for (auto _ : state) {
    const bool cursor_on = second;
    window->screen().update(change == Change::CursorBlink ? *pcs[0] : *pcs[second], cursor_on);
    second = !second;
    benchmark::ClobberMemory();
  }
  static constexpr const char* kLabels[] = {"text 720x400, every cell", "text, cursor blink",
                                            "mode 13h 320x200"};
  state.SetLabel(kLabels[state.range(0)]);
}
BENCHMARK(BM_FrameToTexture)
    ->Arg(static_cast<int>(Change::WholeText))
    ->Arg(static_cast<int>(Change::CursorBlink))
    ->Arg(static_cast<int>(Change::Graphics))
    ->Unit(benchmark::kMicrosecond);

// Texture, copy to the 4:3 area and present, as a DELAY does when the DAC changed.
void BM_PresentedFrame(benchmark::State& state) {
  const auto frontend = open_window(state);
  if (!frontend) return;
  const auto pc = busy_machine(static_cast<std::uint8_t>(state.range(0)), 0);
  for (auto _ : state) {
    ++pc->text.cells[0].ch;
    pc->PORT_OUT(kDacWriteIndex, 0);
    pc->PORT_OUT(kDacData, pc->text.cells[0].ch);
    frontend->present(*pc);
  }
  state.SetLabel(pc->mode == kModeVga256 ? "mode 13h" : "text");
}
BENCHMARK(BM_PresentedFrame)->Arg(kModeText)->Arg(kModeVga256)->Unit(benchmark::kMicrosecond);

// A changed text frame presented in a window smaller than the picture, which averages it
// down: what each blink of the cursor or key costs at that size.
void BM_AveragedTextFrame(benchmark::State& state) {
  const auto frontend = open_window(state);
  if (!frontend) return;
  SDL_SetWindowSize(frontend->window(), 500, 400);
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(SDL_GetRenderer(frontend->window()), &w, &h);
  if (w != 500 || h != 400) return state.SkipWithError("the window kept its size");
  const std::unique_ptr<Pc> pcs[2] = {busy_machine(kModeText, 0), busy_machine(kModeText, 1)};
  bool second = false;
  for (auto _ : state) {
    frontend->present(*pcs[second]);
    second = !second;
  }
  state.SetLabel("text 720x400 averaged into 500x375");
}
BENCHMARK(BM_AveragedTextFrame)->Unit(benchmark::kMicrosecond);

// Ends the preview after a stretch of real time; counts the waits it began.
class TimedWindow : public ForwardingFrontend {
 public:
  TimedWindow(WindowFrontend& window, Clock::duration length)
      : ForwardingFrontend(window), end_(Clock::now() + length) {}

  void delay(Pc& pc, std::uint32_t ms) override {
    if (Clock::now() >= end_) throw RunStopped{RunState::Settled, 0, {}};
    ++steps;
    ForwardingFrontend::delay(pc, ms);
  }

  long steps = 0;

 private:
  Clock::time_point end_;
};

void BM_PreviewAtSpeed1(benchmark::State& state) {
  const auto kLength = full_or_brief(std::chrono::seconds(5), std::chrono::seconds(1));
  constexpr double kIdealPerSecond = 100.0;  // one step per 10 ms
  const auto window = open_window(state);
  if (!window) return;
  double per_second = 0;
  for (auto _ : state) {
    auto pc = std::make_unique<Pc>();
    // An empty directory, no picture: the bar is drawn and the palette rolls all the same.
    std::string dir = (std::filesystem::temp_directory_path() / "quiveopt-bench-XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) return state.SkipWithError("no temporary directory");
    pc->dos.set_current_directory(dir, kProgramName);
    auto s = std::make_unique<ProgramState>(*pc);
    take_palette(*s);
    s->OPT_RECORD.OPT_FILE_NAME.assign("QUIV0000.PIC");
    s->OPT_RECORD.OPT_PALETTE = 3;
    s->OPT_RECORD.OPT_SPEED = 1;
    s->OPT_DELAY = 10;
    TimedWindow frontend(*window, kLength);
    pc->frontend = &frontend;
    const Clock::time_point start = Clock::now();
    run_machine(*pc, [&](Pc&) {
      PICSHOW(*s);
      return 0;
    });
    const std::chrono::duration<double> took = Clock::now() - start;
    std::filesystem::remove(dir);
    per_second = static_cast<double>(frontend.steps) / took.count();
  }
  state.counters["steps_per_s"] = per_second;
  state.counters["of_ideal_pct"] = 100.0 * per_second / kIdealPerSecond;
}
BENCHMARK(BM_PreviewAtSpeed1)->Iterations(1)->Unit(benchmark::kSecond);

double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A palette step as the saver shows it on the root window: every colour moves on, and the
// frame goes to the server. The program's CPU only (all its threads); the server's copy
// and the wait for its reply are left out.
void BM_PaletteStepOnTheRootWindow(benchmark::State& state) {
  const std::optional<std::string> xvfb = find_in_path("Xvfb");
  if (!xvfb) return state.SkipWithError("Xvfb is not installed (Debian package xvfb)");
  const XvfbServer server(*xvfb);  // 1024x768
  setenv("DISPLAY", server.display().c_str(), 1);
  WindowConfig config;
  config.placement = WindowConfig::Placement::Root;
  std::string error;
  const std::unique_ptr<X11Frontend> frontend = X11Frontend::open(config, error);
  if (!frontend) return state.SkipWithError(error.c_str());
  const auto pc = busy_machine(kModeVga256, 0);
  frontend->present(*pc);  // the picture's indices are scaled once, before the steps
  const double before = process_cpu_seconds();
  for (auto _ : state) {
    std::rotate(pc->dac.stored.begin(), pc->dac.stored.begin() + 1, pc->dac.stored.end());
    frontend->present(*pc);
  }
  state.counters["shared_memory"] = frontend->shares_memory() ? 1 : 0;
  state.counters["cpu_ms_per_frame"] =
      1000.0 * (process_cpu_seconds() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PaletteStepOnTheRootWindow)->Unit(benchmark::kMicrosecond);

}  // namespace

// SDL's headless video driver: a window with pixels and no display.
int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
