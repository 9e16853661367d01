// The quivelon binary itself, headless: -C, the notes after the run, usage errors.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "tests/quivelon/process.h"
#include "tests/quivelon/saver_run.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(SaverCommandLine, RunsInTheFolderOfMinusCAndEndsOnAKey) {
  TempDir dir;
  dir.write("QUIVELON.OPT", record_bytes(record(2, 3, 1, 5)));
  dir.write("QUIV0002.PIC", generated_picture(2));
  const ProcessResult r = run_process({kSaver, "-C", dir.str(), "--headless", "--keys", "\\w300;x",
                                       "--dump", dir.file("dump.json").string()},
                                      "/");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string dump = dir.read("dump.json");
  EXPECT_NE(dump.find("\"clock_ms\": 300"), std::string::npos) << dump.substr(0, 400);
}

TEST(SaverCommandLine, PrintsItsNotesAfterTheRun) {
  TempDir dir;
  const ProcessResult r = run_process({kSaver, "--headless", "--keys", "x"}, dir.str());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "quivelon: no options file QUIVELON.OPT in " + dir.str() +
                       "; the starter options were used\n"
                       "quivelon: cannot open the picture QUIV0001.PIC: file not found; the "
                       "picture stays black\n");
}

TEST(SaverCommandLine, RefusesWhatItCannotUse) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err_start;
  };
  for (const Case& c : {
           Case{{"-C", dir.file("nowhere").string(), "--headless", "--keys", "x"},
                1,
                "quivelon: -C " + dir.file("nowhere").string() + ": No such file or directory"},
           Case{{"--keys", "x"}, 2, "quivelon: --keys requires --headless"},
           Case{{"--headless", "--keys", "\\q"}, 2, "quivelon: --keys: "},
           Case{{"--bogus"}, 2, "quivelon: "},
       }) {
    std::vector<std::string> args{kSaver};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessResult r = run_process(args, dir.str());
    EXPECT_EQ(r.status, c.status) << c.args[0];
    EXPECT_EQ(r.err.rfind(c.err_start, 0), 0u) << r.err;
  }
}

TEST(SaverCommandLine, TheManPageCoversEveryOption) {
  TempDir dir;
  const ProcessResult help = run_process({kSaver, "--help"}, dir.str());
  ASSERT_EQ(help.status, 0);
  std::ifstream in(QUIVEOPT_SOURCE_DIR "/docs/quivelon.1");
  std::ostringstream page;
  page << in.rdbuf();
  // roff writes a dash as \-.
  std::string text = page.str();
  for (std::size_t at = 0; (at = text.find("\\-", at)) != std::string::npos;) text.erase(at, 1);
  const std::regex option("(--[a-z-]+|-C)");
  for (auto it = std::sregex_iterator(help.out.begin(), help.out.end(), option);
       it != std::sregex_iterator(); ++it) {
    EXPECT_NE(text.find(it->str()), std::string::npos) << it->str() << " is not in the man page";
  }
}

}  // namespace
