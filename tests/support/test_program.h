#pragma once
// A program of a test's own, as its main would hand it to the platform.

#include <utility>

#include "platform/run.h"

inline constexpr char kTestPrefix[] = "testprog: ";

inline Program test_program(ProgramFn entry) {
  return Program{"TESTPROG.EXE", kTestPrefix, std::move(entry)};
}
