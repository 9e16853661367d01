// quivepic's command line: what it writes, its messages and exit statuses.

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "quiveopt/program_state.h"
#include "tests/quivepic/tool_in_process.h"
#include "tests/support/png_file.h"
#include "tests/support/temp_dir.h"
#include "tools/quivepic/encoder.h"
#include "tools/quivepic/file_io.h"
#include "tools/quivepic/png_io.h"

namespace {

// The mask covers the set-user-ID, set-group-ID and sticky bits besides the nine permission bits,
// so comparing with 0600 also shows that none of those is set.
unsigned mode_of(const std::filesystem::path& path) {
  return static_cast<unsigned>(std::filesystem::status(path).permissions() &
                               std::filesystem::perms::mask);
}

std::vector<std::uint8_t> bytes_of(const std::string& text) {
  return {text.begin(), text.end()};
}

// A PNG of another kind, all its samples 7.
std::vector<std::uint8_t> png_of_format(int w, int h, png_uint_32 format, int channels) {
  return png_of_pixels(w, h, format,
                       std::vector<std::uint8_t>(static_cast<std::size_t>(w * h * channels), 7));
}

// Values run from 16 at 0,0 to 40 at 4,2 and none repeats, so a shifted or transposed pixel shows.
// All are 16 or more, which --indices requires of pixels that are not 0.
Image small_picture() {
  Image image(5, 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) image.at(x, y) = static_cast<std::uint8_t>(16 + x + 10 * y);
  }
  return image;
}

// The first component equals the index, so no two entries share a colour and each colour leads
// back to one index.
std::array<Rgb8, 256> grey_ramp() {
  std::array<Rgb8, 256> p{};
  for (int i = 0; i < 256; ++i) p[i] = {static_cast<std::uint8_t>(i), 1, 2};
  return p;
}

// GoogleTest builds a new fixture for each test, so each has its own directory and files made by
// one test are not seen by another. The helpers take names inside that directory.
class QuivepicCli : public testing::Test {
 protected:
  std::string path(const char* name) const { return dir.file(name).string(); }
  void put(const char* name, const std::vector<std::uint8_t>& bytes) const {
    write_file_replacing(path(name), bytes);
  }
  // Names in the directory, to see that a failed write left nothing behind.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    // The order of a directory listing is unspecified; sorting lets two listings be compared. It
    // does not descend, so a subdirectory counts as one name.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      out.push_back(e.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  TempDir dir;
};

// The test makes none of the files named here. A missing input exits 1, so status 2 also shows
// that the arguments were refused before a file was looked for.
TEST_F(QuivepicCli, UsageErrorsExitTwo) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"no subcommand", {}},
      {"unknown subcommand", {"squash", "a", "b"}},
      {"picture 0", {"generate", "0", "x.pic"}},
      {"picture 10", {"generate", "10", "x.pic"}},
      {"palette 8", {"decode", "a.pic", "b.png", "--palette", "8"}},
      {"ident of four", {"encode", "a.png", "b.pic", "--ident", "ABCD"}},
      {"missing output", {"encode", "a.png"}},
      {"both outputs", {"encode", "a.png", "b.pic", "--picture", "2"}},
      {"--picture 0", {"encode", "a.png", "--picture", "0"}},
      {"--picture 10", {"encode", "a.png", "--picture", "10"}},
      {"-C without a folder", {"info", "a.pic", "-C"}},
  };
  const std::string run_help = "\nRun 'quivepic --help' for usage.\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = quivepic(c.args);
    EXPECT_EQ(r.status, 2);
    // "quivepic: " and one line, then where the usage is.
    EXPECT_EQ(r.err.rfind("quivepic: ", 0), 0u) << r.err;
    // An assertion, since the subtraction below would wrap around if the output were shorter than
    // run_help.
    ASSERT_TRUE(r.err.ends_with(run_help)) << r.err;
    // run_help starts with a newline, and that must be the first one in the output. With 80
    // characters of output and the 34 of run_help, it has to be at 46; an earlier one would mean a
    // message of several lines.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - run_help.size()) << r.err;
  }
}

// -C DIR, before or after the subcommand's name: relative paths are then taken from DIR.
TEST_F(QuivepicCli, MinusCEntersTheFolderFirst) {
  const std::filesystem::path back = std::filesystem::current_path();
  std::filesystem::create_directory(dir.file("data"));
  struct Case {
    std::vector<std::string> args;
    const char* written;  // in the folder of -C
  };
  // The order matters: the fourth case decodes the two.pic that the first one generates, and the
  // fifth encodes the two.png that the fourth writes.
  const Case cases[] = {
      {{"-C", path("data"), "generate", "2", "two.pic"}, "two.pic"},
      {{"generate", "--data-dir", path("data"), "3", "three.pic"}, "three.pic"},
      {{"--data-dir", path("data"), "starter-options", "."}, "QUIVELON.OPT"},
      {{"decode", "-C", path("data"), "two.pic", "two.png"}, "two.png"},
      {{"-C", path("data"), "encode", "--indices", "two.png", "again.pic"}, "again.pic"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    const Outcome r = quivepic(c.args);
    // The tool runs inside this process, so its change of folder outlasts the call. It is undone
    // before the next case, which would otherwise start from the folder of this one.
    std::filesystem::current_path(back);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(dir.exists(std::string("data/") + c.written));
  }
  // A full circle through generate, decode and encode --indices gives the same bytes, so neither
  // the PNG nor the encoder loses anything of this picture.
  EXPECT_EQ(dir.read("data/again.pic"), dir.read("data/two.pic"));
  const Outcome missing = quivepic({"-C", path("nowhere"), "info", "two.pic"});
  std::filesystem::current_path(back);
  // A folder that cannot be entered is a failure at run time, status 1, not a usage error, and the
  // message names the folder instead of two.pic.
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "quivepic: -C " + path("nowhere") + ": No such file or directory\n");
}

TEST_F(QuivepicCli, VersionNamesTheTool) {
  const Outcome r = quivepic({"--version"});
  EXPECT_EQ(r.status, 0);
  // rfind with position 0 can match only at the start, so this is a prefix test; the tests below
  // use it the same way.
  EXPECT_EQ(r.out.rfind("quivepic ", 0), 0u) << r.out;
  // The first newline is also the last character, so the output is exactly one line.
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
}

// A damaged file: info still describes it and exits 1; decode writes what the program
// would show and names the damage (exit 0), or exits 1 and writes nothing when nothing of
// it decodes.
TEST_F(QuivepicCli, DamagedFilesAreNamedAndDecodedAsFarAsTheyGo) {
  struct Case {
    const char* sample;  // in tests/data
    bool damaged;
    bool decodes;  // some pixel of it reaches the screen
  };
  const Case cases[] = {
      {"wraps-at-205.pic", false, true},  {"zero-run.pic", true, true},
      {"cut-mid-row.pic", true, true},    {"width-65535.pic", true, true},
      {"endless-copies.pic", true, true}, {"empty.pic", true, false},
      {"one-byte.pic", true, false},      {"cut-in-header.pic", true, false},
      {"header-only.pic", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    const std::string in = std::string(QUIVEOPT_SOURCE_DIR) + "/tests/data/" + c.sample;
    const std::string damaged = "quivepic: " + in + ": damaged";
    const Outcome info = quivepic({"info", in});
    EXPECT_EQ(info.status, c.damaged ? 1 : 0);
    // The description has this label for the undamaged sample too; the exit status and the error
    // output are what tell the two apart.
    EXPECT_NE(info.out.find("damaged: "), std::string::npos) << "the description: " << info.out;
    // The two extra characters are the ": " after the word. Info uses this one form for each
    // damaged sample, even those of which nothing decodes.
    EXPECT_EQ(info.err.empty() ? "" : info.err.substr(0, damaged.size() + 2),
              c.damaged ? damaged + ": " : "");

    const std::string png = path("out.png");
    // The cases share out.png. Without the removal, a file left by an earlier case would pass for
    // the output of one that should write nothing.
    std::filesystem::remove(png);
    const Outcome decode = quivepic({"decode", in, png});
    EXPECT_EQ(decode.status, c.decodes ? 0 : 1);
    EXPECT_EQ(std::filesystem::exists(png), c.decodes);
    if (c.damaged) {
      // cut-mid-row.pic has to give "damaged: " and a file, empty.pic "damaged, nothing of it
      // decodes: " and no file. The prefix thus has to agree with the exit status checked above.
      const std::string says = c.decodes ? damaged + ": " : damaged + ", nothing of it decodes: ";
      EXPECT_EQ(decode.err.rfind(says, 0), 0u) << decode.err;
      EXPECT_EQ(decode.err.find('\n'), decode.err.size() - 1) << decode.err;
    } else {
      EXPECT_EQ(decode.err, "");
    }
  }
}

TEST_F(QuivepicCli, HelpOnEverySubcommand) {
  // The subcommands get no other arguments, so --help has to win over the complaint about missing
  // ones.
  for (const char* sub : {"decode", "encode", "info", "generate", "starter-options"}) {
    SCOPED_TRACE(sub);
    EXPECT_EQ(quivepic({sub, "--help"}).status, 0);
  }
}

// With --indices, an indexed PNG of any bit depth is the screen's pixels at the top left.
TEST_F(QuivepicCli, EncodeIndicesThenDecodeGivesThePixelsBack) {
  put("in.png", encode_indexed_png(small_picture(), grey_ramp()));
  ASSERT_EQ(quivepic({"encode", "--indices", path("in.png"), path("OUT.PIC")}).status, 0);
  ASSERT_EQ(quivepic({"decode", path("OUT.PIC"), path("out.png")}).status, 0);
  const Image back = decode_indexed_png(read_whole_file(path("out.png")), 320, 200);
  const Image in = small_picture();
  ASSERT_EQ(back.width, 320);
  ASSERT_EQ(back.height, 200);
  // A literal value, so that the loop below is not the only check and small_picture() is not
  // compared just with itself.
  EXPECT_EQ(back.at(0, 0), 16);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // The 5x3 input fills the top left corner and the rest of the screen is 0: 4,2 must be 40,
      // while 5,2 and 4,3 must be 0.
      const std::uint8_t want = x < in.width && y < in.height ? in.at(x, y) : 0;
      ASSERT_EQ(back.at(x, y), want) << x << "," << y;
    }
  }
}

// Each refusal says why and what would be taken, and writes nothing.
TEST_F(QuivepicCli, PngsItCannotTakeAreNamedWithTheReason) {
  std::vector<std::uint8_t> cut = encode_indexed_png(small_picture(), grey_ramp());
  // The closing IEND chunk of a PNG takes 12 bytes, so losing 20 also cuts 8 bytes into the chunk
  // before it.
  cut.resize(cut.size() - 20);
  // Sets one pixel to v and leaves the others at the default of Image, so the coordinates in a
  // refusal must be those of that pixel.
  auto with = [](int w, int h, int x, int y, std::uint8_t v) {
    Image image(w, h);
    image.at(x, y) = v;
    return encode_indexed_png(image, grey_ramp());
  };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool indices;
    const char* reason;
  };
  // The size cases sit at the limits: 16385 is one past 16384, and 321 and 201 are one past the
  // screen. By memory, 16384x16384 is 2^28 pixels: 8 bytes each make 2048 MiB, 6 make 1536 MiB,
  // and 4 make exactly 1024 MiB. That last size is still allowed, so its error is about the absent
  // rows and not about the size.
  const Case cases[] = {
      {"not a PNG", bytes_of("GIF89a and more"), false, "not a PNG file"},
      {"cut short", cut, false, "damaged PNG"},
      {"wider than the limit", png_of_format(16385, 1, PNG_FORMAT_GRAY, 1), false,
       "16385x1 8-bit grey PNG; encode takes at most 16384x16384 pixels: shrink it to fit first "
       "(convert IN.png -resize 16384x16384 OUT.png, for one)"},
      {"higher than the limit", png_of_format(1, 16385, PNG_FORMAT_GRAY, 1), false,
       "1x16385 8-bit grey PNG; encode takes at most 16384x16384 pixels: shrink"},
      // Refused from the header alone: a read of the pixels would find the file cut short.
      {"a header of 100000x100000", png_header_only(100000, 100000, 1, PNG_COLOR_TYPE_GRAY), false,
       "100000x100000 1-bit grey PNG; encode takes at most 16384x16384 pixels"},
      {"2 GiB of pixels", png_header_only(16384, 16384, 16, PNG_COLOR_TYPE_RGB_ALPHA), false,
       "16384x16384 16-bit RGBA PNG; its pixels are 2048 MiB, and encode takes at most 1024 MiB "
       "(16384x16384 at 8 bits a channel): save it at 8 bits a channel, or smaller"},
      {"interlaced, 1.5 GiB of pixels", png_header_only(16384, 16384, 16, PNG_COLOR_TYPE_RGB, true),
       false,
       "16384x16384 16-bit RGB PNG; its pixels are 1536 MiB, and encode takes at most 1024 MiB"},
      {"1 GiB of pixels is taken: its rows are read",
       png_header_only(16384, 16384, 8, PNG_COLOR_TYPE_RGB_ALPHA), false,
       "damaged PNG: the file is cut short"},
      {"RGB as indices", png_of_format(2, 2, PNG_FORMAT_RGB, 3), true,
       "2x2 8-bit RGB PNG; --indices takes only indexed PNGs (without it, any PNG is taken by "
       "its luma)"},
      {"too wide as indices", encode_indexed_png(Image(321, 1), grey_ramp()), true,
       "321x1 8-bit indexed PNG; --indices takes at most 320x200 pixels"},
      {"too high as indices", encode_indexed_png(Image(1, 201), grey_ramp()), true,
       "1x201 8-bit indexed PNG; --indices takes at most 320x200 pixels"},
      {"the colour bar's rows", with(320, 200, 7, 182, 16), true,
       "index 16 at 7,182, in the colour bar's rows; --indices takes indices 0 and 16-255, "
       "and only 0 in rows 182-199"},
      {"the last row", with(320, 200, 319, 199, 255), true, "index 255 at 319,199, in the"},
      {"an index below 16", with(10, 10, 3, 4, 15), true, "index 15 at 3,4, below 16; "},
      {"index 1", with(10, 10, 0, 0, 1), true, "index 1 at 0,0, below 16; "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put("in.png", c.bytes);
    std::vector<std::string> args{"encode", path("in.png"), path("OUT.PIC")};
    if (c.indices) args.emplace_back("--indices");
    const Outcome r = quivepic(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("quivepic: " + path("in.png") + ": ", 0), 0u) << r.err;
    // A reason is a part of the message, and some cases give only its beginning, so the wording
    // after it is free to change.
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    // The directory is shared by all the cases, so an OUT.PIC written by one refusal would fail
    // here at once.
    EXPECT_FALSE(dir.exists("OUT.PIC"));
  }
  // What the refusals leave: 0 anywhere, 16-255 above the colour bar.
  put("in.png", with(320, 182, 319, 181, 16));
  // Rows 0-181 are the 182 above the bar, so this puts the lowest allowed index at the last
  // allowed row. The same index at 7,182, one row further down, is refused above.
  EXPECT_EQ(quivepic({"encode", "--indices", path("in.png"), path("OUT.PIC")}).status, 0);
}

// A PNG where a picture file belongs: one line with the command that makes a picture of it.
TEST_F(QuivepicCli, APngGivenAsAPictureSaysHowToEncodeIt) {
  // The space in the name makes the quotes in the suggested command matter: without them a shell
  // would split the path into two arguments.
  put("my logo.png", png_of_format(4, 4, PNG_FORMAT_RGB, 3));
  const std::string in = path("my logo.png");
  const std::string says = "quivepic: " + in +
                           ": a PNG image, not a picture file; to make a picture of it: "
                           "quivepic encode '" +
                           in + "' OUT.PIC\n";
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"decode", in, path("x.png")}, {"info", in}}) {
    SCOPED_TRACE(args[0]);
    const Outcome r = quivepic(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, says);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(dir.exists("x.png"));
  }
  // The command it names does make one.
  EXPECT_EQ(quivepic({"encode", in, path("OUT.PIC")}).status, 0);
  // Info exits 1 for a damaged picture, so status 0 shows that the suggested command made a sound
  // one.
  EXPECT_EQ(quivepic({"info", path("OUT.PIC")}).status, 0);
}

TEST_F(QuivepicCli, AFailedWriteLeavesNoFileBehind) {
  std::filesystem::create_directory(dir.file("taken"));
  // Taken after "taken" is made, so that the later listings differ only by what a failed write
  // adds: a partial file, a temporary one or a newly created "missing" folder.
  const auto before = names();
  struct Case {
    const char* name;
    std::string out;
  };
  const Case cases[] = {
      {"directory missing", path("missing/OUT.PIC")},
      {"a directory in the way", path("taken")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = quivepic({"generate", "3", c.out});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("quivepic: " + c.out + ": ", 0), 0u) << r.err;
    EXPECT_EQ(names(), before);
  }
}

TEST_F(QuivepicCli, AMissingInputIsNamed) {
  // The command itself is well formed, so this is status 1 and not the 2 of a usage error, and
  // there is no hint about --help.
  const Outcome r = quivepic({"info", path("none.pic")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "quivepic: " + path("none.pic") + ": No such file or directory\n");
}

// A name or value from the command line that a terminal would act on is written out.
TEST_F(QuivepicCli, NamesAndValuesFromOutsideAreWrittenOut) {
  // An escape sequence that sets the window title in many terminals: ESC ] 0 ; the text, then BEL.
  // In kShown the two control bytes become a backslash, x and two hex digits, and the printable
  // characters stay as they are.
  constexpr char kTitle[] = "\x1b]0;owned\x07";
  constexpr char kShown[] = "\\x1B]0;owned\\x07";
  const Outcome missing = quivepic({"info", path("a") + kTitle});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "quivepic: " + path("a") + kShown + ": No such file or directory\n");

  // The value starts with a valid picture number, but the rest makes it a usage error, whose
  // message has to quote the value in its written-out form.
  const Outcome usage = quivepic({"generate", std::string("3") + kTitle, path("OUT.PIC")});
  EXPECT_EQ(usage.status, 2);
  EXPECT_NE(usage.err.find(kShown), std::string::npos) << usage.err;
  EXPECT_EQ(usage.err.find('\x1b'), std::string::npos) << usage.err;

  put("in.pic", encode_picture(Image(1, 1, 16), "ABC"));
  std::filesystem::rename(path("in.pic"), path("in") + kTitle);
  testing::internal::CaptureStdout();
  const char* argv[] = {"quivepic", "info", nullptr};
  const std::string named = path("in") + kTitle;
  // argv keeps only a pointer to the characters, so named must stay alive and unchanged until
  // run_quivepic returns.
  argv[2] = named.c_str();
  EXPECT_EQ(run_quivepic(3, argv), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  // Standard output is held to the same rule as the error messages: the heading that info prints
  // shows the name with its control bytes written out.
  EXPECT_EQ(out.rfind(path("in") + kShown + ":\n", 0), 0u) << out;
}

// The two outputs have different names, so equal bytes also show that the name does not find its
// way into the file.
TEST_F(QuivepicCli, GenerateIsTheSameEveryTime) {
  ASSERT_EQ(quivepic({"generate", "7", path("A.PIC")}).status, 0);
  ASSERT_EQ(quivepic({"generate", "7", path("B.PIC")}).status, 0);
  EXPECT_EQ(read_whole_file(path("A.PIC")), read_whole_file(path("B.PIC")));
}

TEST_F(QuivepicCli, StarterOptionsAreTheRecordAndNeverReplaceOnes) {
  ASSERT_EQ(quivepic({"starter-options", dir.str()}).status, 0);
  const std::vector<std::uint8_t> file = read_whole_file(path("QUIVELON.OPT"));
  // An assertion, because the memcpy below reads sizeof r bytes and needs the file to hold that
  // many.
  ASSERT_EQ(file.size(), sizeof(OPT_RECORD_LAYOUT));
  OPT_RECORD_LAYOUT r{};
  std::memcpy(&r, file.data(), sizeof r);
  EXPECT_EQ(r.OPT_FILE_NAME.view(), "QUIV0001.PIC");
  EXPECT_EQ(file[13], 0);
  EXPECT_EQ(r.OPT_PALETTE, 1);
  EXPECT_EQ(r.OPT_DIRECTION, 0);
  EXPECT_EQ(r.OPT_ACTIVATE, 300);
  EXPECT_EQ(r.OPT_SPEED, 5);
  EXPECT_EQ(r.OPT_PASSWORD.len, 0);
  // From byte 24 on the record must be zero to its end, so that no leftover memory is saved with
  // it.
  EXPECT_TRUE(std::all_of(file.begin() + 24, file.end(), [](std::uint8_t b) { return b == 0; }));

  // Five bytes are no valid record, yet the file stays as it is: its presence alone decides, not
  // its size or content. Finding one is no error either, so the status is 0.
  put("QUIVELON.OPT", bytes_of("saved"));
  ASSERT_EQ(quivepic({"starter-options", dir.str()}).status, 0);
  EXPECT_EQ(dir.read("QUIVELON.OPT"), "saved");
}

// What quivepic makes is the user's alone; a file it replaces keeps the mode it had, even
// one the user opened to others on purpose.
TEST_F(QuivepicCli, MakesFilesPrivateAndKeepsTheModeOfAFileItReplaces) {
  // With no mask, the modes seen below are the ones the tool asks for. Under a mask of 0077, a
  // file created with 0666 would come out as 0600 and pass by chance. The mask belongs to the
  // process, which the tool shares.
  const mode_t mask = ::umask(0);
  ASSERT_EQ(quivepic({"starter-options", dir.str()}).status, 0);
  ASSERT_EQ(quivepic({"generate", "2", path("NEW.PIC")}).status, 0);
  ASSERT_EQ(quivepic({"decode", path("NEW.PIC"), path("new.png")}).status, 0);
  put("SHARED.PIC", bytes_of("old"));
  // Set after put(), which creates the file, and chosen to differ from the 0600 of new files, so a
  // kept mode cannot be mistaken for the default.
  std::filesystem::permissions(path("SHARED.PIC"), std::filesystem::perms(0664));
  ASSERT_EQ(quivepic({"generate", "2", path("SHARED.PIC")}).status, 0);
  ::umask(mask);
  for (const char* name : {"QUIVELON.OPT", "NEW.PIC", "new.png"}) {
    EXPECT_EQ(mode_of(dir.file(name)), 0600u) << name;
  }
  EXPECT_EQ(mode_of(dir.file("SHARED.PIC")), 0664u);
  // The content must really have been replaced, not only the mode kept. Both files are picture 2,
  // which is generated the same each time.
  EXPECT_EQ(read_whole_file(path("SHARED.PIC")), read_whole_file(path("NEW.PIC")));
}

TEST_F(QuivepicCli, StarterOptionsSeeAnOptionsFileInAnyCase) {
  put("quivelon.opt", bytes_of("mine"));
  ASSERT_EQ(quivepic({"starter-options", dir.str()}).status, 0);
  // The listing is compared whole: on a file system that tells cases apart, a second file named
  // QUIVELON.OPT would show up beside this one.
  EXPECT_EQ(names(), std::vector<std::string>{"quivelon.opt"});
}

}  // namespace
