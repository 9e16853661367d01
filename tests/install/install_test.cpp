// The installed tree, made by `cmake --install` of this build into an empty prefix: its
// files, its man pages as man renders them, and the installed programs run from it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/starter_record.h"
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

#ifdef QUIVEOPT_WINDOW_MODULE
// The installed program loads the installed module: SDL, started with a driver it lacks,
// fails inside the module with its own message rather than the loader's.
TEST_F(Installed, WindowLoadsTheInstalledModule) {
  const ChildExit r = run_child(program("quiveopt"), {"--window"}, data_dir(),
                                {"SDL_VIDEODRIVER=no-such-driver", "ASAN_OPTIONS=detect_leaks=0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("quiveopt: cannot open a window: ", 0), 0u) << r.err;
  EXPECT_EQ(r.err.find("missing"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("not the window module"), std::string::npos) << r.err;
}
#endif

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

// quivepic's page shows each subcommand's own help, options included.
TEST_F(Installed, QuivepicsPageHoldsEachSubcommandsHelp) {
  const fs::path page = prefix() / "share/man/man1/quivepic.1";
  const ChildExit man = run_child("/usr/bin/man", {"-l", page.string()}, "/",
                                  {"MANWIDTH=100", "MANPAGER=cat", "PAGER=cat"});
  ASSERT_EQ(man.status, 0) << man.err;
  for (const char* sub : {"decode", "encode", "info", "generate", "starter-options"}) {
    const ChildExit help = run_child(program("quivepic"), {sub, "--help"}, "/");
    ASSERT_EQ(help.status, 0) << sub;
    // Each line of it, as man indents it.
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.empty()) continue;
      EXPECT_NE(man.out.find(line), std::string::npos) << sub << ": " << line;
    }
  }
}

// Installed and started elsewhere: -C names the installed data folder, and the menu shows
// the starter options read from there.
TEST_F(Installed, RunsHeadlessFromAnotherFolderWithMinusC) {
  TempDir elsewhere;
  for (const char* flag : {"-C", "--data-dir"}) {
    SCOPED_TRACE(flag);
    const fs::path dump = elsewhere.file(std::string("dump") + flag + ".json");
    const ChildExit r = run_child(
        program("quiveopt"),
        {flag, data_dir().string(), "--headless", "--keys", "\\r", "--dump", dump.string()},
        elsewhere.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(read_file(dump).find("Fractal Number (1-9):  1 "), std::string::npos);
  }
  EXPECT_EQ(elsewhere.names().size(), 2u) << "nothing written but the dumps";
}

// Without -C in a folder that holds none of its files the program says where it looked
// and where the installed files are, once the run is over.
TEST_F(Installed, SaysWhereItsFilesAreWhenTheFolderHasNone) {
  TempDir empty;
  const ChildExit r = run_child(program("quiveopt"), {"--headless", "--keys", "\\r"}, empty.path());
  EXPECT_EQ(r.status, 0);
  const std::string data = data_dir().lexically_normal().string();
  EXPECT_EQ(r.err,
            "quiveopt: none of its files (QUIVELON.OPT, QUIVELON.HLP, QUIV0001.PIC, "
            "QUIV0002.PIC, QUIV0003.PIC, QUIV0004.PIC, QUIV0005.PIC, QUIV0006.PIC, "
            "QUIV0007.PIC, QUIV0008.PIC, QUIV0009.PIC) is in " +
                empty.str() +
                "\n"
                "quiveopt: the installed ones are in " +
                data + ": quiveopt -C " + data +
                "\n"
                "quiveopt: for a copy of your own: cp -r " +
                data + " ~/.local/share/quiveopt && quiveopt -C ~/.local/share/quiveopt\n");
  // One of its files is enough to count as its folder: a first run without options.
  empty.write("quiv0003.pic", "x");
  EXPECT_EQ(run_child(program("quiveopt"), {"--headless", "--keys", "\\r"}, empty.path()).err, "");
}

// The saver says so too, after its own notes, naming the files it reads.
TEST_F(Installed, TheSaverSaysWhereItsFilesAreWhenTheFolderHasNone) {
  TempDir empty;
  const ChildExit r = run_child(program("quivelon"), {"--headless", "--keys", "x"}, empty.path());
  EXPECT_EQ(r.status, 0);
  const std::string data = data_dir().lexically_normal().string();
  const std::string note =
      "quivelon: none of its files (QUIVELON.OPT, QUIV0001.PIC, QUIV0002.PIC, QUIV0003.PIC, "
      "QUIV0004.PIC, QUIV0005.PIC, QUIV0006.PIC, QUIV0007.PIC, QUIV0008.PIC, QUIV0009.PIC) is "
      "in " +
      empty.str() + "\nquivelon: the installed ones are in " + data + ": quivelon -C " + data +
      "\n";
  EXPECT_NE(r.err.find("the starter options were used\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(note), std::string::npos) << r.err;
  EXPECT_EQ(
      run_child(program("quivelon"), {"-C", data, "--headless", "--keys", "x"}, empty.path()).err,
      "");
}

}  // namespace
