// The installed tree, made by `cmake --install` of this build into an empty prefix: its
// files, its man pages as man renders them, and the installed programs run from it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "quiveopt/starter_record.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kPrograms{"quiveopt", "quivelon", "quivepic"};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Installed : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    prefix_ = std::make_unique<TempDir>();
    const ChildExit r = run_child(
        QUIVEOPT_CMAKE, {"--install", QUIVEOPT_BINARY_DIR, "--prefix", prefix_->str()}, "/");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
  }
  static void TearDownTestSuite() { prefix_.reset(); }

  static fs::path prefix() { return prefix_->path(); }
  static fs::path data_dir() { return prefix() / QUIVEOPT_INSTALL_DATA_DIR; }
  static fs::path program(const std::string& name) { return prefix() / "bin" / name; }

 private:
  static std::unique_ptr<TempDir> prefix_;
};

std::unique_ptr<TempDir> Installed::prefix_;

TEST_F(Installed, HoldsEveryFileWhereItsProgramsLook) {
  std::vector<fs::path> files;
  for (const std::string& p : kPrograms) {
    files.push_back(program(p));
    files.push_back(prefix() / "share/man/man1" / (p + ".1"));
  }
  for (const char* name : {"QUIVELON.HLP", "QUIVELON.OPT"}) files.push_back(data_dir() / name);
  for (int n = 1; n <= 9; ++n) {
    files.push_back(data_dir() / ("QUIV000" + std::to_string(n) + ".PIC"));
  }
#ifdef QUIVEOPT_WINDOW_MODULE
  // Where the program's loader looks once installed: this directory from the executable's.
  files.push_back(program("quiveopt").parent_path() / WINDOW_MODULE_INSTALLED_DIR /
                  WINDOW_MODULE_FILE);
#endif
  for (const fs::path& file : files) {
    std::error_code ec;
    EXPECT_TRUE(fs::is_regular_file(file, ec)) << file;
    EXPECT_GT(fs::file_size(file, ec), 0u) << file;
  }
  for (const std::string& p : kPrograms) {
    const auto perms = fs::status(program(p)).permissions();
    EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none) << p;
  }
}

// The build's data folder keeps what the user saved; the installed file is the starter record.
TEST_F(Installed, StarterOptionsAreTheStarterRecord) {
  const OPT_RECORD_LAYOUT r = starter_record();
  const auto* bytes = reinterpret_cast<const char*>(&r);
  EXPECT_EQ(read_file(data_dir() / "QUIVELON.OPT"), std::string(bytes, sizeof r));
}

// man renders each page, and the page names every option of the program's --help and
// the exit table.
TEST_F(Installed, ManPagesRenderWithEveryOptionAndTheExitTable) {
  for (const std::string& p : kPrograms) {
    const ChildExit help = run_child(program(p), {"--help"}, "/");
    ASSERT_EQ(help.status, 0) << p;
    const fs::path page = prefix() / "share/man/man1" / (p + ".1");
    const ChildExit man = run_child("/usr/bin/man", {"-l", page.string()}, "/",
                                    {"MANWIDTH=100", "MANPAGER=cat", "PAGER=cat"});
    ASSERT_EQ(man.status, 0) << p << ": " << man.err;
    // Filled text breaks lines anywhere between words.
    const std::string text = std::regex_replace(man.out, std::regex("\\s+"), " ");
    for (const char* part : {"NAME", "SYNOPSIS", "OPTIONS", "EXIT STATUS", "203", "255", "128+N",
                             "Run 'PROGRAM --help'", "SEE ALSO"}) {
      EXPECT_NE(text.find(part), std::string::npos) << p << " lacks " << part;
    }
    const std::regex option("(--[a-z][a-z-]+|-C)\\b");
    for (auto it = std::sregex_iterator(help.out.begin(), help.out.end(), option);
         it != std::sregex_iterator(); ++it) {
      EXPECT_NE(text.find(it->str()), std::string::npos) << p << ": " << it->str();
    }
  }
}

}  // namespace
