// The picture reader and the row decoder. The file is read in 256-byte records, one
// record ahead; once a read fails, the last record is handed out again and again.
// Pixels go straight into the A000h window at 16-bit offsets that wrap at 64 KiB.

#include "quiveopt/picture.h"

#include <algorithm>
#include <cstring>

#include "platform/pc.h"
#include "quiveopt/program_state.h"

namespace {

constexpr std::int16_t kRecordSize = 256;
constexpr std::uint32_t kRowStride = 320;
constexpr std::uint32_t kOffsetMask = 0xFFFF;
constexpr std::uint32_t kWindowBytes = 0x10000;
// A damaged header may ask for 65,535 rows of 65,535 columns. No picture within the
// screen writes more than a few times 64,000 pixels; 64 windows' worth ends any decode
// within milliseconds.
constexpr std::int64_t kMaxPixelWrites = 64 * std::int64_t{kWindowBytes};

constexpr std::uint32_t kShortRun = 8;

static_assert(sizeof(ProgramState::SECTOR) == 2 * kRecordSize, "the two records lie back to back");

std::uint8_t* sector_bytes(ProgramState& s) {
  return reinterpret_cast<std::uint8_t*>(s.SECTOR.data());
}

void fill_buffer(ProgramState& s) {
  s.pc.dos.read_record(s.PIC_FILE, s.SECTOR[0].data());
  s.pc.dos.read_record(s.PIC_FILE, s.SECTOR[1].data());
  s.FIRST_TIME = false;
  s.SLOC = 0;
}

// The first record is used up: shift and, while the file lasts, read one ahead.
void next_record(ProgramState& s) {
  s.SECTOR[0] = s.SECTOR[1];
  s.SLOC = static_cast<std::int16_t>(s.SLOC - kRecordSize);
  if (s.FILE_RESULT == 0) {
    s.pc.dos.read_record(s.PIC_FILE, s.SECTOR[1].data());
    s.FILE_RESULT = s.pc.dos.IORESULT();
  }
}

// EXPAND_PIC with the reader's one-byte path inlined and runs filled in blocks. What it
// reads, writes and leaves in the reader's state is what the row steps give.
class RowDecoder {
 public:
  explicit RowDecoder(ProgramState& s)
      : s_(s), bytes_(sector_bytes(s)), window_(s.pc.window.data()), base_(s.S_PTR) {}

  void run() {
    READ_PIC_FILE(s_, &s_.PIC_HDR, sizeof s_.PIC_HDR);
    const std::int32_t width = s_.PIC_HDR.PIC_WIDTH;
    const std::int32_t first_row = s_.PIC_HDR.PIC_YSTART;
    const std::int32_t depth = s_.PIC_HDR.PIC_DEPTH;
    sloc_ = s_.SLOC;
    for (std::int32_t J = first_row; J < depth; ++J) {
      if (!decode_row(J, J > first_row, width)) break;
    }
    s_.SLOC = static_cast<std::int16_t>(sloc_);
  }

 private:
  std::uint8_t next_byte() {
    const std::uint8_t b = bytes_[sloc_];
    if (++sloc_ >= kRecordSize) {
      s_.SLOC = static_cast<std::int16_t>(sloc_);
      next_record(s_);
      sloc_ = s_.SLOC;
    }
    return b;
  }

  // False when the decode must end: a zero run count, or the last pixel write the work
  // bound allows.
  bool decode_row(std::int32_t J, bool has_row_above, std::int32_t width) {
    const std::uint8_t XSTART = next_byte();
    std::uint32_t P = (base_ + static_cast<std::uint32_t>(J) * kRowStride + XSTART) & kOffsetMask;
    const std::uint8_t DUP = next_byte();
    std::int32_t I = XSTART;
    if (has_row_above && DUP > 0) {
      const std::uint32_t n = take_budget(DUP);
      copy_from_row_above(P, n);
      if (budget_ == 0) return false;
      P = (P + n) & kOffsetMask;
      I += DUP;
    }
    while (I < width) {
      const std::uint8_t LEN = next_byte();
      // A zero count adds nothing to the column count: a row of them never ends.
      if (LEN == 0) return false;
      const std::uint8_t color = next_byte();
      const std::uint32_t n = take_budget(LEN);
      fill(P, n, color);
      if (budget_ == 0) return false;
      P = (P + n) & kOffsetMask;
      I += LEN;
    }
    return true;
  }

  std::uint32_t take_budget(std::uint32_t wanted) {
    const auto n = static_cast<std::uint32_t>(std::min<std::int64_t>(wanted, budget_));
    budget_ -= n;
    return n;
  }

  void fill(std::uint32_t at, std::uint32_t n, std::uint8_t color) {
    if (at + n > kWindowBytes) {
      const std::uint32_t head = kWindowBytes - at;
      std::memset(window_ + at, color, head);
      std::memset(window_, color, n - head);
    } else if (n <= kShortRun) {
      // Most runs of a detailed picture are a few pixels: cheaper than a call.
      for (std::uint32_t i = 0; i < n; ++i) window_[at + i] = color;
    } else {
      std::memset(window_ + at, color, n);
    }
  }

  // The row above lies 320 bytes back and a copy is at most 255 long, so source and
  // target never overlap, also across the wrap.
  void copy_from_row_above(std::uint32_t at, std::uint32_t n) {
    const std::uint32_t from = (at - kRowStride) & kOffsetMask;
    if (from + n <= kWindowBytes && at + n <= kWindowBytes) {
      std::memcpy(window_ + at, window_ + from, n);
      return;
    }
    for (std::uint32_t i = 0; i < n; ++i) {
      window_[(at + i) & kOffsetMask] = window_[(from + i) & kOffsetMask];
    }
  }

  ProgramState& s_;
  std::uint8_t* const bytes_;
  std::uint8_t* const window_;
  const std::uint32_t base_;
  std::int32_t sloc_ = 0;
  std::int64_t budget_ = kMaxPixelWrites;
};

}  // namespace

void READ_PIC_FILE(ProgramState& s, void* P, std::int16_t LEN) {
  if (s.FIRST_TIME) fill_buffer(s);
  std::memcpy(P, sector_bytes(s) + s.SLOC, static_cast<std::size_t>(LEN));
  s.SLOC = static_cast<std::int16_t>(s.SLOC + LEN);
  if (s.SLOC > kRecordSize - 1) next_record(s);
}

void EXPAND_PIC(ProgramState& s) {
  RowDecoder(s).run();
}
