// A terminal that sends strings nobody asked for, long, holding an Esc or in place of its
// colour replies: none of their bytes is typed, so they neither open the password gate
// nor change the options, and the password typed after them is taken exactly.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "pty_session.h"
#include "tests/program/program_run.h"
#include "tests/support/keys.h"
#include "tests/support/temp_dir.h"

namespace {

// What the strings would type: the password, then the delay 4242, saved.
const std::string kTypedByTheStrings = "abc\r5\r4242\r8\r";
const std::string kStringTerminator = kEscText + "\\";

// A terminal that sends `strings` before each of its DA1 answers.
ModelTerminal sends_before_attributes(const std::string& strings) {
  ModelTerminal t = ModelTerminal::xterm();
  t.device_attributes = strings + t.device_attributes;
  return t;
}

ModelTerminal replies_as(std::function<std::string(int, const std::string&)> reply) {
  ModelTerminal t = ModelTerminal::xterm();
  t.colour_reply_as = std::move(reply);
  return t;
}

TEST(HostileStrings, NoneIsTypedAndThePasswordTypedIsTakenExactly) {
  struct Case {
    const char* name;
    ModelTerminal terminal;
  };
  const std::vector<Case> cases = {
      {"an OSC past 256 bytes",
       sends_before_attributes(kEscText + "]" + std::string(256, 'x') + kTypedByTheStrings)},
      {"a DCS past 256 bytes", sends_before_attributes(kEscText + "P" + std::string(256, 'x') +
                                                       kTypedByTheStrings + kStringTerminator)},
      {"an SOS", sends_before_attributes(kEscText + "X" + kTypedByTheStrings + kStringTerminator)},
      {"an Esc inside an OSC",
       sends_before_attributes(kEscText + "]x" + kEscText + kTypedByTheStrings + "\a")},
      {"the first colour reply cut short", replies_as([](int n, const std::string& reply) {
         return n == 0 ? kEscText + "]abc" : reply;
       })},
      {"every colour reply Esc ] abc CR CR CR",
       replies_as([](int, const std::string&) { return kEscText + "]abc\r\r\r"; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string record = record_bytes(sample_options("abc"));
    dir.write("QUIVELON.OPT", record);
    PtyOptions options;
    options.directory = dir.str();
    options.terminal = c.terminal;
    PtySession s(std::vector<std::string>{}, options);
    open_the_menu_and_leave(s, "abc");
    EXPECT_EQ(dir.read("QUIVELON.OPT"), record) << "the options changed with nothing typed";
    EXPECT_TRUE(same_settings(s.settings(), s.settings_at_start()));
  }
}

}  // namespace
