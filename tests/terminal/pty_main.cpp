// The terminal tests' main: a child the pty tests start runs its registered program here
// instead of the tests.

#include <gtest/gtest.h>

#include <optional>

#include "pty_session.h"

int main(int argc, char** argv) {
  if (const std::optional<int> status = run_requested_pty_program()) return *status;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
