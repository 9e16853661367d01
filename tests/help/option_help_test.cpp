// The help of a command line of its own, as the three programs build theirs: the --help
// layout, the option listing the completion reads, and what each kind of usage error says.

#include "common/option_help.h"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/usage_messages.h"

namespace {

// A command line with every kind of option, a requirement, an exclusion and a subcommand.
struct Tool {
  // The description is longer than one help line on purpose, so that the expected text below
  // covers the wrapping.
  CLI::App app{
      "A tool of the test's own, with a description long enough to be wrapped onto a "
      "second line by the help.",
      "tool"};
  // CLI11 keeps references to these members and writes parsed values through them, so they have to
  // live as long as app does.
  std::string dir, script, colour;
  // This starts at 1, so the value 10 in the last test can only come from the command line.
  std::uint32_t every = 1;
  bool run = false, window = false;
  std::string in;

  Tool() {
    use_plain_help(app, "tool 1.0");
    // takes() attaches what the option accepts, which supplies the word in the help, the kind in
    // the listing and the wording of errors. It hands back the option, so the group can be set in
    // the same statement.
    takes(app, app.add_option("-C,--data-dir", dir, "Enter DIR first"), folder_value())
        ->group(kFilesGroup);
    takes(app, app.add_option("--colour", colour, "Colour: red, green or blue"),
          choice_value("NAME", {"red", "green", "blue"}))
        ->group(kShowGroup);
    auto* window_flag = app.add_flag("--window", window, "A window")->group(kShowGroup);
    auto* run_flag = app.add_flag("--run", run, "Run it")->group(kScriptedGroup);
    // The check accepts whatever it is given, so --keys is here to be required by --run and not to
    // have its value refused.
    auto* keys = takes(app, app.add_option("--keys", script, "Keys"),
                       text_value("SCRIPT", "a key script", [](std::string&) { return true; }))
                     ->group(kScriptedGroup);
    // The bounds and the unit come back in the error text, as "a whole number of frames from 1 to
    // 300", and the bounds again in the listing as "number 1 300".
    takes(app,
          app.add_option("--every", every,
                         "Every Nth one, and a description long enough to need a second line "
                         "under its own column"),
          number_value("N", 1, 300, "frames"))
        ->group(kScriptedGroup);
    // The requirement runs one way: --run without --keys is an error, while --keys may stand
    // alone.
    run_flag->needs(keys);
    // CLI11 records an exclusion on both options, so declaring it on one side is enough and their
    // order on the command line does not matter.
    window_flag->excludes(run_flag);
    CLI::App* sub = app.add_subcommand("show", "Show a file");
    // A name without dashes makes this a positional argument. Being required, it gives the "show
    // needs IN.PIC" error when left out.
    takes(*sub, sub->add_option("IN.PIC", in, "The file")->required(),
          file_value("IN.PIC", "a file"));
    set_examples(app, {{"tool --colour red", "Red"}});
    app.footer("Last line");
    add_option_list(app);
  }

  // What one parse led to. A status of -1 means parsing finished without throwing, which keeps it
  // apart from 0 for help or a listing and 2 for a usage error.
  struct Said {
    int status;
    std::string out, err;
  };
  // The arguments are taken by value because the program name is put in front of them, as CLI11
  // expects of argv.
  Said parse(std::vector<std::string> args) {
    args.insert(args.begin(), "tool");
    std::vector<const char*> argv;
    argv.reserve(args.size());
    // The pointers refer to the strings inside args, so they are collected after the insertion
    // above; inserting later could move the strings and leave the pointers dangling.
    for (const std::string& a : args) argv.push_back(a.c_str());
    try {
      app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::ParseError& e) {
      std::ostringstream out, err;
      const int status = finish_parse(app, e, out, err);
      return {status, out.str(), err.str()};
    }
    return {-1, {}, {}};
  }
};

TEST(OptionHelp, HelpGroupsOptionsWithTheirValuesInWords) {
  Tool tool;
  const Tool::Said help = tool.parse({"--help"});
  EXPECT_EQ(help.status, 0);
  // Descriptions start at column 26, counting from 0, and wrapped lines return to it. The group
  // with --help and --version is printed last, although the listing below puts those two first.
  EXPECT_EQ(help.out,
            "A tool of the test's own, with a description long enough to be wrapped onto a\n"
            "second line by the help.\n"
            "\n"
            "Usage: tool [OPTIONS] SUBCOMMAND ...\n"
            "\n"
            "Options:\n"
            "\n"
            "Where the files are:\n"
            "  -C, --data-dir DIR      Enter DIR first\n"
            "\n"
            "What to show:\n"
            "  --colour NAME           Colour: red, green or blue\n"
            "  --window                A window\n"
            "\n"
            "Scripted runs, on a virtual clock:\n"
            "  --run                   Run it\n"
            "  --keys SCRIPT           Keys\n"
            "  --every N               Every Nth one, and a description long enough to need\n"
            "                          a second line under its own column\n"
            "\n"
            "About the program:\n"
            "  -h, --help              Print this help, and exit\n"
            "  --version               Print the version, and exit\n"
            "\n"
            "Subcommands:\n"
            "  show                    Show a file\n"
            "\n"
            "Examples:\n"
            "  tool --colour red       Red\n"
            "\n"
            "Last line\n");
}

TEST(OptionHelp, ASubcommandsHelpHasItsArguments) {
  Tool tool;
  const Tool::Said help = tool.parse({"show", "--help"});
  EXPECT_EQ(help.status, 0);
  // The subcommand has neither --version nor the examples and last line of its parent. The
  // required IN.PIC is missing from the command line, yet the help is still given with status 0.
  EXPECT_EQ(help.out,
            "Show a file\n"
            "\n"
            "Usage: tool show [OPTIONS] IN.PIC\n"
            "\n"
            "Arguments:\n"
            "  IN.PIC                  The file\n"
            "\n"
            "Options:\n"
            "  -h, --help              Print this help, and exit\n");
}

// Hidden from --help; one line per option, positional and subcommand, tab-separated.
TEST(OptionHelp, TheListingNamesEveryOptionAndWhatItTakes) {
  Tool tool;
  const Tool::Said list = tool.parse({"--list-options"});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.err, "");
  EXPECT_EQ(list.out,
            "-h,--help\tflag\n"
            "--version\tflag\n"
            "-C,--data-dir\tdir\n"
            "--colour\tchoice red green blue\n"
            "--window\tflag\n"
            "--run\tflag\n"
            "--keys\ttext\n"
            "--every\tnumber 1 300\n"
            "show\tsubcommand\n");
  // One object parses twice here: CLI11 clears the earlier results when parse() is called again.
  // In the listing @1 stands for the first positional, and its being required does not stop the
  // listing.
  Tool again;
  EXPECT_EQ(again.parse({"show", "--list-options"}).out, "-h,--help\tflag\n@1\tfile\n");
  EXPECT_EQ(again.parse({"--help"}).out.find("list-options"), std::string::npos);
}

TEST(OptionHelp, EachUsageErrorIsOneLineThatSaysWhatWouldWork) {
  struct Case {
    std::vector<std::string> args;
    const char* line;
  };
  // Messages use the long name even if the short one was typed, as with -C. An unknown option is
  // quoted without its value, so --colours=red is reported as --colours, and a suggestion is added
  // only when a known name is close: --bogus gets none. The numbers 0 and 301 lie just outside the
  // range, and 0x10 is refused because only decimal digits count.
  const Case cases[] = {
      {{"-C"}, "--data-dir needs a folder: -C DIR or --data-dir=DIR"},
      {{"--colour"}, "--colour needs one of red, green or blue: --colour=NAME"},
      {{"--colour=pink"}, "--colour must be one of red, green or blue, not pink"},
      {{"--every", "0"}, "--every must be a whole number of frames from 1 to 300, not 0"},
      {{"--every", "301"}, "--every must be a whole number of frames from 1 to 300, not 301"},
      {{"--every", "ten"}, "--every must be a whole number of frames from 1 to 300, not ten"},
      {{"--every", "-1"}, "--every must be a whole number of frames from 1 to 300, not -1"},
      {{"--every", "0x10"}, "--every must be a whole number of frames from 1 to 300, not 0x10"},
      {{"--colours=red"}, "unknown option --colours; did you mean --colour?"},
      {{"-window"}, "unknown option -window; did you mean --window?"},
      {{"--bogus"}, "unknown option --bogus"},
      {{"--run"}, "--run needs --keys SCRIPT"},
      {{"--window", "--run", "--keys=x"},
       "--window and --run cannot be given together; choose one"},
      {{"-C", "a", "-C", "b"}, "--data-dir is given more than once; give it once"},
      {{"shwo"}, "unknown subcommand shwo; did you mean show?"},
      {{"paint"}, "unknown subcommand paint; the subcommands are show"},
      {{"show"}, "show needs IN.PIC: tool show IN.PIC"},
      {{"show", "a", "b"}, "unexpected argument b: tool show takes IN.PIC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A new Tool for each case keeps values and flags set by one command line out of the next.
    Tool tool;
    const Tool::Said said = tool.parse(c.args);
    EXPECT_EQ(said.status, 2);
    EXPECT_EQ(said.out, "");
    // The whole of stderr is compared, so an extra line would fail too. The hint names the program
    // alone, even when the error came from the subcommand.
    EXPECT_EQ(said.err, std::string("tool: ") + c.line + "\nRun 'tool --help' for usage.\n");
  }
}

// The number is read as decimal whatever CLI11 would make of its digits.
TEST(OptionHelp, ANumberIsDecimal) {
  Tool tool;
  // The -1 says the value was accepted. Read as octal, 010 would have stored 8.
  EXPECT_EQ(tool.parse({"--every", "010"}).status, -1);
  EXPECT_EQ(tool.every, 10u);
}

}  // namespace
