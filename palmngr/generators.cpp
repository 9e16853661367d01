// The seven palette generators. Each fills entries 16-255 through PTR_RGB, red, green
// then blue, and leaves PTR_RGB on entry 255.

#include <cstddef>

#include "palmngr/palette.h"
#include "platform/bios.h"

namespace {

// One component of a ramp: base + slope * i, for the entry index i.
struct Ramp {
  int base;
  int slope;
  std::uint8_t at(int i) const { return static_cast<std::uint8_t>(base + slope * i); }
};

// A range of entries and how its red, green and blue follow the index.
struct Segment {
  int first;
  int last;
  Ramp red, grn, blu;
};

using FourRamps = Segment[4];

constexpr Ramp kZero{0, 0};
constexpr Ramp kFull{63, 0};
constexpr Ramp kUp{0, 1};

constexpr Ramp up_from(int start) {
  return {-start, 1};
}
constexpr Ramp down_to(int end) {
  return {end, -1};
}

constexpr FourRamps kGenerator1 = {{16, 63, kUp, kUp, kUp},
                                   {64, 127, up_from(64), kZero, kZero},
                                   {128, 191, kZero, up_from(128), kZero},
                                   {192, 255, kZero, kZero, up_from(192)}};
constexpr FourRamps kGenerator3 = {{16, 63, kUp, kZero, kZero},
                                   {64, 127, kFull, up_from(64), kZero},
                                   {128, 191, kFull, kFull, up_from(128)},
                                   {192, 255, down_to(255), down_to(255), down_to(255)}};
constexpr FourRamps kGenerator4 = {{16, 63, kZero, kZero, kUp},
                                   {64, 127, up_from(64), kZero, kFull},
                                   {128, 191, kFull, up_from(128), kFull},
                                   {192, 255, down_to(255), down_to(255), down_to(255)}};
constexpr FourRamps kGenerator5 = {{16, 63, kZero, kUp, kZero},
                                   {64, 127, kZero, kFull, up_from(64)},
                                   {128, 191, up_from(128), kFull, kFull},
                                   {192, 255, down_to(255), down_to(255), down_to(255)}};
constexpr FourRamps kGenerator6 = {{16, 63, kUp, kZero, kZero},
                                   {64, 127, down_to(127), up_from(64), kZero},
                                   {128, 191, kZero, down_to(191), up_from(128)},
                                   {192, 255, kZero, kZero, down_to(255)}};

void fill_ramps(PALETTE& p, const FourRamps& segments) {
  for (const Segment& seg : segments) {
    for (int I = seg.first; I <= seg.last; ++I) {
      p.PTR_RGB = &p.COLOR[static_cast<std::size_t>(I)];
      p.PTR_RGB->RED = seg.red.at(I);
      p.PTR_RGB->GRN = seg.grn.at(I);
      p.PTR_RGB->BLU = seg.blu.at(I);
    }
  }
}

// Generator 2: seven bands of one hue; k * 1.8 rounded, which for these k is exactly
// (9k + 2) div 5. Values above 63 are kept: the DAC shows them as a dim second ramp.
struct Band {
  int first;
  int last;
  int offset;
  bool red, grn, blu;
};

constexpr Band kGenerator2[] = {
    {16, 45, 0, false, false, true},    {46, 81, 36, false, true, false},
    {82, 117, 72, false, true, true},   {118, 153, 108, true, false, false},
    {154, 189, 144, true, false, true}, {190, 225, 180, true, true, false},
    {226, 255, 216, true, true, true}};

std::uint8_t ramp_1_8(int k) {
  return static_cast<std::uint8_t>((9 * k + 2) / 5);
}

// Generator 7: 48 bands of five entries, a capped random base and four brighter steps.
constexpr int kFirstBand = 4;
constexpr int kLastBand = 51;
constexpr int kBandSize = 5;
constexpr std::uint16_t kDrawRange = 63;
constexpr std::uint8_t kBaseCap = 55;

std::uint8_t cap(std::uint8_t v) {
  return v > kBaseCap ? kBaseCap : v;
}

}  // namespace

void PALETTE::INITPALETTE1() {
  fill_ramps(*this, kGenerator1);
}
void PALETTE::INITPALETTE3() {
  fill_ramps(*this, kGenerator3);
}
void PALETTE::INITPALETTE4() {
  fill_ramps(*this, kGenerator4);
}
void PALETTE::INITPALETTE5() {
  fill_ramps(*this, kGenerator5);
}
void PALETTE::INITPALETTE6() {
  fill_ramps(*this, kGenerator6);
}

void PALETTE::INITPALETTE2() {
  for (const Band& band : kGenerator2) {
    for (int I = band.first; I <= band.last; ++I) {
      const std::uint8_t v = ramp_1_8(I - band.offset);
      PTR_RGB = &COLOR[static_cast<std::size_t>(I)];
      PTR_RGB->RED = band.red ? v : 0;
      PTR_RGB->GRN = band.grn ? v : 0;
      PTR_RGB->BLU = band.blu ? v : 0;
    }
  }
}

void PALETTE::INITPALETTE7(Pc& pc) {
  Randomize(pc);
  for (int I = kFirstBand; I <= kLastBand; ++I) {
    const int J = kBandSize * I - 4;
    PTR_RGB = &COLOR[static_cast<std::size_t>(J)];
    PTR_RGB->RED = static_cast<std::uint8_t>(Random(pc, kDrawRange));
    PTR_RGB->GRN = static_cast<std::uint8_t>(Random(pc, kDrawRange));
    PTR_RGB->BLU = static_cast<std::uint8_t>(Random(pc, kDrawRange));
    // The cap comes after all three draws, so the draw order stays red, green, blue.
    PTR_RGB->RED = cap(PTR_RGB->RED);
    PTR_RGB->GRN = cap(PTR_RGB->GRN);
    PTR_RGB->BLU = cap(PTR_RGB->BLU);
    const RGB* const P2_RGB = &COLOR[static_cast<std::size_t>(J)];
    for (int K = J + 1; K <= J + kBandSize - 1; ++K) {
      const int step = 2 * (K - J);
      PTR_RGB = &COLOR[static_cast<std::size_t>(K)];
      PTR_RGB->RED = static_cast<std::uint8_t>(P2_RGB->RED + step);
      PTR_RGB->GRN = static_cast<std::uint8_t>(P2_RGB->GRN + step);
      PTR_RGB->BLU = static_cast<std::uint8_t>(P2_RGB->BLU + step);
    }
  }
}
