#pragma once
// The decoder's row steps exactly as written, one byte per read, for comparison with the
// program's block-filling decoder. Bytes come from any source: the program's reader or a
// plain byte stream.

#include <cstdint>
#include <functional>

#include "common/picture.h"
#include "common/saver_state.h"
#include "platform/pc.h"
#include "platform/video.h"

// The decode ends with the pixel write that reaches this count.
inline constexpr std::int64_t kPixelWriteBound = 4'194'304;

using ByteSource = std::function<void(void* dst, std::int16_t len)>;

inline void reference_expand(const ByteSource& read, PIC_HDR_REC& hdr, VideoMemory& fb,
                             std::uint32_t base) {
  read(&hdr, 12);
  std::int64_t writes = 0;
  auto at = [&](std::uint32_t offset) -> std::uint8_t& { return fb[offset & 0xFFFFu]; };
  const std::int32_t width = hdr.PIC_WIDTH;
  const std::int32_t ystart = hdr.PIC_YSTART;
  for (std::int32_t J = ystart; J <= std::int32_t{hdr.PIC_DEPTH} - 1; ++J) {
    std::uint8_t XSTART = 0;
    read(&XSTART, 1);
    std::uint32_t P = base + static_cast<std::uint32_t>(J) * 320;
    P += XSTART;
    std::uint8_t DUP = 0;
    read(&DUP, 1);
    std::int32_t I = XSTART;
    if (J > ystart && DUP > 0) {
      for (int n = 0; n < DUP; ++n) {
        at(P) = at(base + static_cast<std::uint32_t>((J - 1) * 320 + I));
        if (++writes == kPixelWriteBound) return;
        ++P;
        ++I;
      }
    }
    std::uint32_t P2 = P;
    while (I < width) {
      std::uint8_t LEN = 0;
      read(&LEN, 1);
      if (LEN == 0) return;
      read(&at(P), 1);
      if (++writes == kPixelWriteBound) return;
      ++P2;
      for (std::int32_t K = I + 1; K <= I + LEN - 1; ++K) {
        at(P2) = at(P);
        if (++writes == kPixelWriteBound) return;
        ++P2;
      }
      P = P2;
      I += LEN;
    }
  }
}

// Through the program's own reader, as EXPAND_PIC would call it.
inline void reference_expand(SaverState& s) {
  reference_expand([&](void* dst, std::int16_t len) { READ_PIC_FILE(s, dst, len); }, s.PIC_HDR,
                   s.pc.video_memory, s.S_PTR);
}
