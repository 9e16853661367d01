// Whole previews on the headless frontend: scripted keys at virtual times.

#include "quiveopt/preview.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "common/picture_show.h"
#include "platform/bios.h"
#include "platform/headless/headless_frontend.h"
#include "platform/run.h"
#include "quiveopt/quiveopt.h"
#include "tests/preview/decode_rig.h"
#include "tests/support/keys.h"

namespace {

// READKEY is expected to give this byte on its own once the preview has used up the 0 that comes
// before it.
constexpr std::uint8_t kScanUp = 0x48;

// Builds the expected table for palette `gen` on a throwaway Pc, which lives until the end of the
// INIT_PALETTE statement. The machine under test is not involved, so its DAC can be compared with
// the result.
PALETTEREGISTER built(int gen) {
  auto p = std::make_unique<PALETTE>();
  p->INIT_PALETTE(*std::make_unique<Pc>(), static_cast<std::int16_t>(gen));
  return p->COLOR;
}

// The table after `steps` rolls over the whole range with DIR `dir`; true moves the
// colours toward lower indices.
PALETTEREGISTER rolled(const PALETTEREGISTER& t, int steps, bool dir) {
  PALETTEREGISTER out = t;
  // C++ `%` keeps the sign of the dividend, so 240 is added before the second reduction to bring
  // the shift into 0..239. One step with `dir` false gives -1, then 239. A negative `steps` works
  // the same way, which the direction test relies on.
  const int shift = ((dir ? steps : -steps) % 240 + 240) % 240;
  // Entries 0 to 15 keep the values copied from `t`. With a shift of 3, entry 16 takes t[19] and
  // entry 255 wraps to t[18], since (239 + 3) % 240 is 2.
  for (int i = 16; i < 256; ++i) out[i] = t[16 + (i - 16 + shift) % 240];
  return out;
}

// One machine for one preview, set up as the menu leaves it.
struct PreviewRun {
  // The machine holds the address of the member `fe`, so a PreviewRun has to stay where it was
  // built. The starting values are palette 1, a nonzero direction and speed 5, which makes a step
  // 50 ms.
  PreviewRun() {
    rig.pc->frontend = &fe;
    take_palette(*rig.s);
    options(1, 1, 5);
  }

  // Call this before show(). The speed must keep speed * 10 within 16 bits, because OPT_DELAY
  // holds the product.
  void options(std::int16_t palette, std::uint8_t direction, std::int16_t speed) {
    rig.s->OPT_RECORD.OPT_PALETTE = palette;
    rig.s->OPT_RECORD.OPT_DIRECTION = direction;
    rig.s->OPT_RECORD.OPT_SPEED = speed;
    rig.s->OPT_DELAY = static_cast<std::int16_t>(speed * 10);  // as the menu sets it
  }
  void keys(std::string_view typed, std::uint64_t at_ms) { fe.type(typed, at_ms); }

  // The 0 returned here becomes the exit code when PICSHOW comes back by itself, so another code
  // means that the run ended inside the preview. The clock and the machine carry over to a second
  // call.
  RunOutcome show() {
    return run_machine(*rig.pc, [&](Pc&) {
      PICSHOW(*rig.s);
      return 0;
    });
  }

  // The roll covers entries 16 to 255, so the first 16 must still hold the default VGA colours. A
  // failed ASSERT leaves this helper, not the calling test, which goes on with its later checks.
  void expect_dac(const PALETTEREGISTER& t) const {
    for (int i = 0; i < 16; ++i)
      ASSERT_EQ(rig.pc->dac.stored[i], kVgaDefaultDac[i]) << "entry " << i;
    for (int i = 16; i < 256; ++i) {
      ASSERT_EQ(rig.pc->dac.stored[i], (DacEntry{t[i].RED, t[i].GRN, t[i].BLU})) << "entry " << i;
    }
  }
  // The bar is 256 pixels wide and eleven rows high, and each pixel's colour index equals its
  // column, so it shows the whole DAC. The rows around it, from 182 down, and the columns from 256
  // on must be 0.
  void expect_bar() const {
    for (int y = 182; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        const bool in_bar = x < 256 && y >= 185 && y <= 195;
        ASSERT_EQ(rig.pixel(x, y), in_bar ? x : 0) << "pixel " << x << "," << y;
      }
    }
  }
  void expect_blank_picture_area() const {
    for (int off = 0; off < 182 * 320; ++off)
      ASSERT_EQ(rig.pc->video_memory[off], 0) << "offset " << off;
  }

  DecodeRig rig;
  HeadlessFrontend fe;
};

// The fixture gives each test one machine. Tests that loop over cases build their own PreviewRun
// per case instead, since the fixture's clock, options and DAC would carry over from one case to
// the next.
class PreviewTest : public ::testing::Test, protected PreviewRun {};

// Each step waits, rolls the palette once and then takes one key. All three keys arrive at 20 ms,
// inside the first wait. At 50 ms the first "+" makes the delay 40, at 90 ms the second makes it
// 30, and at 120 ms Esc ends the preview.
TEST_F(PreviewTest, ThreeKeysInOneWaitAreTakenOnePerStep) {
  keys("++" + kEscText, 20);
  RunOutcome r = show();
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(rig.s->OPT_RECORD.OPT_SPEED, 3);
  EXPECT_EQ(rig.s->OPT_DELAY, 30);
  EXPECT_EQ(fe.clock_ms(), 50u + 40u + 30u);  // three waits, each at the speed then set
  // The step that takes Esc has already rolled, so three keys mean three rolls.
  expect_dac(rolled(built(1), 3, true));
  EXPECT_FALSE(rig.s->CONTPROC);
  EXPECT_EQ(rig.pc->mode, kModeVga256);
}

TEST_F(PreviewTest, PaletteKeyStepsOnAndRestartsTheRoll) {
  struct Case {
    std::int16_t from;
    std::int16_t to;
    const char* keys;
  };
  // Palette 7 wraps to 1, and 0 counts up to 1 like any other number. The last case presses the
  // key twice, in both letter cases, to go from 3 to 5.
  const Case cases[] = {{6, 7, "P"}, {7, 1, "p"}, {0, 1, "P"}, {3, 5, "pP"}};
  for (const Case& c : cases) {
    SCOPED_TRACE("palette " + std::to_string(c.from) + " keys " + c.keys);
    PreviewRun t;
    t.options(c.from, 1, 2);
    t.keys(c.keys, 0);
    t.keys(kEscText, 0);
    ASSERT_EQ(t.show().exit_code, 0);
    // For the case that ends on palette 7 the record alone is checked, not the colours.
    EXPECT_EQ(t.rig.s->OPT_RECORD.OPT_PALETTE, c.to);
    // Built anew by the last P, then rolled once by the step that took Esc.
    if (c.to != 7) t.expect_dac(rolled(built(c.to), 1, true));
  }
}

TEST_F(PreviewTest, DirectionKeyFlipsAndTwiceRestores) {
  struct Case {
    std::uint8_t from;
    const char* keys;
    std::uint8_t to;
  };
  // Any nonzero direction counts as true, and a flip stores 0 or 1: from 5, one press gives 0, not
  // some other nonzero value.
  const Case cases[] = {{1, "d", 0}, {0, "D", 1}, {5, "d", 0}, {1, "dD", 1}, {0, "dd", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("keys ") + c.keys + " from " + std::to_string(c.from));
    PreviewRun t;
    t.options(3, c.from, 1);
    t.keys(c.keys, 0);
    t.keys(kEscText, 0);
    ASSERT_EQ(t.show().exit_code, 0);
    EXPECT_EQ(t.rig.s->OPT_RECORD.OPT_DIRECTION, c.to);
    // The first step rolls the old way, then each step the way the key before it left.
    const bool first = c.from != 0;
    const int presses = static_cast<int>(std::string(c.keys).size());
    // `net` counts rolls toward lower indices, less those the other way. From 1 with "dD" the
    // three steps give +1, -1, +1, so 1. From 1 with "d" they cancel to 0 and the table is as
    // built. From 0 with "dd" the sum is -1, which rolled() accepts.
    int net = first ? 1 : -1;
    bool dir = first;
    for (int k = 0; k < presses; ++k) {
      dir = !dir;
      net += dir ? 1 : -1;
    }
    t.expect_dac(rolled(built(3), net, true));
  }
}

TEST_F(PreviewTest, SpeedKeysLimitOnlyTheirOwnSide) {
  struct Case {
    std::int16_t speed;
    char key;
    std::int16_t want_speed;
  };
  // "-" adds 1 and then caps at 20, while "+" subtracts 1 and then raises to at least 1. Neither
  // key corrects a value beyond the other's limit: 25 with "+" becomes 24, and -5 with "-" becomes
  // -4, yet 25 with "-" drops to 20.
  const Case cases[] = {{20, '-', 20}, {1, '+', 1},  {0, '-', 1},   {0, '+', 1},   {25, '-', 20},
                        {25, '+', 24}, {-5, '+', 1}, {-5, '-', -4}, {10, '-', 11}, {10, '+', 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE("speed " + std::to_string(c.speed) + " key " + c.key);
    PreviewRun t;
    t.options(1, 1, c.speed);
    t.keys(std::string(1, c.key) + kEscText, 0);
    ASSERT_EQ(t.show().exit_code, 0);
    EXPECT_EQ(t.rig.s->OPT_RECORD.OPT_SPEED, c.want_speed);
    // The key must change the delay along with the speed, or the next wait would still run at the
    // old pace.
    EXPECT_EQ(t.rig.s->OPT_DELAY, c.want_speed * 10);
  }
}

TEST_F(PreviewTest, WaitsItsDelayPerStepAndNegativeAsZero) {
  struct Case {
    std::int16_t speed;
    std::uint64_t step_ms;  // what one step's wait takes
  };
  // A wait of 0 takes 1 ms, as a step took on the real machine.
  const Case cases[] = {{20, 200}, {1, 10}, {0, 1}, {-5, 1}, {-3276, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("speed " + std::to_string(c.speed));
    PreviewRun t;
    t.options(1, 1, c.speed);
    // Esc arrives at the very moment the fourth wait ends and is still taken by that step. The
    // clock therefore stops at exactly four waits, with four rolls done.
    t.keys(kEscText, 4 * c.step_ms);
    ASSERT_EQ(t.show().exit_code, 0);
    EXPECT_EQ(t.fe.clock_ms(), 4 * c.step_ms);
    t.expect_dac(rolled(built(1), 4, true));
  }
}

// The first key ends the preview at the end of the first 50 ms wait. The "+" queued behind it must
// be neither acted on nor thrown away: the speed stays 5 and one key remains in the buffer.
TEST_F(PreviewTest, EveryOtherKeyEndsAfterOneStep) {
  for (std::uint8_t key : {kEsc, kEnter, ' ', kCtrlC, 'x', '1'}) {
    SCOPED_TRACE("key " + std::to_string(key));
    PreviewRun t;
    t.fe.add_key(Key::character(key), 0);
    t.fe.add_key(Key::character('+'), 0);
    ASSERT_EQ(t.show().exit_code, 0);
    EXPECT_EQ(t.rig.s->OPT_RECORD.OPT_SPEED, 5);
    EXPECT_EQ(t.fe.clock_ms(), 50u);
    EXPECT_EQ(t.rig.pc->keyboard.buffer.size(), 1u);  // the "+" stays for the menu
  }
}

// An extended key is read as two bytes, a 0 and then the scan code. The preview takes the 0 as an
// ordinary ending key and leaves the second byte, so the next READKEY returns the scan code.
TEST_F(PreviewTest, AnArrowEndsItAndLeavesItsScanCodeForTheNextRead) {
  fe.add_key(Key::extended(kScanUp), 0);
  ASSERT_EQ(show().exit_code, 0);
  EXPECT_EQ(fe.clock_ms(), 50u);
  EXPECT_EQ(READKEY(*rig.pc), kScanUp);
}

// The "+" is taken at 50 ms and shortens the next wait to 40 ms. The break comes at 60 ms, inside
// that wait, and ends the program from there, so the exit code is 255 instead of the 0 that show()
// returns, and the screen stays as it was.
TEST_F(PreviewTest, CtrlBreakEndsTheProgramWith255InMode13h) {
  fe.add_key(Key::character('+'), 0);
  fe.add_key(Key::brk(), 60);
  RunOutcome r = show();
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(rig.pc->mode, kModeVga256);
  EXPECT_EQ(rig.s->OPT_RECORD.OPT_SPEED, 4);
  expect_bar();
}

TEST_F(PreviewTest, ShowsThePictureAboveTheBar) {
  // Each row starts at column 4 and copies nothing from the row above. The run of 255 covers
  // columns 4 to 258 and the run of 61 covers 259 to 319, since 4 + 255 + 61 is 320. Columns 0 to
  // 3 are not written and stay 0.
  rig.write_picture(pic_file({.width = 320, .depth = 182},
                             std::vector<RowRecord>(182, RowRecord{4, 0, {{255, 30}, {61, 31}}})));
  chmod(rig.dir.file(kPicName).c_str(), 0444);  // read-only pictures show as well
  keys(kEscText, 0);
  ASSERT_EQ(show().exit_code, 0);
  for (int y = 0; y < 182; ++y) {
    for (int x = 0; x < 320; ++x) {
      ASSERT_EQ(rig.pixel(x, y), x < 4 ? 0 : x < 259 ? 30 : 31) << "pixel " << x << "," << y;
    }
  }
  expect_bar();
  // The preview has to close the picture itself and leave no I/O code pending for the next file
  // operation.
  EXPECT_FALSE(rig.s->PIC_FILE.is_open());
  EXPECT_EQ(rig.pc->dos.pending(), 0);
  EXPECT_EQ(rig.fs.open_descriptors(), 0u);
}

// Each case shows two previews on one machine: a good picture first, then a name that can't be
// opened. The second must clear the first one's pixels and must not decode what is left in the
// buffer.
TEST_F(PreviewTest, WithoutAPictureTheBarAndTheRollStillWork) {
  struct Case {
    const char* name;
    std::uint16_t code;
  };
  // Names that are not bare never reach the host: they fail as a missing file does.
  const Case cases[] = {{"QUIV0009.PIC", 2},
                        {"..", 2},
                        {"SUB\\QUIV0001.PIC", 2},
                        {"../QUIV0001.PIC", 2},
                        {"C:QUIV0001.PIC", 2},
                        {"QUIV\x01.PIC", 2},
                        {"", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PreviewRun t;
    // A picture decoded earlier in the run leaves its records in the buffer.
    t.rig.write_picture(
        pic_file({.width = 320, .depth = 2}, {{0, 0, {{255, 9}, {65, 9}}}, {0, 255, {}}}));
    t.keys(kEscText, 0);
    ASSERT_EQ(t.show().exit_code, 0);
    // Row 1 has no runs of its own and copies 255 pixels from row 0, so a 9 here proves that the
    // first picture was decoded. Without that, the blank area checked later would mean little.
    ASSERT_EQ(t.rig.pixel(0, 1), 9);
    const std::size_t host_calls = t.rig.fs.calls().size();
    t.rig.s->OPT_RECORD.OPT_FILE_NAME.assign(c.name);
    // The clock goes on from the first preview, so the keys are timed from its present value.
    t.keys("+" + kEscText, t.fe.clock_ms());
    ASSERT_EQ(t.show().exit_code, 0);
    EXPECT_EQ(t.rig.s->FILE_RESULT, c.code);
    // "QUIV0009.PIC" is the one bare name in the list, so it alone may add host calls. The others
    // must fail with the same code before the host is asked.
    EXPECT_EQ(t.rig.fs.calls().size() > host_calls, std::string(c.name) == "QUIV0009.PIC");
    t.expect_blank_picture_area();
    t.expect_bar();
    EXPECT_EQ(t.rig.s->OPT_RECORD.OPT_SPEED, 4);
    // The second preview builds the palette again, so the first one's roll is gone. The two steps
    // that take "+" and Esc are what remains.
    t.expect_dac(rolled(built(1), 2, true));
    EXPECT_EQ(t.rig.pc->dos.pending(), 0);
  }
}

TEST_F(PreviewTest, PaletteOutsideOneToSevenRollsWhatTheTableHolds) {
  // A recognisable table that INIT_PALETTE must leave alone for an out-of-range number. The
  // preview then rolls these colours as they stand.
  PALETTEREGISTER held{};
  for (int i = 0; i < 256; ++i)
    held[i] = {std::uint8_t(i), std::uint8_t(i / 2), std::uint8_t(255 - i)};
  for (std::int16_t pal : {0, -1, 8}) {
    SCOPED_TRACE("palette " + std::to_string(pal));
    PreviewRun t;
    t.options(pal, 0, 1);
    t.rig.s->PAL_PTR->COLOR = held;
    // Speed 1 makes a step 10 ms, so Esc at 20 ms is taken by the second step, after two rolls
    // toward higher indices.
    t.keys(kEscText, 20);
    ASSERT_EQ(t.show().exit_code, 0);
    t.expect_dac(rolled(held, 2, false));
    EXPECT_EQ(t.rig.s->OPT_RECORD.OPT_PALETTE, pal);
  }
}

TEST_F(PreviewTest, StepsChangeOnlyTheDac) {
  rig.write_picture(
      pic_file({.width = 320, .depth = 100},
               std::vector<RowRecord>(100, RowRecord{0, 0, {{200, 70}, {120, 140}}})));
  fe.record_frames(true);
  // Five waits of 50 ms end at 250 ms, where the fifth step takes Esc.
  keys(kEscText, 5 * 50);
  ASSERT_EQ(show().exit_code, 0);
  // One frame per wait: what the first wait shows is the set-up's work.
  ASSERT_EQ(fe.frames().size(), 5u);
  for (std::size_t k = 0; k < fe.frames().size(); ++k) {
    SCOPED_TRACE("frame " + std::to_string(k));
    const PresentedFrame& f = fe.frames()[k];
    EXPECT_EQ(f.mode, kModeVga256);
    // Each frame is compared with video memory as it stands at the end, so a step that changed any
    // pixel would make an earlier frame differ.
    EXPECT_TRUE(std::equal(f.screen.begin(), f.screen.end(), rig.pc->video_memory.begin()));
    // A frame is shown during the wait, before that step's roll. Frame 0 therefore has the palette
    // as built, and frame k has k rolls.
    const PALETTEREGISTER want = rolled(built(1), static_cast<int>(k), true);
    EXPECT_EQ(f.dac[70], (DacEntry{want[70].RED, want[70].GRN, want[70].BLU}));
  }
}

// The same preview reached through the whole program: the options come from a file, and the script
// enters an empty password and then item 7. No key ends the preview, so the run has to settle
// while it is still rolling.
TEST(PreviewFromTheMenu, ItemSevenShowsThePictureWithTheBar) {
  DecodeRig rig;
  rig.write_picture(pic_file({.width = 320, .depth = 182},
                             std::vector<RowRecord>(182, RowRecord{0, 0, {{160, 33}, {160, 99}}})));
  OPT_RECORD_LAYOUT options{};
  options.OPT_FILE_NAME.assign(kPicName);
  options.OPT_PALETTE = 1;
  options.OPT_DIRECTION = 1;
  options.OPT_SPEED = 5;
  rig.dir.write("quivelon.opt",
                std::string_view(reinterpret_cast<const char*>(&options), sizeof options));
  HeadlessFrontend fe(parse_key_script("\\r7\\r\\w2000;"));
  rig.pc->frontend = &fe;
  const RunOutcome r = run_machine(*rig.pc, QUIVEOPT);
  EXPECT_EQ(r.state, RunState::Settled);
  ASSERT_EQ(rig.pc->mode, kModeVga256);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const std::uint8_t want = y < 182                             ? (x < 160 ? 33 : 99)
                                : (x < 256 && y >= 185 && y <= 195) ? x
                                                                    : 0;
      ASSERT_EQ(rig.pixel(x, y), want) << "pixel " << x << "," << y;
    }
  }
  // Palette 1 rolling toward lower indices, one step per 50 ms; the wait that reaches the
  // settle moment ends the run before its step.
  const auto steps = static_cast<int>((fe.clock_ms() - 1) / 50);
  ASSERT_GT(steps, 0);
  const PALETTEREGISTER want = rolled(built(1), steps, true);
  EXPECT_EQ(rig.pc->dac.stored[33], (DacEntry{want[33].RED, want[33].GRN, want[33].BLU}));
}

}  // namespace
