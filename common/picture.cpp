// The picture reader and the row decoder. The file is read in 256-byte records, one
// record ahead; once a read fails, the last record is handed out again and again.
// Pixels go straight into the A000h window at 16-bit offsets that wrap at 64 KiB.

#include "common/picture.h"

#include <algorithm>
#include <cstring>

#include "common/saver_state.h"
#include "platform/pc.h"

namespace {

constexpr std::int16_t kRecordSize = kPicRecordSize;
constexpr std::uint32_t kRowStride = 320;
constexpr std::uint32_t kOffsetMask = 0xFFFF;
constexpr std::uint32_t kWindowBytes = 0x10000;

static_assert(sizeof(SaverState::SECTOR) == 2 * kRecordSize, "the two records lie back to back");

std::uint8_t* sector_bytes(SaverState& s) {
  return reinterpret_cast<std::uint8_t*>(s.SECTOR.data());
}

void fill_buffer(SaverState& s) {
  s.pc.dos.read_record(s.PIC_FILE, s.SECTOR[0].data());
  s.pc.dos.read_record(s.PIC_FILE, s.SECTOR[1].data());
  s.FIRST_TIME = false;
  s.SLOC = 0;
}

// The first record is used up: shift and, while the file lasts, read one ahead.
void next_record(SaverState& s) {
  s.SECTOR[0] = s.SECTOR[1];
  s.SLOC = static_cast<std::int16_t>(s.SLOC - kRecordSize);
  if (s.FILE_RESULT == 0) {
    s.pc.dos.read_record(s.PIC_FILE, s.SECTOR[1].data());
    s.FILE_RESULT = s.pc.dos.IORESULT();
  }
}

// EXPAND_PIC with the reader's one-byte path inlined. A row's runs are laid out in a
// small staging buffer, whole 16-byte stores for short runs, and go into the window in
// order, so later pixels overwrite earlier ones exactly as single writes would. Nothing
// reads the window between (DUP reads the row above, finished before), so what it reads,
// writes and leaves in the reader's state is what the row steps give.
class RowDecoder {
 public:
  explicit RowDecoder(SaverState& s)
      : s_(s), bytes_(sector_bytes(s)), window_(s.pc.video_memory.data()), base_(s.S_PTR) {}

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
  static constexpr std::uint32_t kFlushAt = 1024;
  static constexpr std::uint32_t kStoreBytes = 16;

  // The reader's one-byte path on a read position held by the caller.
  std::uint8_t take_byte(const std::uint8_t* bytes, std::int32_t& sloc) {
    const std::uint8_t b = bytes[sloc];
    if (++sloc >= kRecordSize) {
      s_.SLOC = static_cast<std::int16_t>(sloc);
      next_record(s_);
      sloc = s_.SLOC;
    }
    return b;
  }
  std::uint8_t next_byte() { return take_byte(bytes_, sloc_); }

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
    return I >= width || decode_runs(P, I, width);
  }

  // The hot loop keeps the read position and the bound in locals: the byte stores into
  // the staging buffer could otherwise alias the members.
  bool decode_runs(std::uint32_t P, std::int32_t I, std::int32_t width) {
    const std::uint8_t* const bytes = bytes_;
    std::int32_t sloc = sloc_;
    std::uint32_t budget = budget_;
    std::uint32_t staged = 0;
    bool go_on = true;
    while (I < width) {
      const std::uint8_t LEN = take_byte(bytes, sloc);
      // A zero count adds nothing to the column count: a row of them never ends.
      if (LEN == 0) {
        go_on = false;
        break;
      }
      const std::uint8_t colour = take_byte(bytes, sloc);
      const std::uint32_t n = std::min<std::uint32_t>(LEN, budget);
      budget -= n;
      stage_run(staged, n, colour);
      staged += n;
      I += LEN;
      if (budget == 0) {
        go_on = false;
        break;
      }
      if (staged >= kFlushAt) {
        P = flush(P, staged);
        staged = 0;
      }
    }
    flush(P, staged);
    sloc_ = sloc;
    budget_ = budget;
    return go_on;
  }

  std::uint32_t take_budget(std::uint32_t wanted) {
    const std::uint32_t n = std::min(wanted, budget_);
    budget_ -= n;
    return n;
  }

  // Whole 16-byte stores: bytes past the run are scratch that the next run or the
  // flush's length takes care of.
  void stage_run(std::uint32_t at, std::uint32_t n, std::uint8_t colour) {
    const std::uint64_t pattern = colour * 0x0101010101010101u;
    for (std::uint32_t k = 0; k < n; k += kStoreBytes) {
      std::memcpy(row_ + at + k, &pattern, sizeof pattern);
      std::memcpy(row_ + at + k + sizeof pattern, &pattern, sizeof pattern);
    }
  }

  // Copies the staged pixels to the window from offset `at` on; gives the offset after.
  std::uint32_t flush(std::uint32_t at, std::uint32_t n) {
    const std::uint8_t* from = row_;
    while (n > 0) {
      const std::uint32_t part = std::min(n, kWindowBytes - at);
      std::memcpy(window_ + at, from, part);
      from += part;
      n -= part;
      at = (at + part) & kOffsetMask;
    }
    return at;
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

  SaverState& s_;
  std::uint8_t* const bytes_;
  std::uint8_t* const window_;
  const std::uint32_t base_;
  std::int32_t sloc_ = 0;
  std::uint32_t budget_ = kMaxPixelWrites;
  // One flush's worth, the run that passes it and its last store's spill.
  std::uint8_t row_[kFlushAt + 255 + kStoreBytes];
};

}  // namespace

void READ_PIC_FILE(SaverState& s, void* P, std::int16_t LEN) {
  if (s.FIRST_TIME) fill_buffer(s);
  std::memcpy(P, sector_bytes(s) + s.SLOC, static_cast<std::size_t>(LEN));
  s.SLOC = static_cast<std::int16_t>(s.SLOC + LEN);
  if (s.SLOC > kRecordSize - 1) next_record(s);
}

void EXPAND_PIC(SaverState& s) {
  RowDecoder(s).run();
}

void open_picture(SaverState& s) {
  s.FILE_RESULT = 0;
  s.FIRST_TIME = true;
  // Read-only: the preview never writes the picture, and a read-only one must still show.
  s.pc.dos.reset_bare(s.PIC_FILE, s.PROGRAM_PATH.view(), s.OPT_RECORD.OPT_FILE_NAME.view(),
                      kPicRecordSize, FileMode::ReadOnly);
  s.FILE_RESULT = s.pc.dos.IORESULT();
  // Without a file the buffer holds an earlier picture's tail or nothing defined;
  // zeros decode as an empty header, so the picture area stays colour 0.
  if (s.FILE_RESULT != 0) s.SECTOR = {};
}

void close_picture(SaverState& s) {
  if (s.PIC_FILE.is_open()) s.pc.dos.close(s.PIC_FILE);
  s.pc.dos.IORESULT();
}

std::uint16_t load_picture(SaverState& s, const PictureDecode& decode) {
  open_picture(s);
  const std::uint16_t open_code = s.FILE_RESULT;
  decode(s);
  close_picture(s);
  return open_code;
}
