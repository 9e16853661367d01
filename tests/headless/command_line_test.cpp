// The command line: help, version, usage errors and key script errors, the typed config
// it gives, and the real binary's headless run, its window without a display and the
// frames a headless preview presents.

#include "quiveopt/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/program/program_run.h"
#include "tests/support/child_process.h"
#include "tests/support/png_file.h"
#include "tests/support/temp_dir.h"

namespace {

using terminal::ColourDepth;
using terminal::GraphicsMode;

const std::filesystem::path kBinary = QUIVEOPT_BINARY_DIR "/quiveopt/quiveopt";
// The version is made up, so the --version check passes only if the text comes from here and not
// from the build.
const ProgramAbout kAbout{"quiveopt", "9.8.7", "What the program does."};

// Takes the arguments without the program's name and puts it in front. The copy is changed before
// its pointers are collected, because an insert could move the strings and leave argv dangling.
// The pointers live until this function returns, so they are good for the length of the parse.
ParsedCommandLine parse(std::vector<std::string> args) {
  args.insert(args.begin(), "quiveopt");
  std::vector<const char*> argv;
  argv.reserve(args.size());
  for (const std::string& a : args) argv.push_back(a.c_str());
  return parse_command_line(kAbout, static_cast<int>(argv.size()), argv.data());
}

// Neither gives a command to run: the caller prints out and exits with the status, here 0. The
// help is checked for a few parts and not word for word, so options can be added freely.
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
  // These are faults in a single value, options that need another one (--keys needs --headless,
  // --frame-every needs --frames), options that exclude each other, and one given twice. The
  // settle time is tried one past the limit of 86400000 ms and at the largest 32-bit value.
  const Case cases[] = {
      {"unknown flag", {"--bogus"}},
      {"stray argument", {"extra"}},
      {"bad colours", {"--colors=99"}},
      {"bad graphics", {"--graphics=vga"}},
      {"keys without headless", {"--keys", "a"}},
      {"dump without headless", {"--dump", "d.json"}},
      {"headless without keys", {"--headless"}},
      {"negative seed", {"--headless", "--keys=", "--seed=-1"}},
      {"settle time not a number", {"--headless", "--keys=", "--settle-ms=soon"}},
      {"settle time over a day", {"--headless", "--keys=", "--settle-ms=86400001"}},
      {"settle time of 2^32 - 1 ms", {"--headless", "--keys=", "--settle-ms=4294967295"}},
      {"two frontends", {"--headless", "--keys=", "--window"}},
      {"frames without headless", {"--frames", "."}},
      {"every Nth without frames", {"--headless", "--keys=", "--frame-every", "2"}},
      {"every 0th frame", {"--headless", "--keys=", "--frames", ".", "--frame-every", "0"}},
      {"-C without a folder", {"-C"}},
      {"--data-dir twice", {"--data-dir", "a", "--data-dir", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParsedCommandLine r = parse(c.args);
    EXPECT_FALSE(r.command);
    EXPECT_EQ(r.status, 2);
    // One line naming what is wrong, then where the usage is; not the whole help.
    EXPECT_EQ(r.err.rfind("quiveopt: ", 0), 0u) << r.err;
    // The leading newline is the end of the error line, which lets the check below find where that
    // line stops.
    const std::string run_help = "\nRun 'quiveopt --help' for usage.\n";
    // Fatal, because the next check subtracts this length from the size of the text.
    ASSERT_TRUE(r.err.ends_with(run_help)) << r.err;
    // The first newline must be the one that begins run_help, so exactly one line stands before
    // it.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - run_help.size()) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
}

TEST(CommandLine, MalformedKeyScriptNamesItsPosition) {
  struct Case {
    std::string keys;
    const char* says;
  };
  // Positions count bytes from 0 and point at the start of the bad part: in ab\q the backslash is
  // at 2, and in abc followed by a two-byte UTF-8 letter the first of the two bytes is at 3. A
  // wait is blamed at its own backslash, so a\w86400001; gives 1.
  const Case cases[] = {{R"(ab\q)", "quiveopt: --keys: an unknown escape at position 2\n"},
                        {R"(\x4)",
                         "quiveopt: --keys: an escape without two hex digits at "
                         "position 0\n"},
                        {"abc\xC3\xA9",
                         "quiveopt: --keys: a byte outside printable ASCII at "
                         "position 3\n"},
                        {R"(a\w86400001;)",
                         "quiveopt: --keys: a wait that goes past 86400000 ms (one day, the "
                         "longest a script may run) at position 1\n"}};
  const std::string run_help = "Run 'quiveopt --help' for usage.\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const ParsedCommandLine r = parse({"--headless", "--keys", c.keys, "--dump", "d.json"});
    EXPECT_FALSE(r.command);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.says + run_help);
  }
}

// An empty optional means "detect it", and "auto" must give the same result as leaving the option
// out. Colours and graphics are set independently: a case that gives one leaves the other to be
// detected.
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
      {"sixel", {"--graphics=sixel"}, FrontendChoice::Terminal, std::nullopt, GraphicsMode::Sixel},
      {"kitty", {"--graphics=kitty"}, FrontendChoice::Terminal, std::nullopt, GraphicsMode::Kitty},
      {"window", {"--window"}, FrontendChoice::Window, std::nullopt, std::nullopt},
      {"headless", {"--headless", "--keys="}, FrontendChoice::Headless, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParsedCommandLine r = parse(c.args);
    // Fatal, as the lines below read through the optional; the error text is shown to say why the
    // parse failed.
    ASSERT_TRUE(r.command) << r.err;
    EXPECT_EQ(r.command->frontend, c.frontend);
    EXPECT_EQ(r.command->terminal.colours, c.colours);
    EXPECT_EQ(r.command->terminal.graphics, c.graphics);
  }
}

// Both ways of writing a value, as the next argument and after "=", must give the same settings,
// so one set of checks serves the two cases.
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
    // The script ab\w7;c holds three keys, since the wait is not a key. It moves the clock
    // instead, so the keys after it carry the later time: c arrives at 7 ms.
    ASSERT_EQ(h.keys.keys.size(), 3u);
    EXPECT_EQ(h.keys.keys[2].at_ms, 7u);
    EXPECT_EQ(h.keys.keys[2].key.ch, 'c');
    // Without -C, where the program was started: the data folder may be another.
    EXPECT_EQ(h.dump_path, (std::filesystem::current_path() / "d.json").string());
    EXPECT_EQ(h.screenshot_path, (std::filesystem::current_path() / "s.png").string());
    EXPECT_EQ(h.seed, 5u);
    EXPECT_EQ(h.settle_ms, 20u);
  }
  // With the options left out the defaults show: no seed at all, which is different from seed 0,
  // and a settle time of 1000 ms.
  const ParsedCommandLine empty = parse({"--headless", "--keys=", "--dump", "d.json"});
  ASSERT_TRUE(empty.command) << empty.err;
  EXPECT_TRUE(empty.command->headless.keys.keys.empty());
  EXPECT_EQ(empty.command->headless.dump_path,
            (std::filesystem::current_path() / "d.json").string());
  EXPECT_FALSE(empty.command->headless.seed);
  EXPECT_EQ(empty.command->headless.settle_ms, 1000u);
  // With -C, from its folder, as entering it takes them.
  const ParsedCommandLine given = parse({"-C", "dir", "--headless", "--keys=", "--dump", "d.json"});
  ASSERT_TRUE(given.command) << given.err;
  // The name stays relative because it is opened after the folder has been entered; made absolute
  // at this point, it would lead to the folder the program was started in.
  EXPECT_EQ(given.command->headless.dump_path, "d.json");
}

// The folder is neither made absolute nor looked up during the parse: names that may not exist are
// accepted. An empty string means that the option wasn't given.
TEST(CommandLine, DataDirArrivesAsGiven) {
  struct Case {
    std::vector<std::string> args;
    std::string data_dir;
  };
  const Case cases[] = {
      {{}, ""},
      {{"-C", "some/where"}, "some/where"},
      {{"--data-dir", "/abs"}, "/abs"},
      {{"--data-dir=with space"}, "with space"},
      {{"-C", "d", "--headless", "--keys="}, "d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data_dir);
    const ParsedCommandLine r = parse(c.args);
    ASSERT_TRUE(r.command) << r.err;
    EXPECT_EQ(r.command->data_dir, c.data_dir);
  }
}

// A -C folder that cannot be entered ends the run before the program starts.
TEST(CommandLine, AFolderItCannotEnterFailsWithOne) {
  TempDir dir;
  dir.write("a-file", "x");
  // The two ways to fail: nothing there at all, and something there that is not a folder.
  for (const std::string& folder : {dir.file("missing").string(), dir.file("a-file").string()}) {
    SCOPED_TRACE(folder);
    const ParsedCommandLine parsed = parse({"-C", folder, "--headless", "--keys="});
    // The parse itself succeeds, since the folder is first tried when the command is run.
    ASSERT_TRUE(parsed.command);
    bool started = false;
    testing::internal::CaptureStderr();
    // The program is a stand-alone function that records that it was called. It would return 0, so
    // a status of 1 can't have come from it.
    const int status = run_command_line(*parsed.command,
                                        Program{"QUIVEOPT.EXE", "quiveopt: ",
                                                [&started](Pc&) {
                                                  started = true;
                                                  return 0;
                                                }},
                                        {});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(started);
    // The message names the folder as it was given, with the system's reason after it, and the
    // next check allows no second line.
    EXPECT_EQ(err.rfind("quiveopt: -C " + folder + ": ", 0), 0u) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  }
}

// Without a display the window cannot open, whether or not its module is built; the one
// line says so, with nothing from the display libraries SDL would have started.
TEST(RealBinary, WindowWithoutADisplayFails) {
  TempDir dir;
  // The last argument lists the variables through which SDL could find a display or be told which
  // video driver to use.
  const ChildExit r =
      run_child(kBinary, {"-C", ".", "--window"}, dir.path(),
                {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_RUNTIME_DIR"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("quiveopt: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("window"), std::string::npos) << r.err;
  // The first newline is also the last character, so there is exactly one line.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

// Runs the built program in a child process, so the passing of its arguments, its exit status and
// its files are tested together.
TEST(RealBinary, HeadlessRunWritesTheDumpAndScreenshot) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  // The first case passes the empty script as an argument of its own, which must not be taken for
  // a missing value. The last allows a settle time of a whole day, the largest accepted, yet must
  // end at once, as the clock it checks is the machine's.
  const Case cases[] = {
      {"separate values",
       {"--headless", "--keys", "", "--dump", "s.json", "--screenshot", "s.png", "--seed", "5"}},
      {"empty script after =", {"--headless", "--keys=", "--dump=s.json", "--screenshot=s.png"}},
      {"longest settle time",
       {"--headless", "--keys=", "--dump=s.json", "--screenshot=s.png", "--settle-ms=86400000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<std::string> args{"-C", "."};  // the empty folder is the data folder
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ChildExit r = run_child(kBinary, args, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    // Fatal, because both files are read below.
    ASSERT_TRUE(dir.exists("s.json") && dir.exists("s.png"));
    const std::string dump = dir.read("s.json");
    // With no keys the program stops at its first wait for input, and the machine's clock still
    // stands at 0 whatever settle time was allowed.
    EXPECT_NE(dump.find("\"state\": \"waiting\""), std::string::npos);
    EXPECT_NE(dump.find("\"clock_ms\": 0,"), std::string::npos);
    // A PNG file begins with a byte that is not text and then the letters PNG, so the comparison
    // starts at index 1.
    EXPECT_EQ(dir.read("s.png").substr(1, 3), "PNG");
  }
}

// How the real binary ends, and the one line it prints once the host is restored.
TEST(RealBinary, ExitsSayWhy) {
  struct Case {
    const char* name;
    std::string options;  // QUIVELON.OPT's bytes; empty: no file
    bool options_folder;  // QUIVELON.OPT is a folder, so it cannot be read
    std::vector<std::string> args;
    int status;
    std::string err;  // what stderr starts with
    std::string err_has;
  };
  // Made before the table, because the path of the missing folder is used both in a case's
  // arguments and in the message it expects.
  TempDir dir;
  const std::string nowhere = dir.file("nowhere").string();
  // The cases with an options file need no -C, as that file makes the current folder the data
  // folder; where there is none, -C . keeps the run from using the user's own folder. A wrong
  // password ends with status 0 but still says so on stderr, while Ctrl-Break gives 255 and prints
  // nothing.
  const Case cases[] = {
      {"wrong password",
       record_bytes(sample_options("abc")),
       false,
       {"--headless", "--keys", "abd\\r"},
       0,
       "quiveopt: wrong password\n",
       ""},
      {"right password, Exit",
       record_bytes(sample_options("abc")),
       false,
       {"--headless", "--keys", "abc\\r9\\r"},
       0,
       "",
       ""},
      {"no options file: a first run",
       "",
       false,
       {"-C", ".", "--headless", "--keys", "\\r9\\r"},
       0,
       "",
       ""},
      {"options file that cannot be read",
       "",
       true,
       {"--headless", "--keys", "\\r"},
       1,
       "quiveopt: cannot read the options file ",
       "QUIVELON.OPT: Is a directory"},
      {"-C a folder that is not there",
       "",
       false,
       {"-C", nowhere, "--headless", "--keys", "\\r"},
       1,
       "quiveopt: -C " + nowhere + ": No such file or directory\n",
       ""},
      {"Ctrl-Break", "", false, {"-C", ".", "--headless", "--keys", "\\r\\k"}, 255, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so an options file from one can't be found by the next.
    TempDir run_dir;
    if (!c.options.empty()) run_dir.write("QUIVELON.OPT", c.options);
    // Opening a folder can succeed where reading it does not, so this gives a read error that
    // doesn't depend on permissions, which would not stop a test run as root.
    if (c.options_folder) std::filesystem::create_directory(run_dir.file("QUIVELON.OPT"));
    const ChildExit r = run_child(kBinary, c.args, run_dir.path());
    EXPECT_EQ(r.status, c.status) << r.err;
    // Two empty strings ask for silence. The branch below would not check that, because an empty
    // string is found in whatever text is printed.
    if (c.err.empty() && c.err_has.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
      // With an empty err_has this passes at once, so a case may give the start of the message
      // alone.
      EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    }
  }
}

// --frames: the program previews a real picture (speed 7: a step every 70 ms) and each
// presented frame lands in the folder.
class FramesTest : public ::testing::Test {
 protected:
  using Result = ChildExit;
  TempDir dir;

  // No -C is needed: the child starts in dir, which holds QUIVELON.OPT and so is the data folder.
  // Relative names of frame folders and of the dump are taken from there too.
  Result run(const std::vector<std::string>& args) { return run_child(kBinary, args, dir.path()); }

  static constexpr int kStepMs = 70;
  static constexpr const char* kPreview = "\\r7\\r";  // the empty password, then item 7

  void SetUp() override {
    dir.write("QUIVELON.OPT", record_bytes(sample_options()));
    // The picture is read from the build tree. If it isn't there the stream yields nothing and an
    // empty file is written.
    std::ifstream picture(QUIVEOPT_BINARY_DIR "/quiveopt-data/QUIV0003.PIC", std::ios::binary);
    dir.write("QUIV0003.PIC", std::string(std::istreambuf_iterator<char>(picture), {}));
    // A fatal failure in SetUp keeps the test's body from running, so a picture that was not built
    // is reported here and not as wrong frame counts later on.
    ASSERT_FALSE(dir.read("QUIV0003.PIC").empty());
  }

  // The frames of a preview that settles after `settle_ms`, in a folder of their own.
  Result preview(const std::string& folder, std::uint64_t settle_ms,
                 std::vector<std::string> extra = {}) {
    // The program doesn't make the folder for frames, so it has to be there before the run.
    std::filesystem::create_directory(dir.file(folder));
    std::vector<std::string> args = {
        "--headless", "--keys", kPreview, "--settle-ms", std::to_string(settle_ms),
        "--frames",   folder};
    // Extra options go last; an option that is already in the list above must not be given again
    // through them.
    args.insert(args.end(), extra.begin(), extra.end());
    return run(args);
  }

  // A directory is listed in no fixed order, hence the sort. The names carry the frame's number
  // padded with zeros, as in frame-000003.png, so name order is also the order in which the frames
  // were presented.
  std::vector<std::string> names(const std::string& folder) const {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file(folder))) {
      out.push_back(entry.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  static std::string in_folder(const std::string& folder, const std::string& name) {
    return (std::filesystem::path(folder) / name).string();
  }

  // Name and bytes of every file in the folder, in name order.
  std::map<std::string, std::string> files(const std::string& folder) const {
    // A map is ordered by name and compares both names and bytes, so two folders can be compared
    // with one ==.
    std::map<std::string, std::string> out;
    for (const std::string& name : names(folder)) out[name] = dir.read(in_folder(folder, name));
    return out;
  }

  // The mode 13h frames (320 wide) of a folder, in order.
  std::vector<PngFile> preview_frames(const std::string& folder) const {
    std::vector<PngFile> out;
    for (const auto& [name, bytes] : files(folder)) {
      // A file that can't be read as PNG fails the test but doesn't end the loop, so the other
      // frames are still looked at.
      PngFile png = read_png(dir.file(in_folder(folder, name)).string());
      EXPECT_TRUE(png.ok) << name;
      // The menu's frames have another width, and this test is what separates them from the
      // preview's. The result therefore starts at the preview's first frame, whatever number that
      // frame has in its file name.
      if (png.width == 320) out.push_back(std::move(png));
    }
    return out;
  }
};

TEST_F(FramesTest, EachPresentedFrameIsTheMachineAtThatMoment) {
  const Result all = preview("all", 3000);
  ASSERT_EQ(all.status, 0) << all.err;
  const std::map<std::string, std::string> all_files = files("all");
  const std::vector<PngFile> all_frames = preview_frames("all");
  // 3000 / 70 is 42 in whole numbers, and the frame at 0 ms makes 43, the last of them at 2940 ms.
  ASSERT_EQ(all_frames.size(), 3000u / kStepMs + 1);
  EXPECT_LT(all_frames.size(), all_files.size()) << "the menu's frames come first";

  // A run that settles earlier ends on an earlier frame: its folder is a prefix of the
  // long run's, and its last frame is what the dump and the screenshot show.
  for (const std::uint64_t settle_ms : {0, 70, 139, 1400}) {
    // The four times are the start, exactly one step, just short of two steps, and a whole number
    // of steps far into the run.
    SCOPED_TRACE(settle_ms);
    const std::string folder = "to-" + std::to_string(settle_ms);
    // end.json and end.png are written again on every turn of the loop, so they are compared
    // before the next run replaces them.
    const Result r = preview(folder, settle_ms, {"--dump", "end.json", "--screenshot", "end.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::map<std::string, std::string> some = files(folder);
    // at() throws for a frame that the long run doesn't have, which fails the test just as
    // differing bytes do.
    for (const auto& [name, bytes] : some) EXPECT_EQ(all_files.at(name), bytes) << name;
    const std::vector<PngFile> frames = preview_frames(folder);
    // Frames at 0, 70, 140, ... before the settle moment; a wait that reaches it settles.
    ASSERT_EQ(frames.size(), std::max<std::uint64_t>(1, (settle_ms + kStepMs - 1) / kStepMs));

    const PngFile& last = frames.back();
    // The frame must be stored with a palette: its pixels are then the machine's own colour
    // numbers, which can be compared with the screenshot without going through colours.
    EXPECT_EQ(last.color_type, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(last.height, 200u);
    EXPECT_EQ(last.rows, read_png(dir.file("end.png").string()).rows);
    // The dump was taken at the same moment as the last frame, so its colour table must be the one
    // the frame was presented with.
    const nlohmann::json dac = nlohmann::json::parse(dir.read("end.json"))["dac"];
    // Fatal, because the loop below indexes the palette up to 255.
    ASSERT_EQ(last.palette.size(), 256u);
    for (int i = 0; i < 256; ++i) {
      const auto scale = [&](int c) {
        // The dump holds 6-bit levels from 0 to 63, and the PNG has 8-bit ones. Scaling by 255 /
        // 63 and rounding takes 0 to 0, 32 to 130 and 63 to 255; a plain shift left by two would
        // stop at 252.
        return static_cast<std::uint8_t>(std::lround(dac[i][c].get<int>() * 255.0 / 63));
      };
      ASSERT_EQ(last.palette[static_cast<std::size_t>(i)], (Rgb8{scale(0), scale(1), scale(2)}))
          << "entry " << i;
    }
  }
}

TEST_F(FramesTest, EveryStepRollsThePaletteOverThePicture) {
  ASSERT_EQ(preview("all", 700).status, 0);
  const std::vector<PngFile> frames = preview_frames("all");
  // Fatal, so the comparisons below can't pass by having no pairs to look at.
  ASSERT_EQ(frames.size(), 10u);  // 0, 70, ..., 630: the wait to 700 settles
  // Starts at 1, as each frame is compared with the one before it.
  for (std::size_t f = 1; f < frames.size(); ++f) {
    SCOPED_TRACE(f);
    const PngFile& before = frames[f - 1];
    const PngFile& after = frames[f];
    // The picture's pixels stay as they were: the movement on the screen comes from the palette
    // alone.
    EXPECT_EQ(after.rows, before.rows);
    // Direction In: entries 16-255 move down by one, the first going round to the end.
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(after.palette[i], before.palette[i]);
    for (std::size_t i = 16; i < 256; ++i) {
      // Entry 16 takes what 17 had, 254 takes what 255 had, and 255 takes the old 16, so no colour
      // is lost over a step.
      ASSERT_EQ(after.palette[i], before.palette[i == 255 ? 16 : i + 1]) << "entry " << i;
    }
  }
}

TEST_F(FramesTest, EveryNthFrameKeepsItsNumber) {
  // The run without --frame-every is the reference: the frames kept by the later runs are picked
  // out of this one.
  ASSERT_EQ(preview("all", 1000).status, 0);
  const std::map<std::string, std::string> all_files = files("all");
  // 1 must change nothing, 3 leaves gaps in the numbers, and 1000 shows that frame 0 is kept even
  // when the interval is long.
  for (const int every : {1, 3, 1000}) {
    SCOPED_TRACE(every);
    const std::string folder = "every-" + std::to_string(every);
    ASSERT_EQ(preview(folder, 1000, {"--frame-every", std::to_string(every)}).status, 0);
    std::map<std::string, std::string> expected;
    int n = 0;
    for (const auto& [name, bytes] : all_files) {
      // Counts from 0 over the menu's frames as well as the preview's. With 3 it keeps numbers 0,
      // 3, 6 and so on, under the names they have in the full run, so the kept files are not
      // numbered anew.
      if (n++ % every == 0) expected[name] = bytes;
    }
    EXPECT_EQ(files(folder), expected);
  }
}

TEST_F(FramesTest, AFolderItCannotWriteFailsTheRunAndLeavesNoFrames) {
  std::filesystem::create_directory(dir.file("blocked"));
  // A folder that already bears the name of a frame makes the writing of that frame fail. Numbers
  // start at 0, so three frames have been written by then, and the run must take them away again.
  std::filesystem::create_directory(dir.file("blocked/frame-000003.png"));  // the fourth frame
  dir.write("a-file", "x");
  struct Case {
    const char* name;
    std::string folder;
    std::vector<std::string> left;  // what the folder holds afterwards
  };
  // The first three folders can't take a single frame; the last one fails part way, and afterwards
  // must hold just the obstacle that was there before the run.
  const Case cases[] = {
      {"no such folder", "missing", {}},
      {"no such parent", "missing/frames", {}},
      {"a file", "a-file", {}},
      {"a frame cannot be written", "blocked", {"frame-000003.png"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r =
        run({"--headless", "--keys", kPreview, "--settle-ms", "500", "--frames", c.folder});
    EXPECT_EQ(r.status, 1);
    // The message has to name the folder as it was typed, so the user can tell which option was
    // wrong.
    EXPECT_NE(r.err.find(c.folder), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    // Listing the names needs a real folder; for the missing ones and the plain file there is
    // nothing to list.
    if (std::filesystem::is_directory(dir.file(c.folder))) {
      EXPECT_EQ(names(c.folder), c.left);
    }
  }
  // A failed run must not have created the missing folder, nor the parent of missing/frames.
  EXPECT_FALSE(dir.exists("missing"));
}

}  // namespace
