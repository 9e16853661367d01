// One headless run end to end, with small programs of its own: how the run ends, the exit
// status, the clock, the seed, the current directory and the files written.

#include "platform/headless/headless_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "platform/bios.h"
#include "platform/pc.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_program.h"

namespace {

using nlohmann::json;

// Writes from column 0 in attribute 0x1E, the value DumpShowsWhatTheProgramWrote looks for in the
// dump; the length must fit in 16 bits.
void write_text(Pc& pc, int row, const std::string& text) {
  bios_write_string(pc, static_cast<std::uint8_t>(row), 0, 0x1E,
                    reinterpret_cast<const std::uint8_t*>(text.data()),
                    static_cast<std::uint16_t>(text.size()));
}

// Echoes keys on row 1 until 'q', then exits with code 7.
int echo_until_q(Pc& pc) {
  write_text(pc, 0, "Type:");
  std::string typed;
  // The loop is left only when 'q' is read: a script that runs out or sends ctrl-break ends the
  // run inside READKEY.
  for (std::uint8_t ch = READKEY(pc); ch != 'q'; ch = READKEY(pc)) {
    typed += static_cast<char>(ch);
    write_text(pc, 1, typed);
  }
  return 7;
}

int delay_forever(Pc& pc) {
  // There is no key wait and no return here, so the run can end only in DELAY, once the settle
  // time is up.
  for (;;) DELAY(pc, 100);
}

// A test sets options, calls run() and then reads dump(), which parses the file that run just
// wrote. options and diagnostics last for the whole test, so a loop of cases must reset whatever
// the one before it changed.
class HeadlessRunTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::ostringstream diagnostics;
  HeadlessOptions options;

  void SetUp() override { options.dump_path = dir.file("dump.json").string(); }

  int run(const std::string& keys, const ProgramFn& program) {
    options.keys = parse_key_script(keys);
    return run_headless(options, test_program(program), diagnostics);
  }
  json dump() const { return json::parse(dir.read("dump.json")); }
};

TEST_F(HeadlessRunTest, EndsAsTheScriptAndProgramDecide) {
  struct Case {
    const char* name;
    std::string keys;
    std::uint64_t settle_ms;
    ProgramFn program;
    int status;
    const char* state;
    // Held as json so that nullptr compares equal to the dump's null.
    json exit_code;
    std::uint64_t clock_ms;
  };
  // The clock values follow from the scripts: 'q' comes at 500 ms; 'c' at 300 ms is the last key,
  // and the next wait ends the run there; 250 ms of script and 300 ms of settling make 550;
  // ctrl-break arrives at 20 ms. The status is the exit code, or 0 when the program did not exit.
  const Case cases[] = {
      {"program exits", R"(ab\w500;q)", 1000, echo_until_q, 7, "exited", 7, 500},
      {"waits with nothing left", R"(ab\w300;c)", 1000, echo_until_q, 0, "waiting", nullptr, 300},
      {"settles after the script's end", R"(\w250;)", 300, delay_forever, 0, "settled", nullptr,
       550},
      {"ctrl-break at a key wait", R"(a\w20;\k)", 1000, echo_until_q, 255, "exited", 255, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    options.settle_ms = c.settle_ms;
    EXPECT_EQ(run(c.keys, c.program), c.status);
    const json d = dump();
    EXPECT_EQ(d["state"], c.state);
    EXPECT_EQ(d["exit_code"], c.exit_code);
    EXPECT_EQ(d["clock_ms"], c.clock_ms);
  }
}

// The script ends at 250 ms and the run settles 300 ms later: a wait that reaches 550 ms
// ends the run there, one that ends before it lets the program go on.
TEST_F(HeadlessRunTest, SettlesWhenAWaitReachesTheSettleMoment) {
  struct Case {
    const char* name;
    std::uint32_t wait_ms;
    int status;
    const char* state;
    std::uint64_t clock_ms;
  };
  // Only the 549 ms wait returns to the program, which then exits with 3. The 551 ms wait is cut
  // short, so the clock shows 550.
  const Case cases[] = {
      {"one ms before", 549, 3, "exited", 549},
      {"exactly at", 550, 0, "settled", 550},
      {"one ms past", 551, 0, "settled", 550},
  };
  options.settle_ms = 300;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramFn program = [&c](Pc& pc) {
      DELAY(pc, c.wait_ms);
      return 3;
    };
    EXPECT_EQ(run(R"(\w250;)", program), c.status);
    const json d = dump();
    EXPECT_EQ(d["state"], c.state);
    EXPECT_EQ(d["clock_ms"], c.clock_ms);
  }
}

TEST_F(HeadlessRunTest, DumpShowsWhatTheProgramWrote) {
  // Without a 'q' the run ends waiting for a key, with status 0, and the dump is still written.
  EXPECT_EQ(run("hi", echo_until_q), 0);
  const json d = dump();
  EXPECT_EQ(d["text"][0].get<std::string>().substr(0, 6), "Type: ");
  EXPECT_EQ(d["text"][1].get<std::string>().substr(0, 3), "hi ");
  EXPECT_EQ(d["attr"][1].get<std::string>().substr(0, 6), "1E1E07");
  EXPECT_EQ(d["cursor"], json::array({1, 2}));
}

TEST_F(HeadlessRunTest, PrintsTheRunsMessage) {
  // The lambda names its return type because a body that only throws would be deduced as void.
  const ProgramFn heap_stop = [](Pc&) -> int {
    throw ProgramExit{203, "Runtime error 203: out of memory"};
  };
  EXPECT_EQ(run("", heap_stop), 203);
  EXPECT_EQ(diagnostics.str(), "Runtime error 203: out of memory\n");
  EXPECT_EQ(dump()["exit_code"], 203);
}

TEST_F(HeadlessRunTest, SeedIsTheTimeOfDayAtClockZero) {
  std::uint32_t seen = 0;
  const ProgramFn program = [&seen](Pc& pc) {
    DELAY(pc, 40);
    seen = pc.frontend->time_of_day_ms();
    return 0;
  };
  options.seed = 1000;
  EXPECT_EQ(run("", program), 0);
  EXPECT_EQ(seen, 1040u);
}

TEST_F(HeadlessRunTest, StartsInTheProcessCurrentDirectory) {
  std::string seen;
  const ProgramFn program = [&seen](Pc& pc) {
    seen = pc.dos.current_directory();
    return 0;
  };
  run("", program);
  EXPECT_EQ(seen, std::filesystem::current_path().string());
}

TEST_F(HeadlessRunTest, WritesTheScreenshotOfTheLastMode) {
  const ProgramFn program = [](Pc& pc) {
    bios_set_mode(pc, kModeVga256);
    return 0;
  };
  options.screenshot_path = dir.file("shot.png").string();
  EXPECT_EQ(run("", program), 0);
  const std::string png = dir.read("shot.png");
  ASSERT_GT(png.size(), 8u);
  // A PNG signature is eight bytes, the first 0x89 and the next three "PNG".
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_EQ(dump()["mode"], 19);
}

TEST_F(HeadlessRunTest, FailsWhenAnOutputCannotBeWritten) {
  struct Case {
    const char* name;
    std::string dump, screenshot;
  };
  const std::string missing = dir.file("no/such/dir").string();
  const Case cases[] = {{"dump", missing + "/d.json", ""}, {"screenshot", "", missing + "/s.png"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous case's message, which would otherwise satisfy the search below.
    diagnostics.str("");
    options.dump_path = c.dump;
    options.screenshot_path = c.screenshot;
    // The program itself returns 0; the 1 comes from the failed write.
    EXPECT_EQ(run("", [](Pc&) { return 0; }), 1);
    EXPECT_NE(diagnostics.str().find(missing), std::string::npos) << diagnostics.str();
  }
}

}  // namespace
