// The bash completion of the three programs: a real bash without its start-up files sources
// the script, is given the words as bash splits a command line, and calls the completion
// function; the built programs are on PATH, so it reads their own --list-options.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr char kScript[] = QUIVEOPT_SOURCE_DIR "/completion/quiveopt.bash";

// Quotes a word for bash so that nothing in it is expanded. Inside single quotes a single quote
// can't be escaped, so each one closes the quotes, adds an escaped quote and opens them again:
// it's becomes 'it'\''s'.
std::string bash_word(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The folder the completion runs in holds two folders and two files, so a reply shows whether
// folders alone were offered or files too.
class Completion : public testing::Test {
 protected:
  Completion() {
    std::filesystem::create_directory(dir.file("pictures"));
    std::filesystem::create_directory(dir.file("saver"));
    dir.write("options.txt", "");
    dir.write("palette.png", "");
  }

  // COMPREPLY for `words`, the last being the one under the cursor.
  std::vector<std::string> complete(const std::vector<std::string>& words) const {
    std::string array;
    for (const std::string& w : words) array += bash_word(w) + " ";
    // For {"quivelon", "--gr"} this sets COMP_WORDS=('quivelon' '--gr' ) and COMP_CWORD=1, the
    // index of the last word. There must be at least one word, or size() - 1 would wrap round. The
    // && chain makes a failing step show in the exit status.
    const std::string script = std::string("source ") + bash_word(kScript) + " && COMP_WORDS=(" +
                               array + ") && COMP_CWORD=" + std::to_string(words.size() - 1) +
                               " && _quiveopt_complete && printf '%s\\n' \"${COMPREPLY[@]}\"";
    // The built programs come first, ahead of installed ones of the same name; the system folders
    // follow for the tools the script may call.
    const std::string path = "PATH=" QUIVEOPT_BINARY_DIR "/quiveopt:" QUIVEOPT_BINARY_DIR
                             "/quivelon:" QUIVEOPT_BINARY_DIR "/tools:/usr/bin:/bin";
    const ChildExit r =
        run_child("/bin/bash", {"--norc", "--noprofile", "-c", script}, dir.path(), {path});
    EXPECT_EQ(r.status, 0) << r.err;
    // A message on stderr would land in the middle of the line the user is typing, so even a
    // successful completion must print none.
    EXPECT_EQ(r.err, "");
    std::vector<std::string> replies;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      // With an empty COMPREPLY printf still runs its format once and prints a blank line;
      // dropping it turns "no replies" into an empty list.
      if (!line.empty()) replies.push_back(line);
    }
    // The order of the replies isn't part of the check, so the expected lists must be written
    // sorted, as strings: "256" comes before "8".
    std::sort(replies.begin(), replies.end());
    return replies;
  }

  TempDir dir;
};

using Words = std::vector<std::string>;

TEST_F(Completion, OptionsTheirValuesFoldersAndSubcommands) {
  const Words modes{"16", "256", "8", "auto", "kitty", "palette", "sixel", "truecolor"};
  struct Case {
    const char* name;
    Words words;
    Words replies;  // sorted
  };
  // When bash has split at "=", the reply is the value alone ("sixel"), as it replaces just the
  // word under the cursor; when the word is whole, the reply must repeat the option
  // ("--graphics=kitty"). Number ranges are listed when short, such as 0 to 7 for --palette, and
  // give no replies when long, as for --settle-ms.
  const Case cases[] = {
      {"an option's name", {"quivelon", "--gr"}, {"--graphics"}},
      {"options by their start", {"quiveopt", "--print"}, {"--print-data-dir", "--print-terminal"}},
      // bash splits "--graphics=" into the option, "=" and what follows it.
      {"--graphics= as bash splits it", {"quivelon", "--graphics", "=", ""}, modes},
      {"--graphics=s as bash splits it", {"quivelon", "--graphics", "=", "s"}, {"sixel"}},
      {"--graphics and a space", {"quiveopt", "--graphics", ""}, modes},
      {"--graphics= as one word", {"quivelon", "--graphics=k"}, {"--graphics=kitty"}},
      {"--colors=", {"quiveopt", "--colors", "=", ""}, {"16", "256", "8", "truecolor"}},
      {"-C: only folders", {"quivelon", "-C", ""}, {"pictures", "saver"}},
      {"--data-dir: only folders", {"quiveopt", "--data-dir", "s"}, {"saver"}},
      {"quivepic's -C", {"quivepic", "-C", ""}, {"pictures", "saver"}},
      {"quivepic's subcommands",
       {"quivepic", ""},
       {"decode", "encode", "generate", "info", "starter-options"}},
      {"subcommands after -C", {"quivepic", "-C", "saver", "ge"}, {"generate"}},
      {"a subcommand's own options", {"quivepic", "encode", "--pi"}, {"--picture"}},
      {"--picture's numbers",
       {"quivepic", "encode", "in.png", "--picture", ""},
       {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
      {"generate's number",
       {"quivepic", "generate", ""},
       {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
      {"a file after it", {"quivepic", "generate", "3", "op"}, {"options.txt"}},
      {"starter-options takes a folder",
       {"quivepic", "starter-options", ""},
       {"pictures", "saver"}},
      {"a short range whole",
       {"quivepic", "decode", "a", "b", "--palette", ""},
       {"0", "1", "2", "3", "4", "5", "6", "7"}},
      {"a long range is typed", {"quivelon", "--settle-ms", ""}, {}},
      {"a key script is typed", {"quiveopt", "--keys", ""}, {}},
      {"the listing itself is not offered", {"quiveopt", "--li"}, {}},
      {"nor a subcommand as an option",
       {"quivepic", "--"},
       {"--data-dir", "--help", "--print-data-dir", "--version"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(complete(c.words), c.replies);
  }
}

}  // namespace
