// quivepic info: what it says about sound and damaged picture files.

#include <gtest/gtest.h>

#include <string>

#include "tools/quivepic/encoder.h"
#include "tools/quivepic/file_io.h"
#include "tools/quivepic/picture_decode.h"
#include "tools/quivepic/picture_info.h"

namespace {

std::string info_of(const char* sample) {
  return describe_picture(
      read_whole_file(std::string(QUIVEOPT_SOURCE_DIR) + "/tests/data/" + sample));
}

TEST(PictureInfo, ExplainsWhyADamagedFileIsDamaged) {
  struct Case {
    const char* file;
    const char* says;
  };
  const Case cases[] = {
      {"empty.pic", "cut short in the header: 0 of 12 bytes"},
      {"cut-in-header.pic", "cut short in the header: 11 of 12 bytes"},
      {"cut-mid-row.pic", "cut short: the file ends in row 5"},
      {"zero-run.pic", "a run count of 0 in row 1: the decode ends there"},
      {"wraps-at-205.pic", "wraps: past offset 65,535"},
      {"width-65535.pic", "PIC_WIDTH above 320"},
      {"endless-runs.pic", "the decode ends at that bound"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string text = info_of(c.file);
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
  }
}

TEST(PictureInfo, DescribesASoundFile) {
  Image image(320, 2, 20);
  image.at(5, 1) = 21;
  const std::vector<std::uint8_t> file = encode_picture(image, "ABC");
  const std::string text = describe_picture(file);
  for (const char* says :
       {"ident: \"ABC\"", "PIC_DEPTH 2", "rows: 0 to 1 (2 records)", "0 left over",
        "screen rows 0 to 1", "within the 320x182 picture area", "damaged: no"}) {
    EXPECT_NE(text.find(says), std::string::npos) << says << "\n" << text;
  }
}

// The ident is the file's bytes: what a terminal would act on is written out.
TEST(PictureInfo, AnIdentOfControlBytesIsWrittenOut) {
  std::vector<std::uint8_t> file = encode_picture(Image(1, 1, 16), "ABC");
  file[1] = 0x1B;  // ESC ] ... : the start of an OSC
  file[2] = ']';
  file[3] = 0x9D;  // C1 OSC as a raw byte
  const std::string text = describe_picture(file);
  EXPECT_NE(text.find("ident: \"\\x1B]\\x9D\""), std::string::npos) << text;
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
}

TEST(PictureDecode, LoadsThePaletteAsThePreviewDoes) {
  const std::vector<std::uint8_t> file = encode_picture(Image(1, 1, 16), "P");
  const DecodedPicture d = decode_picture(file, 3);
  EXPECT_EQ(d.video_memory[0], 16);
  EXPECT_EQ(d.dac[16], (DacEntry{16, 0, 0}));    // generator 3 starts with red at 16
  EXPECT_EQ(d.dac[128], (DacEntry{63, 63, 0}));  // and reaches yellow at 128
  EXPECT_EQ(d.dac[4], kVgaDefaultDac[4]);        // the adapter's own colours below 16
}

TEST(PictureDecode, PaletteSevenFollowsTheSeed) {
  const std::vector<std::uint8_t> file = encode_picture(Image(1, 1, 16), "P");
  EXPECT_EQ(decode_picture(file, 7, 1).dac, decode_picture(file, 7, 1).dac);
  EXPECT_NE(decode_picture(file, 7, 1).dac, decode_picture(file, 7, 99999).dac);
}

}  // namespace
