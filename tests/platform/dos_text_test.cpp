// Text files: line ends, Ctrl-Z, long lines, the end of the file and failures.

#include <cerrno>
#include <string>
#include <vector>

#include "platform/testing/dos_testing.h"
#include "tests/platform/dos_sandbox.h"

namespace {

// Checks text files read line by line through assign, reset, readln and close. Most tests go
// through read_lines, which takes the pending code before it closes the file, so that a later
// IORESULT in the test shows what the close itself did. A code stays pending until IORESULT takes
// it, and meanwhile readln gives empty lines, so the order of these calls decides what each check
// means.
constexpr char kCtrlZ = '\x1A';

struct Reading {
  std::vector<std::string> lines;
  std::uint16_t code;  // taken after the last line, before the close
};

// The caller chooses how many lines to read. Asking for more than the file holds is no error: the
// extra lines come back empty and the code stays 0.
Reading read_lines(DosSandbox& t, std::string_view name, int count) {
  DosTextFile f;
  t.dos.assign(f, name);
  t.dos.reset(f);
  Reading r;
  // Starts with text in it, so a readln that left the line untouched would show up as "stale" in
  // the result.
  STRING255 line("stale");
  for (int i = 0; i < count; ++i) {
    t.dos.readln(f, line);
    r.lines.push_back(line.str());
  }
  r.code = t.dos.IORESULT();
  t.dos.close(f);
  return r;
}

TEST(DosText, LinesEndAsDosEndsThem) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> lines;
  };
  // These 300 characters are 45 more than a STRING255 holds. The b's must be dropped, not returned
  // as a line of their own.
  const std::string long_line = std::string(255, 'a') + std::string(45, 'b');
  // The second line's CR is the last byte of the first block, its LF the next block's first.
  const std::string two_blocks =
      std::string(254, 'c') + "\r\n" + std::string(255, 'd') + "\r\nnext";
  // A CR ends a line and takes an LF right after it along; an LF without a CR before it is kept as
  // text. After Ctrl-Z every read is empty, even with more lines behind it. A last "" in a row is
  // a read past the end.
  const Case cases[] = {
      {"CR LF", "one\r\ntwo\r\n", {"one", "two", ""}},
      {"CR alone", "one\rtwo\rthree", {"one", "two", "three", ""}},
      {"lone LF is a character", "one\ntwo\r\nthree", {"one\ntwo", "three"}},
      {"LF CR", "one\n\rtwo", {"one\n", "two"}},
      {"empty lines", "\r\n\r\nx\r\n", {"", "", "x", ""}},
      {"Ctrl-Z ends the text",
       std::string("one\r\ntw") + kCtrlZ + "o\r\nthree\r\n",
       {"one", "tw", "", ""}},
      {"Ctrl-Z at a line start", std::string("one\r\n") + kCtrlZ + "\r\ntwo", {"one", "", ""}},
      {"long line cut, rest skipped",
       long_line + "\r\nnext\r\n",
       {std::string(255, 'a'), "next", ""}},
      {"CR LF across buffer refills",
       two_blocks,
       {std::string(254, 'c'), std::string(255, 'd'), "next"}},
      {"empty file", "", {"", ""}},
      {"every byte but the ends is kept",
       std::string("\x00\x7F\xFF\t", 4),
       {std::string("\x00\x7F\xFF\t", 4)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DosSandbox t;
    t.dir.write("QUIVELON.HLP", c.content);
    Reading r = read_lines(t, "quivelon.hlp", static_cast<int>(c.lines.size()));
    EXPECT_EQ(r.lines, c.lines);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(t.dos.IORESULT(), 0);
    EXPECT_EQ(t.fs.open_descriptors(), 0u);
  }
}

TEST(DosText, ReadsInBlocksNotBytes) {
  DosSandbox t;
  std::string content;
  for (int i = 0; i < 35; ++i) content += "help line of some forty characters....\r\n";
  t.dir.write("QUIVELON.HLP", content);
  read_lines(t, "QUIVELON.HLP", 35);
  // That is two full blocks and one of 376 bytes, so three reads, with one to spare for a read
  // that finds the end.
  EXPECT_LE(t.fs.count(HostOp::Read), 4u);  // 1,400 bytes in 512-byte blocks
}

TEST(DosText, MissingFileReadsEmptyLinesUntilTheCodeIsTaken) {
  DosSandbox t;
  // The failed reset leaves code 2 pending, so the three reads do nothing and do not replace it
  // with 103.
  Reading r = read_lines(t, "QUIVELON.HLP", 3);
  EXPECT_EQ(r.lines, (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(t.dos.IORESULT(), 103);  // the close of a file that never opened fails itself
  EXPECT_EQ(t.dos.IORESULT(), 0);
}

TEST(DosText, ALineReadDoesNothingWhileACodeIsPending) {
  DosSandbox t;
  t.dir.write("QUIVELON.HLP", "first\r\nsecond\r\n");
  DosTextFile f;
  t.dos.assign(f, "QUIVELON.HLP");
  t.dos.reset(f);
  // Sets a code with no real failure behind it, so the file itself is still open and readable.
  DosTesting::set_result(t.dos, 5);
  STRING255 line("stale");
  t.dos.readln(f, line);
  EXPECT_TRUE(line.empty());
  EXPECT_EQ(t.dos.IORESULT(), 5);
  t.dos.readln(f, line);  // nothing was consumed
  EXPECT_EQ(line.str(), "first");
  t.dos.close(f);
  EXPECT_EQ(t.dos.IORESULT(), 0);
}

TEST(DosText, FailuresSetTheirCodes) {
  struct Case {
    const char* name;
    bool as_directory;
    std::vector<FaultRule> rules;
    std::uint16_t code;
  };
  // The second line is empty in each row because the first failure's code is still pending, and
  // that first code is the one reported.
  const Case cases[] = {
      {"directory of that name", true, {}, 5},
      {"read error", false, {{HostOp::Read, 1, EIO, 0, {}}}, 100},
      {"no descriptor left", false, {{HostOp::Open, 1, EMFILE, 0, {}}}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DosSandbox t;
    if (c.as_directory) {
      std::filesystem::create_directory(t.dir.file("QUIVELON.HLP"));
    } else {
      t.dir.write("QUIVELON.HLP", "line\r\n");
    }
    for (const FaultRule& rule : c.rules) t.fs.add(rule);
    Reading r = read_lines(t, "QUIVELON.HLP", 2);
    EXPECT_EQ(r.lines, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(t.fs.open_descriptors(), 0u);
  }
}

TEST(DosText, ReadOnlyFileIsRead) {
  DosSandbox t;
  t.dir.write("QUIVELON.HLP", "line\r\n");
  // Without write permission, an open for writing would fail here for any user but root, so reset
  // has to open the file for reading only.
  t.chmod("QUIVELON.HLP", 0444);
  Reading r = read_lines(t, "QUIVELON.HLP", 1);
  EXPECT_EQ(r.lines, std::vector<std::string>{"line"});
  EXPECT_EQ(r.code, 0);
}

TEST(DosText, LineReadOfAClosedFileSets103) {
  DosSandbox t;
  DosTextFile f;
  t.dos.assign(f, "QUIVELON.HLP");
  STRING255 line;
  t.dos.readln(f, line);
  // Taking the code here clears it, so the 103 after the close is the close's own.
  EXPECT_EQ(t.dos.IORESULT(), 103);
  t.dos.close(f);
  EXPECT_EQ(t.dos.IORESULT(), 103);
}

}  // namespace
