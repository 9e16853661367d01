// READKEY, KEYPRESSED, DELAY and Ctrl-Break on the headless frontend.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/bios.h"
#include "platform/headless/headless_frontend.h"
#include "platform/pc.h"
#include "platform/run.h"

namespace {

// Drives the emulated keyboard and clock by script: keys are queued with the millisecond at which
// they arrive, and READKEY, KEYPRESSED and DELAY then meet them through the frontend the Pc points
// to. Where the run itself has to end, the body goes through run_machine, whose RunOutcome tells
// whether it exited, was left waiting for a key or settled. The last test needs no keys: it sets
// up a video state by hand and checks what platform_startup leaves of it.
constexpr std::uint8_t kScanF1 = 0x3B;
constexpr std::uint8_t kScanUp = 0x48;

// The Pc keeps the address of the fe inside this object, so a Machine has to stay where it was
// built.
struct Machine {
  std::unique_ptr<Pc> pc = std::make_unique<Pc>();
  HeadlessFrontend fe;
  Machine() { pc->frontend = &fe; }
};

TEST(ReadKey, CharactersComeInOrderAndExtendedKeysAsZeroThenScan) {
  Machine m;
  m.fe.add_key(Key::character('a', 0x1E), 0);
  m.fe.add_key(Key::extended(kScanF1), 0);
  m.fe.add_key(Key::character(3, 0x2E), 0);  // Ctrl-C is an ordinary character
  m.fe.add_key(Key::extended(kScanUp), 0);
  // Four keys give six reads, since each of the two extended keys takes two.
  std::vector<int> got(6);
  for (int& key : got) key = READKEY(*m.pc);
  EXPECT_EQ(got, (std::vector<int>{'a', 0, kScanF1, 3, 0, kScanUp}));
}

TEST(KeyPressed, ReportsWithoutConsumingAndSeesAPendingScanCode) {
  Machine m;
  EXPECT_FALSE(KEYPRESSED(*m.pc));
  m.fe.add_key(Key::extended(kScanUp), 0);
  EXPECT_TRUE(KEYPRESSED(*m.pc));
  EXPECT_TRUE(KEYPRESSED(*m.pc));
  EXPECT_EQ(READKEY(*m.pc), 0);
  EXPECT_TRUE(KEYPRESSED(*m.pc));  // the scan code is still to come
  EXPECT_EQ(READKEY(*m.pc), kScanUp);
  EXPECT_FALSE(KEYPRESSED(*m.pc));
}

TEST(KeyPressed, SeesAKeyOnlyOnceTheClockHasReachedIt) {
  Machine m;
  m.fe.add_key(Key::character('x'), 50);
  EXPECT_FALSE(KEYPRESSED(*m.pc));
  DELAY(*m.pc, 49);
  EXPECT_FALSE(KEYPRESSED(*m.pc));
  DELAY(*m.pc, 1);
  EXPECT_TRUE(KEYPRESSED(*m.pc));
}

TEST(Delay, WaitsFromTheCallAndZeroWaitsOneMillisecond) {
  Machine m;
  m.fe.add_key(Key::character('x'), 100'000);  // keeps the run from settling
  DELAY(*m.pc, 200);
  EXPECT_EQ(m.fe.clock_ms(), 200u);
  DELAY(*m.pc, 0);
  EXPECT_EQ(m.fe.clock_ms(), 201u);
  // The longest wait a 16-bit count can hold: 201 + 65535 = 65736.
  DELAY(*m.pc, 65535);
  EXPECT_EQ(m.fe.clock_ms(), 65736u);
}

TEST(ReadKey, WaitsForAKeyThatArrivesLater) {
  Machine m;
  m.fe.add_key(Key::character('z'), 750);
  EXPECT_EQ(READKEY(*m.pc), 'z');
  EXPECT_EQ(m.fe.clock_ms(), 750u);
}

TEST(CtrlBreak, IsQueuedInOrderAndEndsTheRunWith255AtTheCursor) {
  Machine m;
  m.fe.add_key(Key::character('a'), 0);
  m.fe.add_key(Key::brk(), 0);
  m.fe.add_key(Key::character('b'), 0);
  // Bottom row, so that the line end after ^C has to scroll: the ^ written at row 24, column 16 is
  // found at row 23.
  bios_set_cursor(*m.pc, 24, 16);
  int read_before_break = 0;
  RunOutcome r = run_machine(*m.pc, [&](Pc& pc) {
    EXPECT_EQ(READKEY(pc), 'a');
    ++read_before_break;
    // The break is now at the head of the queue; asking about it counts it as a key and does not
    // end the run.
    EXPECT_TRUE(KEYPRESSED(pc));
    READKEY(pc);
    ADD_FAILURE() << "Ctrl-Break did not end the run";
    return 0;
  });
  EXPECT_EQ(read_before_break, 1);
  EXPECT_EQ(r.state, RunState::Exited);
  EXPECT_EQ(r.exit_code, 255);
  // CR LF past the last row scrolled the screen up by one.
  EXPECT_EQ(m.pc->text.at(23, 16).ch, '^');
  EXPECT_EQ(m.pc->text.at(23, 17).ch, 'C');
  EXPECT_EQ(m.pc->text.at(24, 16).ch, ' ');
  EXPECT_EQ(m.pc->text.cursor_row, 24);
  EXPECT_EQ(m.pc->text.cursor_col, 0);
}

TEST(Headless, RunEndsWaitingWhenNoKeyIsLeft) {
  Machine m;
  m.fe.add_key(Key::character('q'), 10);
  RunOutcome r = run_machine(*m.pc, [](Pc& pc) {
    READKEY(pc);
    // The only key went to the first read, so this one can never be met, and the run ends without
    // an exit code.
    READKEY(pc);
    return 0;
  });
  EXPECT_EQ(r.state, RunState::Waiting);
  EXPECT_FALSE(r.exit_code.has_value());
}

TEST(Headless, RunSettlesBeforeADelayThatWouldPassTheSettleTime) {
  auto pc = std::make_unique<Pc>();
  HeadlessFrontend fe({}, 1000);
  pc->frontend = &fe;
  // Nobody reads this key, yet the settle time counts from its arrival: 500 + 1,000 = 1,500 ms.
  fe.add_key(Key::character('q'), 500);
  int steps = 0;
  RunOutcome r = run_machine(*pc, [&](Pc& p) {
    for (;;) {
      DELAY(p, 200);
      ++steps;
    }
    return 0;
  });
  EXPECT_EQ(r.state, RunState::Settled);
  EXPECT_EQ(steps, 7);  // 1,400 ms; the eighth wait would pass 1,500 ms
}

TEST(Headless, KeysWaitForRoomInAFullBuffer) {
  Machine m;
  const std::size_t n = KeyboardBuffer::kCapacity + 20;
  // Neighbouring keys differ, so a key lost or swapped at the buffer's edge shows at its index.
  auto ch = [](std::size_t i) { return static_cast<std::uint8_t>('A' + i % 26); };
  for (std::size_t i = 0; i < n; ++i) m.fe.add_key(Key::character(ch(i)), 0);
  for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(READKEY(*m.pc), ch(i)) << i;
}

}  // namespace

namespace {

TEST(Startup, GraphicsModeGivesWayToTextAndClrscrTakesTheCursorAttribute) {
  struct Case {
    const char* name;
    std::uint8_t mode;
    std::uint8_t attr_at_cursor;
    std::uint8_t expect_mode;
    std::uint8_t expect_clrscr_attr;
  };
  // Bit 7 of an attribute is blink and is dropped: 9Eh becomes 1Eh. From graphics the cell's 4Fh
  // does not count, and the result is the plain 07h.
  const Case cases[] = {
      {"text, plain", kModeText, 0x1E, kModeText, 0x1E},
      {"text, blinking", kModeText, 0x9E, kModeText, 0x1E},
      {"graphics", kModeVga256, 0x4F, kModeText, 0x07},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pc = std::make_unique<Pc>();
    pc->text.cursor_row = 3;
    pc->text.cursor_col = 9;
    pc->text.at(3, 9).attr = c.attr_at_cursor;
    pc->mode = c.mode;
    platform_startup(*pc);
    EXPECT_EQ(pc->mode, c.expect_mode);
    EXPECT_EQ(pc->clrscr_attr, c.expect_clrscr_attr);
  }
}

}  // namespace
