// The quiveopt binary's command line: help, version, usage errors, key script errors, and
// a headless run that writes its dump.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

const std::string kBinary = QUIVEOPT_BINARY_DIR "/quiveopt/quiveopt";

std::string shell_quote(const std::string& arg) {
  std::string out = "'";
  for (char c : arg) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct Result {
  int status = -1;
  std::string out, err;
};

class CommandLineTest : public ::testing::Test {
 protected:
  TempDir dir;

  // The program with `args`, and without the environment variables named in `unset`.
  Result run(const std::vector<std::string>& args, const std::vector<std::string>& unset = {}) {
    std::string command = "cd " + shell_quote(dir.str()) + " && env";
    for (const std::string& name : unset) command += " -u " + shell_quote(name);
    command += " " + shell_quote(kBinary);
    for (const std::string& a : args) command += " " + shell_quote(a);
    command += " >" + shell_quote(dir.file("out").string()) + " 2>" +
               shell_quote(dir.file("err").string()) + " </dev/null";
    const int raw = std::system(command.c_str());
    Result r;
    if (WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
    r.out = dir.read("out");
    r.err = dir.read("err");
    return r;
  }
};

TEST_F(CommandLineTest, HelpAndVersionPrintAndSucceed) {
  const Result help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--headless"), std::string::npos);
  EXPECT_NE(help.out.find("--keys"), std::string::npos);
  const Result version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("quiveopt ", 0), 0u) << version.out;
}

TEST_F(CommandLineTest, UsageErrorsExitWithTwo) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"unknown flag", {"--bogus"}},
      {"stray argument", {"extra"}},
      {"bad colours", {"--colors=99"}},
      {"bad graphics", {"--graphics=sixel"}},
      {"keys without headless", {"--keys", "a"}},
      {"dump without headless", {"--dump", "d.json"}},
      {"headless without keys", {"--headless"}},
      {"negative seed", {"--headless", "--keys=", "--seed=-1"}},
      {"settle time not a number", {"--headless", "--keys=", "--settle-ms=soon"}},
      {"settle time over a day", {"--headless", "--keys=", "--settle-ms=86400001"}},
      {"settle time of 2^32 - 1 ms", {"--headless", "--keys=", "--settle-ms=4294967295"}},
      {"two frontends", {"--headless", "--keys=", "--window"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("Usage"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
}

TEST_F(CommandLineTest, MalformedKeyScriptNamesItsPosition) {
  struct Case {
    std::string keys;
    const char* where;
  };
  const Case cases[] = {
      {R"(ab\q)", "position 2"}, {R"(\x4)", "position 0"}, {"abc\xC3\xA9", "position 3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const Result r = run({"--headless", "--keys", c.keys, "--dump", "d.json"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.where), std::string::npos) << r.err;
    EXPECT_FALSE(dir.exists("d.json"));
  }
}

// Without a display the window cannot open, whether or not its frontend is built in; the
// one line says so, with nothing from the display libraries SDL would have started.
TEST_F(CommandLineTest, WindowWithoutADisplayFails) {
  const Result r =
      run({"--window"}, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_RUNTIME_DIR"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("quiveopt: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("window"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

TEST_F(CommandLineTest, HeadlessRunWritesTheDumpAndScreenshot) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"separate values",
       {"--headless", "--keys", "", "--dump", "s.json", "--screenshot", "s.png", "--seed", "5"}},
      {"empty script after =", {"--headless", "--keys=", "--dump=s.json", "--screenshot=s.png"}},
      {"longest settle time",
       {"--headless", "--keys=", "--dump=s.json", "--screenshot=s.png", "--settle-ms=86400000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir.file("s.json"));
    std::filesystem::remove(dir.file("s.png"));
    const Result r = run(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(dir.exists("s.json") && dir.exists("s.png"));
    const std::string dump = dir.read("s.json");
    EXPECT_NE(dump.find("\"state\": \"waiting\""), std::string::npos);
    EXPECT_NE(dump.find("\"clock_ms\": 0,"), std::string::npos);
    EXPECT_EQ(dir.read("s.png").substr(1, 3), "PNG");
  }
}

}  // namespace
