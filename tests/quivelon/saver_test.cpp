// Whole saver runs on the headless frontend, held against the options program's preview
// of the same record and against the decoder and palette object on their own.

#include "quivelon/saver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "common/starter_record.h"
#include "palmngr/palette.h"
#include "tests/quivelon/saver_run.h"
#include "tests/support/child_process.h"
#include "tools/quivepic/picture_decode.h"

namespace {

// Each run starts the saver in a fresh folder with a scripted keyboard, then compares its exit,
// clock, notes, video memory and DAC with values worked out apart from it. A test has to put the
// options file and pictures into the SaverRun's folder before calling run, and reads the machine's
// state afterwards. The expected colours come from rolling a palette object by hand, the expected
// pixels from the decoder. The clock and the colours are tied together: a speed gives a wait per
// step, so the key's time fixes how many rolls the DAC must show.
constexpr int kPictureBytes = 320 * 200;
constexpr int kPreviewPictureBytes = 320 * 182;  // above the preview's colour bar

// The DAC after `steps` rolls of palette `palette` in direction `out`, from the palette
// object alone.
std::array<DacEntry, 256> rolled_dac(std::int16_t palette, bool out, std::uint64_t steps) {
  auto pc = std::make_unique<Pc>();
  HeadlessFrontend fe;
  // The seed and the frontend are in place before INIT_PALETTE, so that repeated calls with the
  // same arguments start from the same state.
  fe.set_seed(kSeed);
  pc->frontend = &fe;
  PALETTE p{};
  p.INIT_PALETTE(*pc, palette);
  // One call is one step of the saver's loop; with 0 steps the result is the palette as
  // initialised.
  for (std::uint64_t k = 0; k < steps; ++k) p.ROLL_PALETTE(*pc, 255, out);
  return pc->dac.stored;
}

void expect_picture(const Pc& pc, int picture) {
  const std::string file = shipped_file(picture_name(picture));
  const DecodedPicture decoded =
      decode_picture({reinterpret_cast<const std::uint8_t*>(file.data()), file.size()});
  for (int off = 0; off < kPictureBytes; ++off) {
    // The fatal assertion stops at the first wrong byte instead of reporting up to 64000 of them.
    // It returns from this helper only, so the calling test goes on.
    ASSERT_EQ(pc.video_memory[off], decoded.video_memory[off]) << "offset " << off;
  }
}

// The byte count lets a caller stop above the preview's colour bar, which is not black.
void expect_black(const Pc& pc, int bytes) {
  for (int off = 0; off < bytes; ++off) ASSERT_EQ(pc.video_memory[off], 0) << "offset " << off;
}

bool mentions(const SaverNotes& notes, std::string_view text) {
  for (const std::string& line : notes) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

// The wait is written out for each case rather than computed, so the rule is checked and not
// repeated: 10 ms per unit of speed (7 gives 70), and 1 ms for zero or less.
struct RecordCase {
  int picture;
  std::int16_t palette;
  std::uint8_t direction;
  std::int16_t speed;
  std::uint64_t key_at_ms;
  std::uint64_t step_ms;  // the wait the speed gives
};

class SaverAgainstPreview : public testing::TestWithParam<RecordCase> {};

TEST_P(SaverAgainstPreview, ShowsThePictureAndRollsAsThePreviewDoes) {
  const RecordCase c = GetParam();
  SaverRun saver;
  const OPT_RECORD_LAYOUT r = record(c.picture, c.palette, c.direction, c.speed);
  saver.write_options(r);
  saver.add_picture(c.picture);
  // The script waits on the emulated clock and then presses x, as in "\w1234;x".
  const std::string script = "\\w" + std::to_string(c.key_at_ms) + ";x";

  const RunOutcome outcome = saver.run(script);
  ASSERT_EQ(outcome.state, RunState::Exited);
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_TRUE(saver.notes.empty());
  EXPECT_EQ(saver.pc->mode, kModeVga256);

  // The first check after the key's arrival ends it; the first comes after one step.
  const std::uint64_t steps = std::max<std::uint64_t>(1, (c.key_at_ms + c.step_ms - 1) / c.step_ms);
  // Steps are the key's time divided by the wait, rounded up: a key at 1234 ms with 50 ms steps
  // gives (1234 + 49) / 50 = 25 steps, so the clock stops at 1250. A key at 0 ms gives 0, which
  // max raises to 1.
  EXPECT_EQ(saver.frontend->clock_ms(), steps * c.step_ms);
  // Any direction other than zero rolls outwards, which the case with direction 2 covers.
  EXPECT_EQ(saver.pc->dac.stored, rolled_dac(c.palette, c.direction != 0, steps));
  expect_picture(*saver.pc, c.picture);

  // The preview gets the same record and script, so it must have made the same number of rolls for
  // the whole DAC to match. Its pixels are compared only for the 182 rows above the bar.
  const PreviewOfRecord preview(saver, r, script);
  EXPECT_EQ(saver.pc->dac.stored, preview.pc->dac.stored);
  for (int off = 0; off < kPreviewPictureBytes; ++off) {
    ASSERT_EQ(saver.pc->video_memory[off], preview.pc->video_memory[off]) << "offset " << off;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Records, SaverAgainstPreview,
    testing::Values(RecordCase{1, 1, 0, 5, 1234, 50}, RecordCase{3, 5, 1, 7, 1000, 70},
                    RecordCase{9, 7, 2, 1, 333, 10}, RecordCase{2, 2, 0, 20, 5000, 200},
                    RecordCase{4, 6, 1, 0, 25, 1},    // speed 0 waits 1 ms a step
                    RecordCase{5, 3, 0, -3, 17, 1},   // so does a negative one
                    RecordCase{6, 4, 1, 5, 0, 50}));  // a key at once: one step

TEST(Saver, AnyKeyEndsItWithZero) {
  // The backslashes are doubled, so the script parser sees the escapes: "\\x00" is four characters
  // here, not a NUL that would cut the string short.
  for (const std::string key : {"x", "\\e", "\\r", " ", "\\s3B", "\\s48", "\\k", "\\x00"}) {
    SCOPED_TRACE(key);
    SaverRun saver;
    saver.write_options(record(1, 1, 0, 5));
    saver.add_picture(1);
    const RunOutcome outcome = saver.run("\\w100;" + key);
    EXPECT_EQ(outcome.state, RunState::Exited);
    EXPECT_EQ(outcome.exit_code, 0);
    // Two steps of 50 ms end exactly when the key arrives, so no third step is taken.
    EXPECT_EQ(saver.frontend->clock_ms(), 100u);
    EXPECT_TRUE(outcome.message.empty()) << outcome.message;
  }
}

TEST(Saver, RollsOnWithoutAKey) {
  SaverRun saver;
  saver.write_options(record(1, 1, 0, 5));
  saver.add_picture(1);
  const RunOutcome outcome = saver.run("\\w10000;");
  // The script runs out without a key, so the run comes to rest as Settled; Exited would mean that
  // the saver had ended by itself.
  EXPECT_EQ(outcome.state, RunState::Settled);
  EXPECT_GE(saver.frontend->clock_ms(), 10000u);
}

TEST(Saver, WithoutAnOptionsFileUsesTheStarterRecordAndSaysSo) {
  SaverRun saver;
  saver.add_picture(1);
  const RunOutcome outcome = saver.run("\\w500;x");
  EXPECT_EQ(outcome.exit_code, 0);
  ASSERT_EQ(saver.notes.size(), 1u);
  EXPECT_TRUE(mentions(saver.notes, "no options file QUIVELON.OPT in " + saver.dir.str()))
      << saver.notes[0];
  const OPT_RECORD_LAYOUT starter = starter_record();
  // The starter's speed 5 gives 50 ms steps, so 500 ms make 10 rolls.
  EXPECT_EQ(saver.pc->dac.stored, rolled_dac(starter.OPT_PALETTE, false, 10));
  expect_picture(*saver.pc, 1);
  EXPECT_FALSE(saver.dir.exists("QUIVELON.OPT"));  // the saver never writes it
}

TEST(Saver, AShortFileReplacesTheStarterRecordAsFarAsItGoes) {
  SaverRun saver;
  saver.add_picture(3);
  // The picture name and the palette; direction and speed stay the starter's.
  OPT_RECORD_LAYOUT r = record(3, 4, 1, 9);
  // The cut drops direction 1 and speed 9 from the record. Had speed 9 been taken, 90 ms steps
  // would have ended at 540 ms and not at 500.
  saver.dir.write("QUIVELON.OPT", record_bytes(r).substr(0, 15));
  saver.run("\\w500;x");
  EXPECT_TRUE(saver.notes.empty());
  EXPECT_EQ(saver.frontend->clock_ms(), 500u);  // the starter's speed 5
  EXPECT_EQ(saver.pc->dac.stored, rolled_dac(4, false, 10));
  expect_picture(*saver.pc, 3);
}

TEST(Saver, ALongFileGivesItsFirstRecord) {
  SaverRun saver;
  saver.add_picture(2);
  // The trailing bytes are nonzero, so reading past the first record could show up in the result.
  // Speed 2 gives 20 ms steps, hence 5 rolls in 100 ms.
  saver.dir.write("QUIVELON.OPT", record_bytes(record(2, 3, 1, 2)) + std::string(100, '\x7f'));
  saver.run("\\w100;x");
  EXPECT_TRUE(saver.notes.empty());
  EXPECT_EQ(saver.pc->dac.stored, rolled_dac(3, true, 5));
  expect_picture(*saver.pc, 2);
}

TEST(Saver, AnOptionsFileThatCannotBeReadGivesTheStarterRecordAndANote) {
  enum class Standing { Directory, Fifo, ForeignLink, Record };
  struct Case {
    const char* what;
    Standing standing;  // what stands in the options file's place
    int read_error;     // for a record: the error its read fails with
    const char* reason;
  };
  const Case cases[] = {
      {"a directory", Standing::Directory, 0, "Is a directory"},
      {"a FIFO", Standing::Fifo, 0, "not a regular file"},
      {"another user's link to my file", Standing::ForeignLink, 0,
       "QUIVELON.OPT is another user's link"},
      {"EIO", Standing::Record, EIO, "Input/output error"},
      {"EACCES", Standing::Record, EACCES, "Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only root may give a link to another user, so this case is passed over for anyone else.
    if (c.standing == Standing::ForeignLink && ::geteuid() != 0) continue;  // root's to make
    SaverRun saver;
    saver.add_picture(1);
    const std::filesystem::path path = saver.dir.file("QUIVELON.OPT");
    switch (c.standing) {
      case Standing::Directory:
        std::filesystem::create_directory(path);
        break;
      case Standing::Fifo:
        // Opening a FIFO for reading normally blocks until a writer comes, and none does here; the
        // saver has to turn it down without waiting.
        ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
        break;
      case Standing::ForeignLink:
        // The record behind the link is readable and differs from the starter in picture and
        // palette, so following the link would fail the checks below.
        saver.dir.write("mine.dat", record_bytes(record(2, 3, 1, 2)));
        std::filesystem::create_symlink("mine.dat", path);
        ASSERT_EQ(::lchown(path.c_str(), kNobody, kNobody), 0);
        break;
      case Standing::Record:
        saver.write_options(record(2, 3, 1, 2));
        // The file itself is good; the injected error makes its read fail, which must lead to the
        // starter record and not to a partly filled one.
        saver.fs.add({HostOp::Read, 1, c.read_error, 0, "QUIVELON.OPT"});
        break;
    }
    const RunOutcome outcome = saver.run("\\w500;x");
    EXPECT_EQ(outcome.exit_code, 0);
    ASSERT_EQ(saver.notes.size(), 1u);
    EXPECT_TRUE(mentions(saver.notes, "cannot read the options file")) << saver.notes[0];
    EXPECT_TRUE(mentions(saver.notes, c.reason)) << saver.notes[0];
    EXPECT_EQ(saver.pc->dac.stored, rolled_dac(1, false, 10));
    expect_picture(*saver.pc, 1);
  }
}

TEST(Saver, RefusesAPictureNameThatIsNotBareAsTheOptionsProgramDoes) {
  for (const std::string name : {"../QUIV0001.PIC", "SUB/QUIV0001.PIC", "SUB\\QUIV0001.PIC",
                                 "C:QUIV0001.PIC", "QUIV\x01.PIC", "..", "NOSUCH.PIC"}) {
    SCOPED_TRACE(name);
    SaverRun saver;
    // Each name would reach a real picture if it got through.
    std::filesystem::create_directory(saver.dir.file("SUB"));
    saver.dir.write("SUB/QUIV0001.PIC", shipped_file(picture_name(1)));
    // This copy lies one level above the saver's folder, where "../QUIV0001.PIC" points.
    std::filesystem::copy_file(saver.dir.file("SUB/QUIV0001.PIC"),
                               saver.dir.path().parent_path() / "QUIV0001.PIC",
                               std::filesystem::copy_options::overwrite_existing);
    OPT_RECORD_LAYOUT r = record(1, 2, 0, 5);
    r.OPT_FILE_NAME.assign(name);
    saver.write_options(r);

    const RunOutcome outcome = saver.run("\\w200;x");
    // Removed before any check, as a failed ASSERT would leave the test early and the copy behind.
    std::filesystem::remove(saver.dir.path().parent_path() / "QUIV0001.PIC");
    EXPECT_EQ(outcome.exit_code, 0);
    expect_black(*saver.pc, kPictureBytes);
    // A missing picture does not stop the saver: palette 2 still rolls 4 times in 200 ms over a
    // black screen.
    EXPECT_EQ(saver.pc->dac.stored, rolled_dac(2, false, 4));
    ASSERT_EQ(saver.notes.size(), 1u);
    EXPECT_TRUE(mentions(saver.notes, "cannot open the picture")) << saver.notes[0];
    EXPECT_TRUE(mentions(saver.notes, "file not found")) << saver.notes[0];

    const PreviewOfRecord preview(saver, r, "\\w200;x");
    expect_black(*preview.pc, kPreviewPictureBytes);
  }
}

TEST(Saver, PrintsAHostilePictureNameEscaped) {
  SaverRun saver;
  OPT_RECORD_LAYOUT r = record(1, 1, 0, 5);
  // ESC ] 0 ; starts a terminal's set-title sequence and BEL ends it, so this name printed raw
  // would change the title of the user's terminal.
  r.OPT_FILE_NAME.assign("\x1b]0;X\x07.PIC");
  saver.write_options(r);
  saver.run("x");
  ASSERT_EQ(saver.notes.size(), 1u);
  EXPECT_TRUE(mentions(saver.notes, "\\x1B]0;X\\x07.PIC")) << saver.notes[0];
  // The escaped text alone would not prove that the raw ESC byte is gone as well.
  EXPECT_EQ(saver.notes[0].find('\x1b'), std::string::npos);
}

}  // namespace
