// quivepic encode --picture N: the real tool writes QUIV000N.PIC into the folder the
// programs' own search finds, as a save writes the options, and says where.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tools/quivepic/encoder.h"
#include "tools/quivepic/file_io.h"
#include "tools/quivepic/png_io.h"

namespace {

constexpr char kTool[] = QUIVEOPT_BINARY_DIR "/tools/quivepic";

class PictureIntoDataFolder : public testing::Test {
 protected:
  PictureIntoDataFolder() {
    std::array<Rgb8, 256> palette{};
    for (int i = 0; i < 256; ++i) {
      const auto v = static_cast<std::uint8_t>(i);
      palette[static_cast<std::size_t>(i)] = {v, v, v};
    }
    Image image(30, 20, 200);
    write_file_replacing(dir.file("in.png").string(), encode_indexed_png(image, palette));
    std::filesystem::create_directory(dir.file("elsewhere"));
    // What the same PNG gives as a file of its own: the picture --picture must write.
    const ChildExit plain = run(dir.path(), {"encode", "in.png", "plain.pic"});
    EXPECT_EQ(plain.status, 0) << plain.err;
  }

  ChildExit run(const std::filesystem::path& where, const std::vector<std::string>& args,
                const std::vector<std::string>& env = {}) const {
    std::vector<std::string> with{"HOME=" + dir.file("home").string()};
    with.insert(with.end(), env.begin(), env.end());
    return run_child(kTool, args, where, with);
  }

  std::string in() const { return dir.file("in.png").string(); }
  std::string plain() const { return dir.read("plain.pic"); }

  TempDir dir;
};

const char kSummary[] = "scaled 30x20 to 36x20, centred; 240 levels of luma\n";

TEST_F(PictureIntoDataFolder, IntoTheFolderOfMinusC) {
  std::filesystem::create_directory(dir.file("data"));
  // DOS finds the picture whatever the case of its name: that file is the one replaced.
  dir.write("data/quiv0003.pic", "old");
  const ChildExit r =
      run(dir.file("elsewhere"), {"encode", in(), "--picture", "3", "-C", dir.file("data")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            kSummary + std::string("wrote ") + dir.file("data/quiv0003.pic").string() + "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(dir.read("data/quiv0003.pic"), plain());
  EXPECT_EQ(dir.names("data"), std::vector<std::string>{"quiv0003.pic"});  // no temporary
}

// Without -C: the user's data folder of XDG_DATA_HOME, or the current folder when it holds
// the programs' files, as quiveopt and quivelon find it.
TEST_F(PictureIntoDataFolder, IntoTheFolderTheProgramsFind) {
  std::filesystem::create_directories(dir.file("xdg/quiveopt"));
  const std::string xdg = "XDG_DATA_HOME=" + dir.file("xdg").string();
  const ChildExit user = run(dir.file("elsewhere"), {"encode", in(), "--picture", "9"}, {xdg});
  ASSERT_EQ(user.status, 0) << user.err;
  EXPECT_EQ(user.out, kSummary + std::string("wrote ") +
                          dir.file("xdg/quiveopt/QUIV0009.PIC").string() + "\n");
  EXPECT_EQ(dir.read("xdg/quiveopt/QUIV0009.PIC"), plain());
  EXPECT_EQ(dir.names("elsewhere"), std::vector<std::string>{});

  dir.write("elsewhere/QUIVELON.OPT", "options");
  const ChildExit here = run(dir.file("elsewhere"), {"encode", in(), "--picture", "1"}, {xdg});
  ASSERT_EQ(here.status, 0) << here.err;
  EXPECT_EQ(dir.read("elsewhere/QUIV0001.PIC"), plain());
  EXPECT_FALSE(dir.exists("xdg/quiveopt/QUIV0001.PIC"));
}

// The build's tool has no installed data folder to make the user's from: nothing is made.
TEST_F(PictureIntoDataFolder, NoFolderToWriteIntoIsSaid) {
  const std::string xdg = "XDG_DATA_HOME=" + dir.file("xdg").string();
  const ChildExit r = run(dir.file("elsewhere"), {"encode", in(), "--picture", "2"}, {xdg});
  EXPECT_EQ(r.status, 1);
  const std::string says = "quivepic: data folder: no data folder at " +
                           dir.file("xdg/quiveopt").string() + ", and no installed one at ";
  EXPECT_EQ(r.err.rfind(says, 0), 0u) << r.err;
  EXPECT_FALSE(dir.exists("xdg"));
}

// A read-only picture is refused as a read-only options file is, and stays as it was.
TEST_F(PictureIntoDataFolder, AReadOnlyPictureIsKept) {
  std::filesystem::create_directory(dir.file("data"));
  dir.write("data/QUIV0004.PIC", "mine");
  std::filesystem::permissions(dir.file("data/QUIV0004.PIC"), std::filesystem::perms::owner_read);
  const ChildExit r = run(dir.path(), {"-C", "data", "encode", in(), "--picture", "4"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "quivepic: " + dir.file("data/QUIV0004.PIC").string() + ": read-only file\n");
  EXPECT_EQ(dir.read("data/QUIV0004.PIC"), "mine");
  EXPECT_EQ(dir.names("data"), std::vector<std::string>{"QUIV0004.PIC"});
}

}  // namespace
