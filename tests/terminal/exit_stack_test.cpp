// The exit stack's order and the bell's rate limit.

#include "platform/terminal/exit_stack.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "platform/terminal/terminal_frontend.h"

namespace {

using namespace terminal;

// The failing step sits between two that record themselves, so 3 then 1 shows both the order and
// that the exception neither leaves run() nor stops the older step.
TEST(ExitStack, UndoesNewestFirstOnceEvenWhenOneFails) {
  // Declared outside the block because the destructor of `exits` still writes to it.
  std::vector<int> ran;
  {
    ExitStack exits;
    exits.push([&] { ran.push_back(1); });
    exits.push([] { throw std::runtime_error("restore failed"); });
    exits.push([&] { ran.push_back(3); });
    exits.run();
    EXPECT_EQ(ran, (std::vector<int>{3, 1}));
    exits.push([&] { ran.push_back(4); });
  }  // the destructor runs what was pushed after the first run, and only that
  EXPECT_EQ(ran, (std::vector<int>{3, 1, 4}));
}

// While the terminal is given back (job control), an exit leaves it alone: its undos ran
// when it was given back, and it may be the shell's now. The process's own always run.
TEST(ExitStack, AGivenBackTerminalKeepsOnlyTheProcessUndos) {
  for (const bool held : {true, false}) {
    SCOPED_TRACE(held ? "held" : "given back");
    std::vector<int> ran;
    ExitStack exits;
    exits.push_process([&] { ran.push_back(1); });
    exits.push([&] { ran.push_back(2); });
    exits.hold_terminal(false);
    exits.hold_terminal(held);
    exits.run();
    EXPECT_EQ(ran, held ? (std::vector<int>{2, 1}) : (std::vector<int>{1}));
  }
}

// The limit looks back over a sliding second of bells that rang. With rings at 0, 10, 20 and 30,
// one at 999 is dropped; at 1000 the first is a full second old and makes room.
TEST(BellLimiter, AtMostFourBellsInAnySecond) {
  struct Case {
    const char* name;
    std::vector<std::uint64_t> times;
    std::vector<bool> rung;
  };
  const std::vector<Case> cases = {
      {"a burst of six", {0, 1, 2, 3, 4, 5}, {true, true, true, true, false, false}},
      {"the fifth a second after the first",
       {0, 10, 20, 30, 999, 1000},
       {true, true, true, true, false, true}},
      {"spread out", {0, 300, 600, 900, 1200, 1500}, {true, true, true, true, true, true}},
      {"dropped bells do not count",
       {0, 1, 2, 3, 500, 1000, 1001},
       {true, true, true, true, false, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BellLimiter limiter;
    std::vector<bool> rung;
    for (std::uint64_t t : c.times) rung.push_back(limiter.allow(t + 5000));
    EXPECT_EQ(rung, c.rung);
  }
}

}  // namespace
