// The picture reader and the row decoder.

#include "common/picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/preview/decode_rig.h"
#include "tests/preview/picture_files.h"
#include "tests/preview/reference_decoder.h"

namespace {

using Pixels = std::map<std::uint32_t, std::uint8_t>;  // window offset -> colour

std::uint32_t at(int x, int y) {
  return static_cast<std::uint32_t>((y * 320 + x) & 0xFFFF);
}

// Every window byte is the one listed, or `rest`.
void expect_window(const VideoMemory& fb, const Pixels& want, std::uint8_t rest = 0) {
  for (std::uint32_t off = 0; off < kWindowSize; ++off) {
    auto it = want.find(off);
    const std::uint8_t expected = it == want.end() ? rest : it->second;
    ASSERT_EQ(fb[off], expected) << "offset " << off << " (" << off % 320 << "," << off / 320
                                 << ")";
  }
}

void fill_random(VideoMemory& fb, std::mt19937& rng) {
  for (auto& b : fb) b = static_cast<std::uint8_t>(rng());
}
void fill_random(std::array<TSECTOR, 2>& sector, std::mt19937& rng) {
  for (auto& half : sector) {
    for (auto& b : half) b = static_cast<std::uint8_t>(rng());
  }
}

// The worked example: rows 1 and 2 of an 8-column picture.
Bytes worked_example(std::uint8_t row1_dup, std::string ident, std::uint16_t xstart) {
  return pic_file(
      {.width = 8, .depth = 3, .xstart = xstart, .ystart = 1, .ident = std::move(ident)},
      {{2, row1_dup, {{3, 0x20}, {3, 0x21}}}, {2, 4, {{1, 0x30}, {1, 0x31}}}});
}

TEST(ExpandPic, WorkedExampleAndItsVariantsGiveThePicture) {
  struct Case {
    const char* name;
    Bytes file;
  };
  const Case cases[] = {{"as given", worked_example(5, "ABC", 0)},
                        {"DUP 0 in the first row", worked_example(0, "ABC", 0)},
                        {"other PIC_IDENT", worked_example(5, "", 0)},
                        {"other PIC_XSTART", worked_example(5, "ABC", 300)}};
  const Pixels want = {{at(2, 1), 0x20}, {at(3, 1), 0x20}, {at(4, 1), 0x20}, {at(5, 1), 0x21},
                       {at(6, 1), 0x21}, {at(7, 1), 0x21}, {at(2, 2), 0x20}, {at(3, 2), 0x20},
                       {at(4, 2), 0x20}, {at(5, 2), 0x21}, {at(6, 2), 0x30}, {at(7, 2), 0x31}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodeRig rig;
    ASSERT_EQ(c.file.size(), 24u);
    rig.decode_file(c.file);
    expect_window(rig.pc->video_memory, want);
    EXPECT_EQ(rig.s->FILE_RESULT, 0);
    EXPECT_EQ(rig.s->SLOC, 24);
    EXPECT_FALSE(rig.s->FIRST_TIME);
    EXPECT_EQ(rig.s->PIC_HDR.PIC_WIDTH, 8);
    EXPECT_EQ(rig.s->PIC_HDR.PIC_DEPTH, 3);
    EXPECT_EQ(rig.s->PIC_HDR.PIC_YSTART, 1);
    EXPECT_TRUE(std::equal(c.file.begin(), c.file.begin() + 12,
                           reinterpret_cast<const std::uint8_t*>(&rig.s->PIC_HDR)));
  }
}

TEST(ExpandPic, RowRulesAtTheEdges) {
  struct Case {
    const char* name;
    PicHeader header;
    std::vector<RowRecord> rows;
    Pixels want;
    std::int16_t sloc;  // where the reader stands afterwards
  };
  auto span = [](std::uint32_t from, int n, std::uint8_t c, Pixels p = {}) {
    for (int i = 0; i < n; ++i) p[(from + static_cast<std::uint32_t>(i)) & 0xFFFF] = c;
    return p;
  };
  const std::vector<Case> cases = {
      {"PIC_DEPTH 0 reads only the header", {.depth = 0}, {{0, 0, {{9, 1}}}}, {}, 12},
      {"PIC_DEPTH equal to PIC_YSTART", {.depth = 5, .ystart = 5}, {{0, 0, {{9, 1}}}}, {}, 12},
      {"PIC_DEPTH below PIC_YSTART", {.depth = 3, .ystart = 9}, {{0, 0, {{9, 1}}}}, {}, 12},
      {"margin past the width is a two-byte row",
       {.width = 4, .depth = 2},
       {{9, 0, {}}, {0, 0, {{4, 0x22}}}},
       span(at(0, 1), 4, 0x22),
       12 + 2 + 4},
      {"a first run past the width is written whole",
       {.width = 4, .depth = 1},
       {{0, 0, {{6, 0x11}}}},
       span(0, 6, 0x11),
       12 + 4},
      {"a run past column 319 goes on into the next screen row",
       {.width = 320, .depth = 1},
       {{0, 0, {{255, 1}, {63, 2}, {5, 3}}}},
       span(318, 5, 3, span(255, 63, 2, span(0, 255, 1))),
       12 + 8},
      {"DUP 255 under width 255 repeats the row above",
       {.width = 255, .depth = 3},
       {{0, 0, {{255, 4}}}, {0, 255, {}}, {0, 0, {{255, 5}}}},
       span(at(0, 2), 255, 5, span(at(0, 1), 255, 4, span(0, 255, 4))),
       12 + 4 + 2 + 4},
      {"DUP copies the margin and the overrun as the frame buffer holds them",
       {.width = 5, .depth = 2},
       {{2, 0, {{6, 9}}}, {0, 5, {}}},
       span(at(2, 1), 3, 9, span(2, 6, 9)),
       12 + 4 + 2},
      {"the margin keeps what an overrun put there",
       {.width = 320, .depth = 2},
       {{0, 0, {{255, 1}, {70, 2}}}, {3, 0, {{255, 6}, {62, 6}}}},
       span(at(3, 1), 317, 6, span(255, 70, 2, span(0, 255, 1))),
       12 + 6 + 6},
      {"row 205 starts at offset 64",
       {.width = 3, .depth = 206, .ystart = 205},
       {{0, 0, {{3, 8}}}},
       span(64, 3, 8),
       12 + 4},
      {"row 204 runs over the end of the window to its start",
       {.width = 320, .depth = 205, .ystart = 204},
       {{0, 0, {{255, 7}, {65, 8}}}},
       span(204 * 320 + 255, 65, 8, span(204 * 320, 255, 7)),
       12 + 6},
      {"PIC_WIDTH 65535 fills the window but its last byte",
       {.width = 65535, .depth = 1},
       {{0, 0, std::vector<ColourRun>(257, ColourRun{255, 3})}},
       span(0, 65535, 3),
       static_cast<std::int16_t>((12 + 2 + 257 * 2) % 256)},
      {"a run count of 0 ends the decode before its colour",
       {.width = 10, .depth = 2},
       {{0, 0, {{2, 5}, {0, 6}, {3, 7}}}, {0, 0, {{10, 9}}}},
       span(0, 2, 5),
       12 + 2 + 2 + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodeRig rig;
    rig.decode_file(pic_file(c.header, c.rows));
    expect_window(rig.pc->video_memory, c.want);
    EXPECT_EQ(rig.s->SLOC, c.sloc);
  }
}

// A picture within the screen whose rows end exactly at the width, with margins, copies
// from the row above and runs, and exactly `size` bytes long; `want` is the screen it
// paints, worked out row by row from the records.
struct Painted {
  Bytes file;
  VideoMemory want{};
};

Painted painted_picture(std::size_t size, int max_runs, std::mt19937& rng) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<RowRecord> rows;
  std::size_t left = size - 12;
  while (left > 0) {
    RowRecord row;
    row.xstart = static_cast<std::uint8_t>(pick(0, 10));
    row.dup = rows.empty() ? 0 : static_cast<std::uint8_t>(pick(0, 1) * pick(0, 50));
    int runs = pick(2, max_runs);
    if (left < static_cast<std::size_t>(2 + 2 * runs) + 6) runs = static_cast<int>((left - 2) / 2);
    int cols = 320 - row.xstart - row.dup;
    for (int r = 0; r < runs; ++r) {
      // Leave the runs still to come at least one column each and at most 255.
      const int rest = runs - r - 1;
      const int lo = std::max(1, cols - 255 * rest);
      const int hi = std::min(255, cols - rest);
      const int len = rest == 0 ? cols : pick(lo, std::min(hi, lo + 2 * cols / (rest + 1)));
      row.runs.push_back({static_cast<std::uint8_t>(len), static_cast<std::uint8_t>(pick(0, 255))});
      cols -= len;
    }
    left -= 2 + 2 * row.runs.size();
    rows.push_back(row);
  }
  Painted p;
  p.file = pic_file({.width = 320, .depth = static_cast<std::uint16_t>(rows.size())}, rows);
  auto px = [&](std::size_t x, std::size_t y) -> std::uint8_t& {
    return p.want[(y * 320 + x) & 0xFFFF];
  };
  for (std::size_t y = 0; y < rows.size(); ++y) {
    std::size_t x = rows[y].xstart;
    for (int d = 0; d < rows[y].dup; ++d, ++x) px(x, y) = px(x, y - 1);
    for (const ColourRun& r : rows[y].runs) {
      for (int n = 0; n < r.len; ++n, ++x) px(x, y) = r.colour;
    }
  }
  return p;
}

TEST(ExpandPic, StreamsRunOnAcrossRecordBoundaries) {
  struct Case {
    std::size_t size;
    int max_runs;
  };
  const Case cases[] = {{256, 60}, {512, 60}, {514, 60}, {40'000, 250}, {51'200, 250}};
  std::mt19937 rng(5);
  for (const Case& c : cases) {
    SCOPED_TRACE("file of " + std::to_string(c.size) + " bytes");
    const Painted p = painted_picture(c.size, c.max_runs, rng);
    ASSERT_EQ(p.file.size(), c.size);
    ASSERT_LE(p.file[6] | p.file[7] << 8, 200);
    DecodeRig rig;
    rig.decode_file(p.file);
    ASSERT_EQ(rig.pc->video_memory, p.want);
    EXPECT_EQ(rig.s->SLOC, static_cast<std::int16_t>(c.size % 256));
    // The file's end is met at the record after the one being read.
    EXPECT_EQ(rig.s->FILE_RESULT, c.size >= 512 || c.size % 256 == 0 ? 100 : 0);
    EXPECT_EQ(rig.fs.count(HostOp::Open), 1u);
  }
}

// What the reader hands out for a file: its records in order, each read over what the
// second half held before (the record before it); from the record where the file ends,
// that half over and over.
struct HandedOut {
  Bytes records;
  TSECTOR last{};
  std::uint8_t at(std::size_t pos) const {
    return pos < records.size() ? records[pos] : last[(pos - records.size()) % 256];
  }
};

TSECTOR read_over(TSECTOR half, const Bytes& file, std::size_t from) {
  if (from < file.size()) {
    std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(from),
                std::min<std::size_t>(256, file.size() - from), half.begin());
  }
  return half;
}

HandedOut handed_out(const Bytes& file, const std::array<TSECTOR, 2>& before) {
  HandedOut h;
  const TSECTOR first = read_over(before[0], file, 0);
  h.records.assign(first.begin(), first.end());
  TSECTOR second = before[1];
  for (std::size_t from = 256;; from += 256) {
    second = read_over(second, file, from);
    if (from + 256 > file.size()) break;
    h.records.insert(h.records.end(), second.begin(), second.end());
  }
  // A file shorter than a record: the second read brought nothing.
  h.last = file.size() < 256 ? before[1] : second;
  return h;
}

TEST(ExpandPic, ACutFileRepeatsItsLastRecord) {
  std::mt19937 rng(11);
  const Painted p = painted_picture(40'000, 250, rng);
  for (std::size_t cut : {0u, 1u, 11u, 12u, 100u, 256u, 300u, 511u, 512u, 700u, 5000u}) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    DecodeRig rig;
    fill_random(rig.s->SECTOR, rng);
    const Bytes file(p.file.begin(), p.file.begin() + static_cast<std::ptrdiff_t>(cut));
    const HandedOut stream = handed_out(file, rig.s->SECTOR);
    std::size_t pos = 0;
    auto want = std::make_unique<VideoMemory>();
    PIC_HDR_REC want_hdr{};
    reference_expand(
        [&](void* dst, std::int16_t len) {
          auto* out = static_cast<std::uint8_t*>(dst);
          for (std::int16_t i = 0; i < len; ++i) out[i] = stream.at(pos++);
        },
        want_hdr, *want, 0);
    rig.decode_file(file);
    ASSERT_EQ(rig.pc->video_memory, *want);
    EXPECT_EQ(0, std::memcmp(&rig.s->PIC_HDR, &want_hdr, sizeof want_hdr));
    EXPECT_EQ(rig.s->SLOC, static_cast<std::int16_t>(pos % 256));
    // The shift at byte k * 256 reads the record at (k + 1) * 256: the first one that
    // cannot come whole ends the reading.
    const bool met_the_end = pos >= 256 && (pos / 256 + 2) * 256 > cut;
    EXPECT_EQ(rig.s->FILE_RESULT, met_the_end ? 100 : 0);
  }
}

// Both decoders on twin machines: the same window, reader state and host calls.
void expect_same_as_reference(const Bytes& file, std::uint32_t seed, int failing_read) {
  std::mt19937 rng(seed);
  DecodeRig fast, ref;
  fill_random(fast.pc->video_memory, rng);
  fill_random(fast.s->SECTOR, rng);
  ref.pc->video_memory = fast.pc->video_memory;
  ref.s->SECTOR = fast.s->SECTOR;
  for (DecodeRig* rig : {&fast, &ref}) {
    if (failing_read > 0) rig->fs.fail(HostOp::Read, EIO, failing_read);
    rig->write_picture(file);
  }
  fast.decode();
  ref.decode([](SaverState& s) { reference_expand(s); });
  ASSERT_EQ(fast.pc->video_memory, ref.pc->video_memory);
  EXPECT_EQ(fast.s->SECTOR, ref.s->SECTOR);
  EXPECT_EQ(fast.s->SLOC, ref.s->SLOC);
  EXPECT_EQ(fast.s->FILE_RESULT, ref.s->FILE_RESULT);
  EXPECT_EQ(fast.s->FIRST_TIME, ref.s->FIRST_TIME);
  EXPECT_EQ(0, std::memcmp(&fast.s->PIC_HDR, &ref.s->PIC_HDR, sizeof(PIC_HDR_REC)));
  EXPECT_EQ(fast.pc->dos.pending(), ref.pc->dos.pending());
  ASSERT_EQ(fast.fs.calls().size(), ref.fs.calls().size());
  for (std::size_t i = 0; i < fast.fs.calls().size(); ++i) {
    EXPECT_EQ(fast.fs.calls()[i].op, ref.fs.calls()[i].op) << "host call " << i;
    EXPECT_EQ(fast.fs.calls()[i].error, ref.fs.calls()[i].error) << "host call " << i;
  }
}

// Mostly well-formed rows with every field now and then out of bounds, cut or padded.
Bytes random_picture(std::mt19937& rng) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto sometimes = [&](int percent) { return pick(1, 100) <= percent; };
  PicHeader h;
  h.width = static_cast<std::uint16_t>(sometimes(5) ? pick(0, 65535) : pick(0, 400));
  h.ystart = static_cast<std::uint16_t>(sometimes(10) ? pick(180, 260) : pick(0, 30));
  h.depth = static_cast<std::uint16_t>(sometimes(5) ? pick(0, 65535) : h.ystart + pick(-3, 200));
  Bytes file = pic_header(h);
  const int rows = pick(0, 220);
  for (int y = 0; y < rows; ++y) {
    RowRecord row{static_cast<std::uint8_t>(sometimes(10) ? pick(0, 255) : pick(0, 20)),
                  static_cast<std::uint8_t>(sometimes(50) ? pick(0, 255) : 0),
                  {}};
    const int runs = pick(0, 40);
    for (int r = 0; r < runs; ++r) {
      row.runs.push_back({static_cast<std::uint8_t>(sometimes(1) ? 0 : pick(1, 255)),
                          static_cast<std::uint8_t>(pick(0, 255))});
    }
    put_row(file, row);
  }
  if (sometimes(50)) file.resize(static_cast<std::size_t>(pick(0, static_cast<int>(file.size()))));
  return file;
}

TEST(ExpandPic, MatchesTheRowStepsOnRandomFiles) {
  std::mt19937 rng(2024);
  for (int i = 0; i < 300; ++i) {
    SCOPED_TRACE("file " + std::to_string(i));
    Bytes file = random_picture(rng);
    if (i % 10 == 9) {  // plain noise
      file.resize(static_cast<std::size_t>(rng() % 2000));
      for (auto& b : file) b = static_cast<std::uint8_t>(rng());
    }
    expect_same_as_reference(file, rng(), i % 7 == 6 ? static_cast<int>(rng() % 6) + 1 : 0);
    if (HasFatalFailure()) return;
  }
}

Bytes fixture(const std::string& name) {
  std::ifstream in(std::filesystem::path(QUIVEOPT_SOURCE_DIR) / "tests/data" / name,
                   std::ios::binary);
  EXPECT_TRUE(in) << name;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// tests/data: empty, 1 and 11 bytes; a header alone (320 x 182); rows of 32 runs cut in the
// sixth row; a zero count in row 1; rows 200 to 209 of 320 columns; two rows of 65,535
// columns, the second copying 255 pixels first; 10 rows under a PIC_DEPTH of 65,535;
// 65,535 rows of 65,535 columns in runs of 255 (endless-runs) or of rows that only copy
// the row above (endless-copies), both 512 bytes long, so the last record repeats.
TEST(ExpandPic, DamagedFilesEndTheDecodeAsTheRowStepsDo) {
  const char* names[] = {"empty.pic",        "one-byte.pic",      "cut-in-header.pic",
                         "header-only.pic",  "cut-mid-row.pic",   "zero-run.pic",
                         "wraps-at-205.pic", "width-65535.pic",   "depth-65535.pic",
                         "endless-runs.pic", "endless-copies.pic"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    expect_same_as_reference(fixture(name), 99, 0);
  }
}

TEST(ExpandPic, EndlessRowsStopAtTheWorkBound) {
  // Runs of 255 (or copies of the row above) that the repeated last record never ends.
  struct Case {
    const char* name;
    std::uint8_t colour;
  };
  const Case cases[] = {{"endless-runs.pic", 7}, {"endless-copies.pic", 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodeRig rig;
    rig.decode_file(fixture(c.name));
    EXPECT_EQ(rig.s->PIC_HDR.PIC_DEPTH, 65535);
    EXPECT_EQ(rig.s->FILE_RESULT, 100);
    const auto painted =
        std::count(rig.pc->video_memory.begin(), rig.pc->video_memory.end(), c.colour);
    EXPECT_GT(painted, 60'000);
  }
}

// What an earlier picture left in the buffer must not be drawn when the next one is missing.
TEST(LoadPicture, AMissingFileDecodesAsAnEmptyPicture) {
  std::mt19937 rng(5);
  DecodeRig rig;
  fill_random(rig.s->SECTOR, rng);
  rig.decode();
  EXPECT_EQ(rig.s->FILE_RESULT, 2);
  EXPECT_EQ(rig.s->SECTOR, (std::array<TSECTOR, 2>{}));
  EXPECT_EQ(rig.s->PIC_HDR.PIC_DEPTH, 0);
  EXPECT_TRUE(std::all_of(rig.pc->video_memory.begin(), rig.pc->video_memory.end(),
                          [](std::uint8_t b) { return b == 0; }));
  EXPECT_FALSE(rig.s->PIC_FILE.is_open());
  EXPECT_EQ(rig.pc->dos.pending(), 0);
}

TEST(ReadPicFile, HandsOutBytesAcrossTheRecordBoundary) {
  DecodeRig rig;
  Bytes file(600);
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(i * 7 + 1);
  rig.write_picture(file);
  rig.decode([&](SaverState& s) {
    std::uint8_t got[256];
    READ_PIC_FILE(s, got, 250);
    EXPECT_EQ(s.SLOC, 250);
    READ_PIC_FILE(s, got, 10);  // crosses into the second record
    EXPECT_TRUE(std::equal(got, got + 10, file.begin() + 250));
    EXPECT_EQ(s.SLOC, 4);
    // The shift read the third record: the 88 bytes there are, then the file's end.
    EXPECT_EQ(s.FILE_RESULT, 100);
    EXPECT_TRUE(std::equal(s.SECTOR[1].begin(), s.SECTOR[1].begin() + 88, file.begin() + 512));
    EXPECT_TRUE(std::equal(s.SECTOR[1].begin() + 88, s.SECTOR[1].end(), file.begin() + 256 + 88));
    READ_PIC_FILE(s, got, 256);
    EXPECT_TRUE(std::equal(got, got + 252, file.begin() + 260));
    EXPECT_EQ(s.SLOC, 4);
  });
}

}  // namespace
