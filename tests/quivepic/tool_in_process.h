/*
 * Calls run_quivepic with a C-style argument list and returns its status along with the captured
 * stdout and stderr, so tests can check all three.
 */
#pragma once
// quivepic run in the test's own process, its output captured.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/quivepic/cli.h"

struct Outcome {
  int status = 0;
  std::string out;
  std::string err;
};

inline Outcome quivepic(std::vector<std::string> args) {
  args.insert(args.begin(), "quivepic");
  std::vector<const char*> argv;
  argv.reserve(args.size());
  // These pointers borrow from args, which must stay unchanged until run_quivepic returns.
  for (const std::string& a : args) argv.push_back(a.c_str());
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  Outcome r;
  r.status = run_quivepic(static_cast<int>(argv.size()), argv.data());
  r.out = testing::internal::GetCapturedStdout();
  r.err = testing::internal::GetCapturedStderr();
  return r;
}
