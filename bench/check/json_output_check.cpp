// Runs one benchmark program briefly with JSON output: its standard output must parse as
// JSON and nothing else, and every benchmark in it must have run (none skipped by an error).
// Usage: bench_json_check BENCH_BINARY [BENCHMARK_ARGUMENTS...]

#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/brief_run.h"
#include "tests/support/child_process.h"

namespace {

// One short repetition of each: the check is of the output, not of the figures.
const std::vector<std::string> kArguments = {"--benchmark_format=json", "--benchmark_min_time=0.01",
                                             "--benchmark_repetitions=1"};

// The benchmarks that did not run, each with its reason; empty when all ran.
std::string failed_benchmarks(const nlohmann::json& benchmarks) {
  std::string failed;
  for (const nlohmann::json& b : benchmarks) {
    if (b.value("error_occurred", false)) {
      failed += "  " + b.value("name", "?") + ": " + b.value("error_message", "") + "\n";
    }
  }
  return failed;
}

}  // namespace

// Anything else thrown (out of memory) ends the check as a crash, which fails the test too.
int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape)
  if (argc < 2) {
    std::cerr << "usage: bench_json_check BENCH_BINARY [BENCHMARK_ARGUMENTS...]\n";
    return 2;
  }
  const std::string binary = argv[1];
  std::vector<std::string> args = kArguments;
  args.insert(args.end(), argv + 2, argv + argc);
  const ChildExit run = run_child(binary, args, std::filesystem::current_path(),
                                  {std::string(kBriefRunVariable) + "=1"});
  std::cerr << run.err;
  if (run.status != 0) {
    std::cerr << binary << ": did not run to the end\n";
    return 1;
  }
  const std::string& out = run.out;
  nlohmann::json report;
  try {
    report = nlohmann::json::parse(out);
  } catch (const nlohmann::json::parse_error& e) {
    std::cerr << binary << ": standard output is not JSON: " << e.what() << '\n';
    return 1;
  }
  const nlohmann::json& benchmarks = report["benchmarks"];
  if (!benchmarks.is_array() || benchmarks.empty()) {
    std::cerr << binary << ": no benchmarks in the report\n";
    return 1;
  }
  if (const std::string failed = failed_benchmarks(benchmarks); !failed.empty()) {
    std::cerr << binary << ": benchmarks that did not run:\n" << failed;
    return 1;
  }
  std::cout << binary << ": " << benchmarks.size() << " benchmarks, JSON only\n";
  return 0;
}
