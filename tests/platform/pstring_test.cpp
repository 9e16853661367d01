// Length-prefixed texts and little-endian fields.

#include "platform/pstring.h"

#include <gtest/gtest.h>

#include "platform/le_int.h"

namespace {

// Checks the fixed-capacity strings, whose length can shrink while the bytes behind it stay, and
// the integers stored as little-endian bytes.
TEST(PString, LongerTextKeepsItsFirstCharacters) {
  STRING13 s("QUIV0001.PIC-and-more");
  EXPECT_EQ(s.size(), 13u);
  EXPECT_EQ(s.view(), "QUIV0001.PIC-");
}

TEST(PString, ShorteningKeepsTheRoomBehindTheLength) {
  STRING255 s("C:\\SAVER\\QUIVEOPT.EXE");
  // 21 - 12 = 9 characters stay in view. Positions count from 1, so at(10) is the first one cut
  // off.
  s.set_length(s.size() - 12);
  EXPECT_EQ(s.view(), "C:\\SAVER\\");
  EXPECT_EQ(s.at(10), 'Q');
  s.assign("AB");
  EXPECT_EQ(s.view(), "AB");
  EXPECT_EQ(s.at(4), 'S');  // only the positions written change
}

TEST(PString, EqualityIgnoresTheRoomBehind) {
  STRING13 a("abc"), b("abcdef");
  b.set_length(3);
  EXPECT_TRUE(a == b);
  b.set_length(4);
  EXPECT_FALSE(a == b);
}

TEST(PString, AppendStopsAtCapacity) {
  STRING03 s;
  s.append("wxyz");
  EXPECT_EQ(s.view(), "wxy");
}

TEST(LeInt, StoresLowByteFirst) {
  // -2 is FFFFFFFEh in two's complement, so FEh comes first.
  LeInt32 v = -2;
  EXPECT_EQ(v.bytes, (std::array<std::uint8_t, 4>{0xFE, 0xFF, 0xFF, 0xFF}));
  LeInt16 w;
  w.bytes = {0x34, 0x12};
  EXPECT_EQ(static_cast<std::int16_t>(w), 0x1234);
  LeUint16 u = 65535;
  EXPECT_EQ(static_cast<std::uint16_t>(u), 65535);
}

}  // namespace
