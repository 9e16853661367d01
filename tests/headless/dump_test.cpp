// The --dump JSON, read back with a JSON parser.

#include "platform/headless/dump.h"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "platform/run.h"

namespace {

using nlohmann::json;

// Tests here fill a Pc and a RunOutcome by hand, turn them into text with dump_json, and parse
// that text back, so the assertions see JSON values rather than layout. The fixture owns both
// inputs, and its dump() renders them as they stand at the call, so a test has to finish its
// writes first. base64_decode turns the frame string back into bytes for comparison with video
// memory.
std::vector<std::uint8_t> base64_decode(const std::string& text) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<std::uint8_t> out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') break;
    // Six bits come in per character and a byte goes out once eight are waiting. For "AQI=" the
    // values 0, 16 and 8 give 16 >> 4 = 1, then 1032 >> 2 = 258, which the cast cuts to 2. Bits
    // already written are left in place and drop out in that cast.
    bits = bits << 6 | static_cast<std::uint32_t>(alphabet.find(c));
    if ((count += 6) >= 8) {
      count -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> count));
    }
  }
  return out;
}

class DumpTest : public ::testing::Test {
 protected:
  std::unique_ptr<Pc> pc = std::make_unique<Pc>();
  RunOutcome outcome;

  // json::parse throws on malformed text, so a syntax error in the dump fails whichever test asked
  // for it.
  json dump(std::uint64_t clock_ms = 0) { return json::parse(dump_json(*pc, outcome, clock_ms)); }
};

TEST_F(DumpTest, TellsHowTheRunEnded) {
  struct Case {
    RunState state;
    std::optional<int> exit_code;
    const char* name;
  };
  const Case cases[] = {{RunState::Exited, 0, "exited"},
                        {RunState::Exited, 255, "exited"},
                        {RunState::Waiting, std::nullopt, "waiting"},
                        {RunState::Settled, std::nullopt, "settled"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    outcome.state = c.state;
    outcome.exit_code = c.exit_code;
    const json d = dump(1234);
    EXPECT_EQ(d["state"], c.name);
    // This asks whether a code is present, not whether it is nonzero: exit code 0 must appear as
    // the number 0, and only a missing code as null.
    if (c.exit_code) {
      EXPECT_EQ(d["exit_code"], *c.exit_code);
    } else {
      EXPECT_TRUE(d["exit_code"].is_null());
    }
    EXPECT_EQ(d["clock_ms"], 1234);
  }
}

TEST_F(DumpTest, HoldsModeCursorAndCells) {
  pc->mode = kModeVga256;
  pc->text.cursor_row = 7;
  pc->text.cursor_col = 42;
  pc->text.at(0, 0) = Cell{0x00, 0x1F};
  pc->text.at(0, 1) = Cell{0xFF, 0x2E};
  pc->text.at(0, 2) = Cell{0x01, 0x3D};
  pc->text.at(0, 3) = Cell{'"', 0x4C};
  pc->text.at(0, 4) = Cell{'\\', 0x5B};
  pc->text.at(0, 5) = Cell{0xC4, 0xA9};
  pc->text.at(0, 6) = Cell{0x7F, 0xF0};
  pc->text.at(24, 79) = Cell{'Z', 0x70};

  const json d = dump();
  EXPECT_EQ(d["mode"], 19);
  EXPECT_EQ(d["cursor"], json::array({7, 42}));
  ASSERT_EQ(d["text"].size(), 25u);
  ASSERT_EQ(d["chars"].size(), 25u);
  ASSERT_EQ(d["attr"].size(), 25u);
  const std::string row0 = d["text"][0];
  // Character 0x00 shows as a space and 0xFF as a no-break space. The last space is the untouched
  // eighth cell, the same one that gives 20 and 07 at the end of the hex strings below.
  const std::string glyphs = " \u00A0\u263A\"\\\u2500\u2302 ";
  EXPECT_EQ(row0.substr(0, glyphs.size()), glyphs);
  EXPECT_EQ(d["text"][24], std::string(79, ' ') + "Z");
  EXPECT_EQ(d["chars"][0].get<std::string>().substr(0, 16), "00FF01225CC47F20");
  EXPECT_EQ(d["attr"][0].get<std::string>().substr(0, 16), "1F2E3D4C5BA9F007");
  // A cell takes two hex digits, so column 78 starts at digit 156 and the four digits left are a
  // blank cell and the Z.
  EXPECT_EQ(d["chars"][24].get<std::string>().substr(156), "205A");
  EXPECT_EQ(d["attr"][24].get<std::string>().substr(156), "0770");
  for (int row = 0; row < kTextRows; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(d["chars"][row].get<std::string>().size(), 160u);
    EXPECT_EQ(d["attr"][row].get<std::string>().size(), 160u);
  }
}

TEST_F(DumpTest, EveryRowHoldsEightyGlyphs) {
  for (int i = 0; i < kTextRows * kTextCols; ++i) {
    pc->text.cells[static_cast<std::size_t>(i)].ch = static_cast<std::uint8_t>(i);
  }
  const json d = dump();
  for (int row = 0; row < kTextRows; ++row) {
    SCOPED_TRACE(row);
    const std::string text = d["text"][row];
    int code_points = 0;
    // UTF-8 continuation bytes have 10 as their top bits; counting the other bytes counts code
    // points.
    for (unsigned char c : text) code_points += (c & 0xC0) != 0x80;
    EXPECT_EQ(code_points, kTextCols);
  }
}

TEST_F(DumpTest, ShowsTheDacAsTheAdapterDoes) {
  pc->dac.stored[0] = {1, 2, 3};
  pc->dac.stored[17] = {0x41, 0x82, 0xFF};  // bits above the sixth are not shown
  pc->dac.stored[255] = {63, 62, 61};
  const json d = dump();
  ASSERT_EQ(d["dac"].size(), 256u);
  EXPECT_EQ(d["dac"][0], json::array({1, 2, 3}));
  EXPECT_EQ(d["dac"][17], json::array({1, 2, 63}));
  EXPECT_EQ(d["dac"][255], json::array({63, 62, 61}));
  const DacEntry grey = kVgaDefaultDac[7];
  EXPECT_EQ(d["dac"][7], json::array({grey.r, grey.g, grey.b}));
}

TEST_F(DumpTest, FrameIsTheWholeWindow) {
  for (std::size_t i = 0; i < kWindowSize; ++i) {
    // The added i >> 8 makes each 256-byte block differ from the one before it, so a block
    // repeated or out of place would show.
    pc->video_memory[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
  }
  const std::string frame = dump()["frame"];
  // 65536 bytes are 21845 groups of three and one byte over: 21846 groups of four characters, the
  // last padded with two signs.
  EXPECT_EQ(frame.size(), 87384u);
  EXPECT_EQ(frame.substr(frame.size() - 2), "==");
  const std::vector<std::uint8_t> bytes = base64_decode(frame);
  ASSERT_EQ(bytes.size(), kWindowSize);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), pc->video_memory.begin()));
}

}  // namespace
