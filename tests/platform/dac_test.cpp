// The DAC ports.

#include <gtest/gtest.h>

#include <memory>

#include "platform/pc.h"

namespace {

// Drives the palette ports of a fresh Pc in each test and then looks at what the DAC stored. An
// index write selects an entry, three data bytes fill it, and the third moves the index on.
TEST(Dac, DataWritesFillRedGreenBlueThenAdvance) {
  auto pc = std::make_unique<Pc>();
  pc->PORT_OUT(kDacWriteIndex, 16);
  for (std::uint8_t v : {1, 2, 3, 4, 5, 6}) pc->PORT_OUT(kDacData, v);
  EXPECT_EQ(pc->dac.stored[16], (DacEntry{1, 2, 3}));
  EXPECT_EQ(pc->dac.stored[17], (DacEntry{4, 5, 6}));
  EXPECT_EQ(pc->dac.write_index, 18);
}

// The lone 9 leaves entry 40 one byte into its triple. Were the phase kept, 1 and 2 would complete
// it as 9, 1, 2 and the 3 would count towards entry 41.
TEST(Dac, IndexWriteRestartsThePhase) {
  auto pc = std::make_unique<Pc>();
  pc->PORT_OUT(kDacWriteIndex, 40);
  pc->PORT_OUT(kDacData, 9);
  pc->PORT_OUT(kDacWriteIndex, 40);
  for (std::uint8_t v : {1, 2, 3}) pc->PORT_OUT(kDacData, v);
  EXPECT_EQ(pc->dac.stored[40], (DacEntry{1, 2, 3}));
  EXPECT_EQ(pc->dac.stored[41], kVgaDefaultDac[41]);
}

TEST(Dac, IndexWrapsFrom255To0) {
  auto pc = std::make_unique<Pc>();
  pc->PORT_OUT(kDacWriteIndex, 255);
  for (std::uint8_t v : {1, 2, 3, 4, 5, 6}) pc->PORT_OUT(kDacData, v);
  EXPECT_EQ(pc->dac.stored[255], (DacEntry{1, 2, 3}));
  EXPECT_EQ(pc->dac.stored[0], (DacEntry{4, 5, 6}));
}

TEST(Dac, StoresAsWrittenAndShowsTheLowSixBits) {
  auto pc = std::make_unique<Pc>();
  pc->PORT_OUT(kDacWriteIndex, 36);
  for (std::uint8_t v : {65, 127, 255}) pc->PORT_OUT(kDacData, v);
  EXPECT_EQ(pc->dac.stored[36], (DacEntry{65, 127, 255}));
  // Masking happens on the way out: 65 & 63 is 1, while 127 and 255 both give 63.
  EXPECT_EQ(pc->dac.shown(36), (DacEntry{1, 63, 63}));
}

}  // namespace
