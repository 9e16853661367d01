// The three built programs' --help, subcommand help, option listing and usage errors, each
// started directly and from sh -c as a user's shell or script starts them.

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

// Starts the built programs as child processes and compares their exit status, standard output and
// standard error with the expected text. The tests go through run(), which executes a command
// twice, directly and as a quoted line for /bin/sh, checks that the two agree and returns the
// direct result. The help test looks at layout and headings, the listing test compares two outputs
// of the same command, and the error test matches whole messages. The programs have to be built
// under QUIVEOPT_BINARY_DIR beforehand.
const std::string kBin = QUIVEOPT_BINARY_DIR;
// This and the next two paths read kBin while they are initialised, so they must stay below it:
// constants in one source file are set up from top to bottom.
const std::string kQuiveopt = kBin + "/quiveopt/quiveopt";
const std::string kQuivelon = kBin + "/quivelon/quivelon";
const std::string kQuivepic = kBin + "/tools/quivepic";

// Puts a word in single quotes, where the shell expands nothing. A single quote cannot appear
// inside them, so it closes the quotes, adds an escaped one and opens them again: it's becomes
// 'it'\''s'. An empty word becomes '' and so remains an argument.
std::string shell_word(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The program run directly, and the same from sh -c: both must say the same.
ChildExit run(const std::string& program, const std::vector<std::string>& args,
              const std::string& dir = "/", const std::vector<std::string>& env = {}) {
  ChildExit direct = run_child(program, args, dir, env);
  std::string line = shell_word(program);
  for (const std::string& a : args) line += " " + shell_word(a);
  const ChildExit shell = run_child("/bin/sh", {"-c", line}, dir, env);
  // These are EXPECT and not ASSERT because a fatal assertion returns without a value, which a
  // function with a result cannot do. The command line is added to the message to show which call
  // differed.
  EXPECT_EQ(shell.status, direct.status) << line;
  EXPECT_EQ(shell.out, direct.out) << line;
  EXPECT_EQ(shell.err, direct.err) << line;
  return direct;
}

// getline drops the line ends, and a newline at the very end of the text adds no empty last line.
// Blank lines in between are kept, so callers must allow for empty strings.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// One help request and the headings it must print. The list is compared whole, so a missing, extra
// or moved heading fails.
struct Help {
  std::string program;
  std::vector<std::string> args;
  std::vector<std::string> groups;  // headings, in order
};

TEST(ProgramHelp, IsWrittenForPeople) {
  const Help helps[] = {
      {kQuiveopt,
       {"--help"},
       {"Options:", "What to show:", "Where the files are:", "Scripted runs, on a virtual clock:",
        "About the program:", "Examples:"}},
      {kQuivelon,
       {"--help"},
       {"Options:", "What to show:", "Where it runs (one of these; without them: this terminal):",
        "Where the files are:", "Scripted runs, on a virtual clock:", "About the program:",
        "Examples:"}},
      {kQuivepic,
       {"--help"},
       {"Options:", "Where the files are:", "About the program:", "Subcommands:", "Examples:"}},
      {kQuivepic, {"decode", "--help"}, {"Arguments:", "Options:"}},
      {kQuivepic, {"encode", "--help"}, {"Arguments:", "Options:"}},
      {kQuivepic, {"info", "--help"}, {"Arguments:", "Options:"}},
      {kQuivepic, {"generate", "--help"}, {"Arguments:", "Options:"}},
      {kQuivepic, {"starter-options", "--help"}, {"Arguments:", "Options:"}},
  };
  for (const Help& h : helps) {
    SCOPED_TRACE(h.program + " " + h.args.front());
    const ChildExit r = run(h.program, h.args);
    // Without a successful run there is no help text worth checking, so this stops the test and
    // shows what the program said.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // None of the parser's own notation.
    for (const char* raw : {"TEXT", "UINT", "INT:", "Needs:", "Excludes:", "REQUIRED", "-h,--help",
                            "POSITIVE", "list-options"}) {
      // The search covers the whole output, so these words may not turn up in a description
      // either.
      EXPECT_EQ(r.out.find(raw), std::string::npos) << raw << " in:\n" << r.out;
    }
    std::vector<std::string> headings;
    for (const std::string& line : lines_of(r.out)) {
      EXPECT_LE(line.size(), 79u) << line;
      // A heading starts in the first column and ends with a colon; options and their wrapped
      // descriptions are indented. The test for an empty line comes first because line[0] and
      // back() need a character to look at.
      if (!line.empty() && line[0] != ' ' && line.back() == ':') headings.push_back(line);
    }
    EXPECT_EQ(headings, h.groups) << r.out;
  }
}

// Every option --help shows, and only those, is in --list-options, which the completion
// reads; --version is not a subcommand's.
TEST(ProgramHelp, TheListingHasTheOptionsOfTheHelp) {
  const std::vector<std::vector<std::string>> commands = {
      {kQuiveopt}, {kQuivelon}, {kQuivepic}, {kQuivepic, "encode"}, {kQuivepic, "decode"}};
  // Exactly two spaces, an optional short name, then the long name as the second group: "  -C,
  // --data-dir DIR" gives --data-dir. Wrapped description lines are indented further, so an option
  // mentioned in one is not picked up.
  const std::regex shown("^  (-[A-Za-z], )?(--[a-z][a-z-]*)");
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command.back());
    // The first element is the program and the rest, if there is one, the subcommand. The request
    // goes last, where --list-options later takes the place of --help.
    std::vector<std::string> args(command.begin() + 1, command.end());
    args.emplace_back("--help");
    std::set<std::string> in_help;
    for (const std::string& line : lines_of(run(command[0], args).out)) {
      std::smatch m;
      if (std::regex_search(line, m, shown)) in_help.insert(m[2]);
    }
    args.back() = "--list-options";
    const ChildExit list = run(command[0], args);
    ASSERT_EQ(list.status, 0) << list.err;
    std::set<std::string> listed;
    for (const std::string& line : lines_of(list.out)) {
      const std::size_t tab = line.find('\t');
      ASSERT_NE(tab, std::string::npos) << line;
      const std::string names = line.substr(0, tab);
      if (!names.starts_with("-")) continue;  // a positional or a subcommand
      // Keeps the name after the last comma, so -C,--data-dir gives --data-dir. Without a comma
      // rfind returns npos, and npos + 1 wraps to 0, which keeps the whole name.
      listed.insert(names.substr(names.rfind(',') + 1));
    }
    // Equality of the sets works both ways: an option shown but not listed fails, and so does one
    // listed but not shown.
    EXPECT_EQ(listed, in_help);
  }
}

// The messages people met, each one line that says what would work, the usage after it.
TEST(ProgramHelp, UsageErrorsSayWhatWouldWork) {
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string line;
    // Extra environment for the child. The default lets most cases leave it out.
    std::vector<std::string> env = {};
  };
  const std::string program_names[] = {"quiveopt", "quivelon"};
  const std::string programs[] = {kQuiveopt, kQuivelon};
  std::vector<Case> cases;
  // The two arrays run in step, the path at i belonging to the name at i. The name is needed only
  // where a message repeats it.
  for (int i = 0; i < 2; ++i) {
    const std::string& p = programs[i];
    const std::string& n = program_names[i];
    cases.push_back({p, {"--data-dir"}, "--data-dir needs a folder: -C DIR or --data-dir=DIR"});
    cases.push_back({p, {"-C"}, "--data-dir needs a folder: -C DIR or --data-dir=DIR"});
    cases.push_back({p, {"--colours=256"}, "unknown option --colours; did you mean --colors?"});
    cases.push_back(
        {p, {"--colors=99"}, "--colors must be one of truecolor, 256, 16 or 8, not 99"});
    // The empty --keys= meets what --headless requires and --frames meets what --frame-every
    // requires, so the value 0 is the only thing left to complain about. The cases below use
    // --keys= in the same way.
    cases.push_back({p,
                     {"--headless", "--keys=", "--frames", ".", "--frame-every", "0"},
                     "--frame-every must be a whole number from 1 to 4294967295, not 0"});
    // One more than the largest accepted value, 86400000.
    cases.push_back({p,
                     {"--headless", "--keys=", "--settle-ms=86400001"},
                     "--settle-ms must be a whole number of ms from 0 to 86400000, not 86400001"});
    cases.push_back({p,
                     {"--headless", "--keys=", "--seed=-1"},
                     "--seed must be a whole number of ms from 0 to 4294967295, not -1"});
    cases.push_back({p, {"--keys", "a"}, "--keys needs --headless"});
    cases.push_back(
        {p, {"--headless", "--keys=", "--frame-every", "2"}, "--frame-every needs --frames DIR"});
    cases.push_back({p, {"extra"}, "unexpected argument extra: " + n + " takes options only"});
  }
  cases.push_back({kQuiveopt, {"--headless"}, "--headless needs --keys SCRIPT"});
  cases.push_back({kQuiveopt,
                   {"--window", "--headless", "--keys="},
                   "--window and --headless cannot be given together; choose one"});
  cases.push_back({kQuivelon,
                   {"--window-id", "0"},
                   "--window-id must be an X window id, in decimal or 0x hex, not 0"});
  cases.push_back({kQuivelon, {"--windowed"}, "--windowed needs --window"});
  // The id comes from the environment here, so the message names the variable and not the option
  // that was typed.
  cases.push_back({kQuivelon,
                   {"-root"},
                   "XSCREENSAVER_WINDOW must be an X window id, in decimal or 0x hex, not zz",
                   {"XSCREENSAVER_WINDOW=zz"}});
  cases.push_back(
      {kQuivepic, {}, "a subcommand is needed: decode, encode, info, generate or starter-options"});
  cases.push_back(
      {kQuivepic, {"decod", "a", "b"}, "unknown subcommand decod; did you mean decode?"});
  cases.push_back(
      {kQuivepic, {"generate", "10", "x.pic"}, "N must be a whole number from 1 to 9, not 10"});
  cases.push_back(
      {kQuivepic, {"decode", "a.pic"}, "decode needs OUT.png: quivepic decode IN.PIC OUT.png"});
  // Either an output file or --picture would do, so the message offers both instead of a single
  // usage line.
  cases.push_back({kQuivepic, {"encode", "a.png"}, "encode needs OUT.PIC or --picture N"});
  cases.push_back({kQuivepic,
                   {"decode", "a", "b", "--palete", "3"},
                   "unknown option --palete; did you mean --palette?"});
  cases.push_back(
      {kQuivepic, {"info", "a", "b"}, "unexpected argument b: quivepic info takes IN.PIC"});
  // One directory serves as the working directory for all the cases, and it has to outlive the
  // loop.
  TempDir dir;
  for (const Case& c : cases) {
    // The part after the last slash is the name the program calls itself by in its messages,
    // though it was started by its full path.
    const std::string name = c.program.substr(c.program.rfind('/') + 1);
    SCOPED_TRACE(name + ": " + c.line);
    const ChildExit r = run(c.program, c.args, dir.str(), c.env);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    std::string said = name;
    said += ": " + c.line + "\nRun '" + name;
    said += " --help' for usage.\n";
    // An exact match, so a usage error prints its one line and the hint and nothing more.
    EXPECT_EQ(r.err, said);
  }
}

}  // namespace
