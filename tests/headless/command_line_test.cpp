// The command line: help, version, usage errors and key script errors, the typed config
// it gives, and the real binary's headless run and its window without a display.

#include "quiveopt/command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

using terminal::ColourDepth;
using terminal::GraphicsMode;

const std::filesystem::path kBinary = QUIVEOPT_BINARY_DIR "/quiveopt/quiveopt";
const ProgramAbout kAbout{"quiveopt", "9.8.7", "What the program does."};

ParsedCommandLine parse(std::vector<std::string> args) {
  args.insert(args.begin(), "quiveopt");
  std::vector<const char*> argv;
  argv.reserve(args.size());
  for (const std::string& a : args) argv.push_back(a.c_str());
  return parse_command_line(kAbout, static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLine, HelpAndVersionPrintAndSucceed) {
  const ParsedCommandLine help = parse({"--help"});
  EXPECT_FALSE(help.command);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--headless"), std::string::npos);
  EXPECT_NE(help.out.find("--keys"), std::string::npos);
  EXPECT_NE(help.out.find("What the program does."), std::string::npos);
  const ParsedCommandLine version = parse({"--version"});
  EXPECT_FALSE(version.command);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "quiveopt 9.8.7\n");
}

TEST(CommandLine, UsageErrorsExitWithTwo) {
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
      {"two frontends", {"--headless", "--keys=", "--window"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParsedCommandLine r = parse(c.args);
    EXPECT_FALSE(r.command);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("quiveopt: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("Usage"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
}

TEST(CommandLine, MalformedKeyScriptNamesItsPosition) {
  struct Case {
    std::string keys;
    const char* says;
  };
  const Case cases[] = {{R"(ab\q)", "quiveopt: --keys: an unknown escape at position 2\n"},
                        {R"(\x4)",
                         "quiveopt: --keys: an escape without two hex digits at "
                         "position 0\n"},
                        {"abc\xC3\xA9",
                         "quiveopt: --keys: a byte outside printable ASCII at "
                         "position 3\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const ParsedCommandLine r = parse({"--headless", "--keys", c.keys, "--dump", "d.json"});
    EXPECT_FALSE(r.command);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.says);
  }
}

TEST(CommandLine, GivesTheFrontendAndItsSettings) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    FrontendChoice frontend;
    std::optional<ColourDepth> colours;
    std::optional<GraphicsMode> graphics;
  };
  const Case cases[] = {
      {"nothing: detected", {}, FrontendChoice::Terminal, std::nullopt, std::nullopt},
      {"true colour, palette",
       {"--colors=truecolor", "--graphics=palette"},
       FrontendChoice::Terminal,
       ColourDepth::TrueColour,
       GraphicsMode::Palette},
      {"256, graphics detected",
       {"--colors", "256", "--graphics", "auto"},
       FrontendChoice::Terminal,
       ColourDepth::Colour256,
       std::nullopt},
      {"16, truecolor cells",
       {"--colors=16", "--graphics=truecolor"},
       FrontendChoice::Terminal,
       ColourDepth::Colour16,
       GraphicsMode::TrueColour},
      {"256-colour cells",
       {"--graphics=256"},
       FrontendChoice::Terminal,
       std::nullopt,
       GraphicsMode::Colour256},
      {"window", {"--window"}, FrontendChoice::Window, std::nullopt, std::nullopt},
      {"headless", {"--headless", "--keys="}, FrontendChoice::Headless, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParsedCommandLine r = parse(c.args);
    ASSERT_TRUE(r.command) << r.err;
    EXPECT_EQ(r.command->frontend, c.frontend);
    EXPECT_EQ(r.command->terminal.colours, c.colours);
    EXPECT_EQ(r.command->terminal.graphics, c.graphics);
  }
}

TEST(CommandLine, HeadlessSettingsArriveTyped) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  // "--keys=" is an empty script, not "take the next argument".
  const Case cases[] = {
      {"separate values",
       {"--headless", "--keys", "ab\\w7;c", "--dump", "d.json", "--screenshot", "s.png", "--seed",
        "5", "--settle-ms", "20"}},
      {"after =",
       {"--headless", "--keys=ab\\w7;c", "--dump=d.json", "--screenshot=s.png", "--seed=5",
        "--settle-ms=20"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParsedCommandLine r = parse(c.args);
    ASSERT_TRUE(r.command) << r.err;
    const HeadlessOptions& h = r.command->headless;
    ASSERT_EQ(h.keys.keys.size(), 3u);
    EXPECT_EQ(h.keys.keys[2].at_ms, 7u);
    EXPECT_EQ(h.keys.keys[2].key.ch, 'c');
    EXPECT_EQ(h.dump_path, "d.json");
    EXPECT_EQ(h.screenshot_path, "s.png");
    EXPECT_EQ(h.seed, 5u);
    EXPECT_EQ(h.settle_ms, 20u);
  }
  const ParsedCommandLine empty = parse({"--headless", "--keys=", "--dump", "d.json"});
  ASSERT_TRUE(empty.command) << empty.err;
  EXPECT_TRUE(empty.command->headless.keys.keys.empty());
  EXPECT_EQ(empty.command->headless.dump_path, "d.json");
  EXPECT_FALSE(empty.command->headless.seed);
  EXPECT_EQ(empty.command->headless.settle_ms, 1000u);
}

// Without a display the window cannot open, whether or not its module is built.
TEST(RealBinary, WindowWithoutADisplayFails) {
  if (std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr) {
    GTEST_SKIP() << "a display is present; the window would open";
  }
  TempDir dir;
  const ChildExit r = run_child(kBinary, {"--window"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("window"), std::string::npos) << r.err;
}

TEST(RealBinary, HeadlessRunWritesTheDumpAndScreenshot) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"separate values",
       {"--headless", "--keys", "", "--dump", "s.json", "--screenshot", "s.png", "--seed", "5"}},
      {"empty script after =", {"--headless", "--keys=", "--dump=s.json", "--screenshot=s.png"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const ChildExit r = run_child(kBinary, c.args, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(dir.exists("s.json") && dir.exists("s.png"));
    const std::string dump = dir.read("s.json");
    EXPECT_NE(dump.find("\"state\": \"waiting\""), std::string::npos);
    EXPECT_NE(dump.find("\"clock_ms\": 0,"), std::string::npos);
    EXPECT_EQ(dir.read("s.png").substr(1, 3), "PNG");
  }
}

}  // namespace
