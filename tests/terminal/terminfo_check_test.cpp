// TERM values the terminal frontend refuses, looked up in this machine's terminfo and in a
// small database of made-up entries compiled with tic.

#include "platform/terminal/terminfo_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

using terminal::unusable_terminal;

// Checks which TERM values are refused and what colours a terminfo entry promises. The fixture
// compiles these entries with tic into a temporary directory and points TERMINFO at it for the
// length of each test, then puts the variable back. ncurses looks there first and goes on to the
// system's database, so the tests can mix the qv- names with real ones such as vt100, which must
// be installed on the machine.
constexpr char kEntries[] =
    "qv-no-cup|line terminal without cursor addressing,\n"
    "\tam, cols#80, bel=^G, cr=\\r, cud1=\\n, ind=\\n,\n"
    "qv-hardcopy|printing terminal,\n"
    "\thc, cols#132, cr=\\r, ind=\\n,\n"
    "qv-cup|screen with cursor addressing,\n"
    "\tcols#80, lines#24, clear=\\E[H\\E[2J, cup=\\E[%i%p1%d;%p2%dH,\n"
    "qv-16|sixteen colours,\n"
    "\tcolors#16, cup=\\E[%i%p1%d;%p2%dH,\n"
    "qv-tc|tmux's flag for 24-bit colour,\n"
    "\tTc, colors#256, cup=\\E[%i%p1%d;%p2%dH,\n"
    "qv-rgb-number|RGB as a number,\n"
    "\tRGB#8, colors#256, cup=\\E[%i%p1%d;%p2%dH,\n";

// The ending shared by the refusals; the messages are compared whole, so a change of wording has
// to be made here too.
constexpr char kInstead[] = ": a full-screen terminal is needed (or use --window or --headless)";

// The made-up entries, found first while the test runs.
class TerminfoCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("entries.src", kEntries);
    // -x makes tic keep capabilities it does not know, such as Tc and RGB; without it the
    // direct-colour cases would find no flag.
    const ChildExit tic = run_child("tic", {"-x", "-o", "db", "entries.src"}, dir_.path());
    ASSERT_EQ(tic.status, 0) << tic.err;
    const char* before = std::getenv("TERMINFO");
    // Copies the text, because the setenv below may invalidate the pointer getenv returned.
    if (before) saved_ = before;
    setenv("TERMINFO", dir_.file("db").c_str(), 1);
  }
  void TearDown() override {
    // An optional tells a variable that was unset from one set to an empty string, so each is
    // restored as it was.
    if (saved_) {
      setenv("TERMINFO", saved_->c_str(), 1);
    } else {
      unsetenv("TERMINFO");
    }
  }

 private:
  TempDir dir_;
  std::optional<std::string> saved_;
};

// A refusal needs proof: TERM unset (the null pointer), TERM empty, or an entry found without cup.
// A name with no entry passes, since nothing shows what that terminal lacks.
TEST_F(TerminfoCheckTest, RefusesOnlyTerminalsKnownToLackCursorAddressing) {
  struct Case {
    const char* name;
    const char* term;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"unset", nullptr, std::string("TERM is not set") + kInstead},
      {"empty", "", std::string("TERM is empty") + kInstead},
      {"dumb", "dumb", std::string("TERM=dumb cannot place the cursor") + kInstead},
      {"an entry without cup", "qv-no-cup",
       std::string("TERM=qv-no-cup cannot place the cursor") + kInstead},
      {"a hardcopy entry", "qv-hardcopy",
       std::string("TERM=qv-hardcopy cannot place the cursor") + kInstead},
      {"a made-up entry with cup", "qv-cup", std::nullopt},
      {"xterm-256color", "xterm-256color", std::nullopt},
      {"tmux-256color", "tmux-256color", std::nullopt},
      {"the Linux console", "linux", std::nullopt},
      {"vt100", "vt100", std::nullopt},
      {"no entry on this machine", "qv-known-only-far-away", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(unusable_terminal(c.term), c.want);
  }
}

// The direct flag is separate from the count: Tc or a numeric RGB#8 sets it while colours stays
// 256. An entry without colors gives 0, the same as an unknown name or a null pointer.
TEST_F(TerminfoCheckTest, ColoursAsTheEntrySaysThem) {
  struct Case {
    const char* term;
    int colours;
    bool direct;
  };
  const Case cases[] = {
      {"xterm-256color", 256, false},
      {"xterm-direct", 1 << 24, true},  // RGB
      {"dvtm", 8, false},
      {"linux", 8, false},
      {"qv-16", 16, false},
      {"qv-tc", 256, true},
      {"qv-rgb-number", 256, true},
      {"qv-no-cup", 0, false},
      {"qv-known-only-far-away", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    const terminal::TerminfoColours got = terminal::terminfo_colours(c.term);
    EXPECT_EQ(got.colours, c.colours);
    EXPECT_EQ(got.direct, c.direct);
  }
  EXPECT_EQ(terminal::terminfo_colours(nullptr).colours, 0);
}

}  // namespace
