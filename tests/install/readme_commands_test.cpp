// The shell commands of the README's part for users, run as a user would run them: the
// build installed into ~/.local of a fresh home, each command block in the order the README
// gives them, from that home. A block that needs a display, root or a build of its own is
// marked so in the README, just above it, and is left out.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/install/install_tree.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The user's part: from the first heading after the introduction to the developers' part.
constexpr std::string_view kUserPartStart = "## Install\n";
constexpr std::string_view kUserPartEnd = "## For developers\n";
// The line above a block the tests do not run, followed by the reason.
constexpr std::string_view kNotRun = "<!-- not run by the tests: ";

struct CommandBlock {
  int line = 0;  // of the opening fence, counted from 1
  std::string commands;
};

// The `sh` blocks of the user part, but for those marked as not run.
std::vector<CommandBlock> user_command_blocks(const std::string& readme) {
  const std::size_t start = readme.find(kUserPartStart);
  const std::size_t end = readme.find(kUserPartEnd);
  if (start == std::string::npos || end == std::string::npos || end < start) return {};
  int line = 1 + static_cast<int>(
                     std::count(readme.begin(), readme.begin() + static_cast<long>(start), '\n'));
  std::istringstream in(readme.substr(start, end - start));
  std::vector<CommandBlock> blocks;
  std::string text, previous;
  CommandBlock* open = nullptr;
  bool skip = false;
  for (; std::getline(in, text); ++line) {
    if (open == nullptr && text == "```sh") {
      skip = previous.starts_with(kNotRun);
      blocks.push_back({line, {}});
      open = &blocks.back();
    } else if (open != nullptr && text == "```") {
      if (skip) blocks.pop_back();
      open = nullptr;
    } else if (open != nullptr) {
      open->commands += text + "\n";
    }
    if (!text.empty()) previous = text;
  }
  return blocks;
}

class ReadmeCommands : public testing::Test {
 protected:
  void SetUp() override {
    const InstallRun installed = install_build(local());
    ASSERT_EQ(installed.exit.status, 0) << installed.exit.out << installed.exit.err;
    // tmux's commands in the README are typed inside a tmux session, as its users do.
    const ChildExit tmux = run_child("tmux", {"new-session", "-d", "-s", "readme"}, home(), env());
    ASSERT_EQ(tmux.status, 0) << tmux.err;
  }
  void TearDown() override { run_child("tmux", {"kill-server"}, home(), env()); }

  fs::path home() const { return home_.path(); }
  fs::path local() const { return home() / ".local"; }
  // A user's login environment, nothing of the test's: no display, no data folder set.
  std::vector<std::string> env() const {
    return {"HOME=" + home().string(),
            "PATH=" + (local() / "bin").string() + ":/usr/bin:/bin",
            "LANG=C.UTF-8",
            "TERM=xterm-256color",
            "TMUX_TMPDIR=" + home().string(),
            "USER=readme"};
  }
  ChildExit run_block(const CommandBlock& block) const {
    ChildOptions options;
    options.env = env();
    options.empty_environment = true;
    ChildProcess shell("/bin/sh", {"-e", "-c", block.commands}, home(), options);
    // A command that waits for a terminal or a key would wait for ever here.
    const std::optional<ChildExit> ended = shell.wait(std::chrono::seconds(60));
    if (ended) return *ended;
    ChildExit hung;
    hung.err = "still running after 60 s";
    return hung;
  }

 private:
  TempDir home_;
};

TEST(ReadmeUserPart, IsFoundWithItsCommandBlocks) {
  const std::vector<CommandBlock> blocks =
      user_command_blocks(read_file(QUIVEOPT_SOURCE_DIR "/README.md"));
  ASSERT_FALSE(blocks.empty()) << "no ```sh block between \"" << kUserPartStart << "\" and \""
                               << kUserPartEnd << "\"";
}

TEST_F(ReadmeCommands, EachRunsAsWrittenAfterAnInstallIntoDotLocal) {
  for (const CommandBlock& block :
       user_command_blocks(read_file(QUIVEOPT_SOURCE_DIR "/README.md"))) {
    SCOPED_TRACE("README.md line " + std::to_string(block.line) + ":\n" + block.commands);
    const ChildExit r = run_block(block);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
  }
}

}  // namespace
