// The emulated PC's hot paths: the BIOS text path, a mode set, one palette load through
// the DAC ports, drawing the text screen, and a headless start to the first key wait.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/headless/headless_frontend.h"
#include "platform/pc.h"
#include "platform/run.h"
#include "platform/vga_text_pixels.h"
#include "quiveopt/quiveopt.h"

namespace {

void BM_WriteString80(benchmark::State& state) {
  auto pc = std::make_unique<Pc>();
  const std::string line(kTextCols, 'x');
  REGS regs;
  for (auto _ : state) {
    regs.AX = 0x1301;
    regs.BX = 0x001E;
    regs.CX = kTextCols;
    regs.DX = 0x0500;
    regs.es_bp = reinterpret_cast<const std::uint8_t*>(line.data());
    INTR(*pc, kIntVideo, regs);
    benchmark::DoNotOptimize(pc->text.cells.data());
  }
}
BENCHMARK(BM_WriteString80);

void BM_ModeSet(benchmark::State& state) {
  auto pc = std::make_unique<Pc>();
  const auto mode = static_cast<std::uint8_t>(state.range(0));
  for (auto _ : state) {
    bios_set_mode(*pc, mode);
    benchmark::DoNotOptimize(pc->video_memory.data());
  }
}
BENCHMARK(BM_ModeSet)->Arg(kModeText)->Arg(kModeVga256);

// What SETPALETTE does every animation step: the index, then 240 entries of three bytes.
void BM_DacPortWrites721(benchmark::State& state) {
  auto pc = std::make_unique<Pc>();
  std::uint8_t v = 0;
  for (auto _ : state) {
    pc->PORT_OUT(kDacWriteIndex, 16);
    for (int i = 0; i < 720; ++i) pc->PORT_OUT(kDacData, v++);
    benchmark::DoNotOptimize(pc->dac.stored.data());
  }
}
BENCHMARK(BM_DacPortWrites721);

// A frame of the window frontend: every cell, a glyph in its colours.
void BM_RenderTextScreen(benchmark::State& state) {
  TextScreen text;
  for (std::size_t i = 0; i < text.cells.size(); ++i) {
    text.cells[i] = Cell{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 7)};
  }
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kTextPixelWidth * kTextPixelHeight * 3));
  for (auto _ : state) {
    render_text_screen(text, rgb.data(), kTextPixelWidth * 3);
    benchmark::DoNotOptimize(rgb.data());
  }
}
BENCHMARK(BM_RenderTextScreen)->Unit(benchmark::kMicrosecond);

// An empty directory: no options file, as on a first start.
void BM_HeadlessStartToFirstKeyWait(benchmark::State& state) {
  std::string dir = (std::filesystem::temp_directory_path() / "quiveopt-bench-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) {
    state.SkipWithError("cannot make a directory");
    return;
  }
  for (auto _ : state) {
    auto pc = std::make_unique<Pc>();
    pc->dos.set_current_directory(dir, kProgramName);
    HeadlessFrontend frontend;
    pc->frontend = &frontend;
    const RunOutcome outcome = run_machine(*pc, QUIVEOPT);
    if (outcome.state != RunState::Waiting) {
      state.SkipWithError("the program did not wait for a key");
      break;
    }
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_HeadlessStartToFirstKeyWait)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
