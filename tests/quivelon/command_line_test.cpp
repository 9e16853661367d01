// The quivelon binary itself, headless: -C, the notes after the run, usage errors.

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "tests/quivelon/saver_binary.h"
#include "tests/quivelon/saver_run.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(SaverCommandLine, RunsInTheFolderOfMinusCAndEndsOnAKey) {
  TempDir dir;
  dir.write("QUIVELON.OPT", record_bytes(record(2, 3, 1, 5)));
  dir.write("QUIV0002.PIC", shipped_file(picture_name(2)));
  // The child starts in "/", so only -C can lead it to the two files. The script waits 300 ms and
  // then presses x.
  const ChildExit r = run_child(kSaver,
                                {"-C", dir.str(), "--headless", "--keys", "\\w300;x", "--dump",
                                 dir.file("dump.json").string()},
                                "/");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string dump = dir.read("dump.json");
  // The clock stands at the script's 300 ms, so the key ended the run at once.
  EXPECT_NE(dump.find("\"clock_ms\": 300"), std::string::npos) << dump.substr(0, 400);
}

TEST(SaverCommandLine, PrintsItsNotesAfterTheRun) {
  TempDir dir;
  // An empty folder gives two notes but status 0, as neither missing file stops the saver. The
  // folder is given as "." and must appear in the note by its full path.
  const ChildExit r = run_child(kSaver, {"-C", ".", "--headless", "--keys", "x"}, dir.str());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "quivelon: no options file QUIVELON.OPT in " + dir.str() +
                       "; the starter options were used\n"
                       "quivelon: cannot open the picture QUIV0001.PIC: file not found; the "
                       "picture stays black\n");
}

// The same headless options as the options program: frames of a roll for pictures of it.
TEST(SaverCommandLine, WritesTheFramesOfTheRoll) {
  TempDir dir;
  dir.write("QUIVELON.OPT", record_bytes(record(2, 3, 1, 5)));  // a step every 50 ms
  dir.write("QUIV0002.PIC", shipped_file(picture_name(2)));
  std::filesystem::create_directory(dir.file("frames"));
  const ChildExit r = run_child(
      kSaver, {"--headless", "--keys", "\\w500;x", "--frames", "frames", "--frame-every", "2"},
      dir.str());
  ASSERT_EQ(r.status, 0) << r.err;
  const auto frames = std::distance(std::filesystem::directory_iterator(dir.file("frames")),
                                    std::filesystem::directory_iterator());
  // About five frames are due; the bounds leave room for one at the start or the end.
  EXPECT_GE(frames, 4);  // ten steps in 500 ms, every second one
  EXPECT_LE(frames, 7);
}

// "--keys=" is an empty script; the argument after it is an option of its own.
TEST(SaverCommandLine, AnEmptyValueNeverTakesTheNextArgument) {
  TempDir dir;
  // Had "--keys=" taken the next argument, "--dump" would have become the script and no dump.json
  // would be written.
  const ChildExit r = run_child(
      kSaver, {"-C", ".", "--headless", "--keys=", "--dump", "dump.json", "--settle-ms=0"},
      dir.str());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(dir.exists("dump.json"));
}

TEST(SaverCommandLine, RefusesWhatItCannotUse) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    // 1 for a folder that cannot be used, 2 for a command line that is wrong in itself.
    int status;
    std::string err_start;
  };
  // In the two-wait case the first wait just reaches the limit and the second goes 1 ms past it.
  // "\w86400000;" is 11 characters long, so the second wait starts at position 11, counted from 0.
  for (const Case& c : {
           Case{{"-C", dir.file("nowhere").string(), "--headless", "--keys", "x"},
                1,
                "quivelon: -C " + dir.file("nowhere").string() + ": No such file or directory"},
           Case{{"--keys", "x"}, 2, "quivelon: --keys needs --headless"},
           Case{{"--headless", "--keys", "\\q"}, 2, "quivelon: --keys: "},
           Case{{"--headless", "--keys", "\\w86400000;\\w1;x"},
                2,
                "quivelon: --keys: a wait that goes past 86400000 ms (one day, the longest a "
                "script may run) at position 11"},
           Case{{"--bogus"}, 2, "quivelon: "},
           Case{{"--headless", "--keys", "x", "--settle-ms", "86400001"},
                2,
                "quivelon: --settle-ms must be a whole number of ms from 0 to 86400000, not "
                "86400001"},
       }) {
    const ChildExit r = run_child(kSaver, c.args, dir.str());
    EXPECT_EQ(r.status, c.status) << c.args[0];
    // rfind with position 0 finds the text only at the very start, so the rest of the message
    // stays open.
    EXPECT_EQ(r.err.rfind(c.err_start, 0), 0u) << r.err;
    // A usage error is one line and where the usage is; a failure one line.
    const std::string tail = c.status == 2 ? "\nRun 'quivelon --help' for usage.\n" : "\n";
    // Has to hold before the next check, whose subtraction would wrap round if the output were
    // shorter than the tail.
    ASSERT_TRUE(r.err.ends_with(tail)) << r.err;
    // The first line break is the one that opens the tail, so the message itself is a single line.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - tail.size()) << r.err;
  }
}

}  // namespace
