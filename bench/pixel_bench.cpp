// The pixel modes' costs at 640x480 (n = 2) for each shipped picture, decoded by the
// program: the sixel data's and the kitty PNG's encode (once per picture and size), one
// sixel update (the registers and the cached data) and one kitty update (the PNG with the
// new palette, base64), each stepping through the preview's palette roll.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "palmngr/palette.h"
#include "picture_machine.h"
#include "platform/pc.h"
#include "platform/terminal/graphics_render.h"
#include "platform/terminal/kitty_render.h"
#include "platform/terminal/sixel_render.h"

namespace {

using namespace terminal;
using picture_machine::Bytes;

// Decodes the pictures it finds once each, then times turning their pixels into two terminal
// graphics formats. main keeps the decoded pixels in a vector and registers four benchmarks per
// picture, which share them through a pointer. The encode benchmarks build the image inside the
// timed loop. The update benchmarks build it before the loop and time the palette changes, taking
// the colours from the snapshots that roll() collects.
constexpr PixelPlacement k640x480{2, 640, 480, 0, 0, 0, 0};
constexpr int kRollSteps = 240;

// The preview's DAC through one whole roll of palette 1.
std::vector<Colours> roll() {
  auto pc = std::make_unique<Pc>();
  auto palette = std::make_unique<PALETTE>();
  palette->INIT_PALETTE(*pc, 1);
  std::vector<Colours> steps;
  // The snapshot follows the roll, so steps[0] is the palette after one step, not the one
  // INIT_PALETTE sets.
  for (int i = 0; i < kRollSteps; ++i) {
    palette->ROLL_PALETTE(*pc, 255, true);
    steps.push_back(colours_of(pc->dac));
  }
  return steps;
}

// The machine lives just for this call; the pixels returned are a copy of its video memory.
Bytes shipped_pixels(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  picture_machine::Machine m(Bytes(std::istreambuf_iterator<char>(in), {}));
  return picture_machine::decoded_rows(m, kScreenWidth, kScreenHeight);
}

void BM_SixelEncode(benchmark::State& state, const Bytes* pixels) {
  std::size_t bytes = 0;
  // The image is built anew in each iteration, so the whole encode is timed. The size is
  // overwritten, not summed, as the same pixels are encoded each time.
  for (auto _ : state) {
    const SixelImage image(pixels->data(), k640x480);
    bytes = image.data().size();
    benchmark::DoNotOptimize(image.data().data());
  }
  state.counters["data_bytes"] = static_cast<double>(bytes);
}

void BM_SixelUpdate(benchmark::State& state, const Bytes* pixels) {
  // Static, because the library calls this function several times while it looks for an iteration
  // count, and once more per picture; the roll is computed on the first call.
  static const std::vector<Colours> steps = roll();
  const SixelImage image(pixels->data(), k640x480);
  std::size_t step = 0, bytes = 0;
  for (auto _ : state) {
    // The index wraps: with 240 steps, update 241 takes steps[0] again.
    const std::string out = image.render(steps[step++ % steps.size()]);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
  // The output's length may differ from palette to palette, so the counter is the mean over the
  // iterations.
  state.counters["bytes_per_update"] =
      static_cast<double>(bytes) / static_cast<double>(state.iterations());
}

// A new picture: its pixels scaled and compressed, and the first update with them.
void BM_KittyEncode(benchmark::State& state, const Bytes* pixels) {
  static const std::vector<Colours> steps = roll();
  std::size_t bytes = 0;
  for (auto _ : state) {
    // A fresh KittyImages each time, so nothing is carried over from an earlier update.
    KittyImages images;
    const std::string out = images.update(KittyPicture(pixels->data(), k640x480), steps[0]);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_KittyUpdate(benchmark::State& state, const Bytes* pixels) {
  static const std::vector<Colours> steps = roll();
  const KittyPicture picture(pixels->data(), k640x480);
  // Kept across iterations, unlike in BM_KittyEncode: the same picture comes back with other
  // colours, and building it is not timed.
  KittyImages images;
  std::size_t step = 0, bytes = 0;
  for (auto _ : state) {
    const std::string out = images.update(picture, steps[step++ % steps.size()]);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["bytes_per_update"] =
      static_cast<double>(bytes) / static_cast<double>(state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::pair<std::string, Bytes>> pictures;
  // A picture missing from the directory is passed over and gets no benchmarks.
  for (int n = 1; n <= 9; ++n) {
    const std::string name = "QUIV000" + std::to_string(n) + ".PIC";
    const std::filesystem::path file = std::filesystem::path(QUIVEOPT_DATA_DIR) / name;
    if (std::filesystem::exists(file)) pictures.emplace_back(name, shipped_pixels(file));
  }
  // Registered in a second loop because the benchmarks keep pointers into the vector: adding a
  // picture later could move the elements and leave those pointers dangling.
  for (const auto& [name, pixels] : pictures) {
    benchmark::RegisterBenchmark(("BM_SixelEncode/" + name).c_str(), BM_SixelEncode, &pixels)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_SixelUpdate/" + name).c_str(), BM_SixelUpdate, &pixels)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("BM_KittyEncode/" + name).c_str(), BM_KittyEncode, &pixels)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_KittyUpdate/" + name).c_str(), BM_KittyUpdate, &pixels)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
