// Whole-program runs on the headless frontend: start-up to the password prompt, and menu
// passes that each read their help lines from the file; the help display alone, for a help
// file of its lines and for one of 4 GiB (sparse) without a line end.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/headless/headless_frontend.h"
#include "platform/pc.h"
#include "platform/run.h"
#include "quiveopt/help.h"
#include "quiveopt/program_state.h"
#include "quiveopt/quiveopt.h"

namespace {

constexpr int kPasses = 100;
constexpr std::int64_t kHugeHelp = std::int64_t{4} << 30;

// A data directory with a help file of 35 lines of 60 characters, removed at the end.
class DataDir {
 public:
  DataDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "quiveopt-bench-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
    std::ofstream help(path_ / "QUIVELON.HLP", std::ios::binary);
    for (int line = 1; line <= 35; ++line)
      help << std::string(60, static_cast<char>('@' + line)) << "\r\n";
  }
  ~DataDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string str() const { return path_.string(); }
  // The help file as zeros of `size` bytes, written as a hole.
  void help_of_zeros(std::int64_t size) const {
    std::filesystem::resize_file(path_ / "QUIVELON.HLP", 0);
    std::filesystem::resize_file(path_ / "QUIVELON.HLP", static_cast<std::uintmax_t>(size));
  }

 private:
  std::filesystem::path path_;
};

RunOutcome run_once(const DataDir& dir, const KeyScript& script) {
  auto pc = std::make_unique<Pc>();
  pc->dos.set_current_directory(dir.str(), kProgramName);
  HeadlessFrontend frontend(script);
  pc->frontend = &frontend;
  return run_machine(*pc, QUIVEOPT);
}

void BM_StartToPasswordPrompt(benchmark::State& state) {
  const DataDir dir;
  const KeyScript none;
  for (auto _ : state) benchmark::DoNotOptimize(run_once(dir, none));
}
BENCHMARK(BM_StartToPasswordPrompt)->Unit(benchmark::kMicrosecond);

// Each pass selects item 3 (help lines 11 to 15) and enters a direction.
void BM_MenuPass(benchmark::State& state) {
  const DataDir dir;
  std::string keys = "\\r";
  for (int i = 0; i < state.range(0); ++i) keys += "3\\ri\\r";
  const KeyScript script = parse_key_script(keys);
  for (auto _ : state) benchmark::DoNotOptimize(run_once(dir, script));
  // Seconds per pass, start-up included once per run.
  state.counters["per_pass"] = benchmark::Counter(
      static_cast<double>(state.range(0)),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MenuPass)->Arg(kPasses)->Unit(benchmark::kMicrosecond);

// The help of items 1 to 9 in turn; the argument is the size of a help file of zeros (0:
// the 35 lines).
void BM_HelpOfEveryItem(benchmark::State& state) {
  const DataDir dir;
  if (state.range(0) > 0) dir.help_of_zeros(state.range(0));
  auto pc = std::make_unique<Pc>();
  pc->dos.set_current_directory(dir.str(), kProgramName);
  auto s = std::make_unique<ProgramState>(*pc);
  for (auto _ : state) {
    for (std::int16_t item = 1; item <= 9; ++item) DISPLAY_HELP(*s, item);
  }
}
BENCHMARK(BM_HelpOfEveryItem)->Arg(0)->Arg(kHugeHelp)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
