/*
 * Reads a picture file's header and row records through the preview's reader, but tallies the
 * pixel writes instead of drawing them, and turns the tallies into a text report. After the
 * header, each row record feeds its copies and runs into one shared extent of written offsets,
 * until the rows end or a stop flag is set. The closing summary reads those tallies, so it has to
 * come last. A walk uses up its reader and its counters, so every examination builds a new one.
 */
#include "tools/quivepic/picture_info.h"

#include <algorithm>
#include <sstream>

#include "common/picture.h"
#include "common/saver_state.h"
#include "platform/safe_text.h"
#include "tools/quivepic/picture_decode.h"

namespace {

constexpr std::int64_t kRowBytes = 320;
constexpr std::int64_t kPictureAreaEnd = 182 * kRowBytes;
constexpr std::int64_t kScreenEnd = 64000;
constexpr std::int64_t kWindowEnd = 65536;
constexpr std::int64_t kDecoderWriteBound = kMaxPixelWrites;

// Pixel writes by offset from the window's start, counted on without the 64 KiB wrap.
struct Writes {
  // A pixel written twice counts twice here, so this can exceed the span from first to last.
  std::int64_t count = 0;
  std::int64_t first = -1;
  std::int64_t last = -1;  // one past
  void add(std::int64_t from, std::int64_t n) {
    if (n <= 0) return;
    count += n;
    first = first < 0 ? from : std::min(first, from);
    last = std::max(last, from + n);
  }
};

class Walk {
 public:
  explicit Walk(std::span<const std::uint8_t> file) : size_(file.size()), machine_(file, 0, {}) {}

  PictureReport run() {
    SaverState& s = machine_.state();
    READ_PIC_FILE(s, &hdr_, sizeof hdr_);
    // Set to the full header size even when the file is shorter. A 5-byte file then has read_ at
    // 12, which never equals size_, so header() reports that cut and next() does not.
    read_ = sizeof hdr_;
    header();
    const std::int64_t width = hdr_.PIC_WIDTH;
    const std::int64_t ystart = hdr_.PIC_YSTART;
    const std::int64_t depth = hdr_.PIC_DEPTH;
    if (depth <= ystart) note("no rows: PIC_DEPTH is not greater than PIC_YSTART");
    if (width > kRowBytes) note("PIC_WIDTH above 320: every row runs on into the rows below it");
    std::int64_t row = ystart;
    for (; row < depth && !stopped_; ++row) walk_row(row, row > ystart, width);
    // The loop steps row once more after a row that stops the walk, so that row is counted: from
    // 10, a stop in row 12 leaves row at 13, three records.
    summary(row - ystart);
    return {out_.str(), notes_, writes_.count};
  }

 private:
  std::uint8_t next() {
    std::uint8_t b = 0;
    // read_ grows by one per call, so this matches at most once and keeps the first row that ran
    // short.
    if (read_ == size_) cut_at_row_ = current_row_;
    READ_PIC_FILE(machine_.state(), &b, 1);
    ++read_;
    return b;
  }

  void walk_row(std::int64_t row, bool has_above, std::int64_t width) {
    current_row_ = row;
    const std::uint8_t xstart = next();
    const std::uint8_t dup = next();
    std::int64_t at = row * kRowBytes + xstart;
    // The margin counts toward the width: with width 320, XSTART 10 and DUP 100 leave 210 pixels
    // for the runs.
    std::int64_t count = xstart;
    // The first record has no row above it to copy, so its DUP byte is read but adds nothing.
    if (has_above && dup > 0) {
      write(at, dup);
      at += dup;
      count += dup;
    }
    while (count < width && !stopped_) {
      const std::uint8_t len = next();
      // A zero count could never bring the row to its end. Its colour byte stays unread and out of
      // the bytes used.
      if (len == 0) {
        zero_run_row_ = row;
        stopped_ = true;
        return;
      }
      next();  // the colour
      write(at, len);
      ++runs_;
      at += len;
      count += len;
      // Measured against the screen row, not PIC_WIDTH: from column 300 a run of 50 ends at 350
      // and spills over.
      if (count > kRowBytes) carries_on_ = true;  // went on into the next screen row
    }
  }

  void write(std::int64_t at, std::int64_t n) {
    // Clipped so that the total lands exactly on the bound and never passes it.
    const std::int64_t allowed = std::min(n, kDecoderWriteBound - writes_.count);
    writes_.add(at, allowed);
    if (writes_.count == kDecoderWriteBound) {
      bound_hit_ = true;
      stopped_ = true;
    }
  }

  void header() {
    // The length byte comes from the file and may exceed 3.
    const std::size_t ident_len = std::min<std::size_t>(hdr_.PIC_IDENT.len, 3);
    out_ << "size: " << size_ << " bytes\n";
    if (size_ < sizeof hdr_)
      note("cut short in the header: " + std::to_string(size_) + " of 12 bytes");
    const auto* ident = reinterpret_cast<const char*>(hdr_.PIC_IDENT.chars.data());
    out_ << "ident: \"" << safe_text({ident, ident_len}) << "\" (length byte "
         << int{hdr_.PIC_IDENT.len} << ")\n";
    out_ << "PIC_WIDTH " << hdr_.PIC_WIDTH << ", PIC_DEPTH " << hdr_.PIC_DEPTH << ", PIC_XSTART "
         << hdr_.PIC_XSTART << " (not used), PIC_YSTART " << hdr_.PIC_YSTART << "\n";
  }

  void summary(std::int64_t rows) {
    if (rows > 0) {
      out_ << "rows: " << hdr_.PIC_YSTART << " to " << hdr_.PIC_YSTART + rows - 1 << " (" << rows
           << (rows == 1 ? " record), " : " records), ") << runs_
           << (runs_ == 1 ? " run\n" : " runs\n");
    }
    const std::int64_t used = static_cast<std::int64_t>(read_);
    const std::int64_t size = static_cast<std::int64_t>(size_);
    // Reads past the end are kept out of this line: 130 bytes read from a file of 100 show as 100
    // of 100, 0 left over.
    out_ << "bytes used: " << std::min(used, size) << " of " << size << ", "
         << std::max<std::int64_t>(0, size - used) << " left over\n";
    where();
    if (cut_at_row_ >= 0) {
      note("cut short: the file ends in row " + std::to_string(cut_at_row_) +
           "; the reader hands out its last record again and again for the rest (" +
           std::to_string(used - size) + " bytes more were read)");
    }
    if (zero_run_row_ >= 0) {
      note("a run count of 0 in row " + std::to_string(zero_run_row_) + ": the decode ends there");
    }
    if (bound_hit_) note("more than 64 windows of pixel writes: the decode ends at that bound");
    for (const std::string& n : notes_) out_ << "damaged: " << n << "\n";
    if (notes_.empty()) out_ << "damaged: no\n";
  }

  void where() {
    // With no writes, first and last are still -1 and give no rows to print.
    if (writes_.count == 0) {
      out_ << "writes: nothing\n";
      return;
    }
    out_ << "writes: " << writes_.count << " pixels, screen rows " << writes_.first / kRowBytes
         << " to " << (writes_.last - 1) / kRowBytes << "\n";
    // Offsets were never wrapped, so the end alone tells the cases apart, smallest limit first. An
    // end of 58,240 is still inside, its last pixel being in row 181.
    if (writes_.first < kPictureAreaEnd && writes_.last <= kPictureAreaEnd) {
      out_ << "within the 320x182 picture area\n";
    } else if (writes_.last <= kScreenEnd) {
      out_ << "outside the picture area: rows 182 to 199, where the colour bar is drawn\n";
    } else if (writes_.last <= kWindowEnd) {
      out_ << "outside the screen: offsets 64,000 to 65,535 of the window, not shown\n";
    } else {
      out_ << "wraps: past offset 65,535 the writes go on at the top of the window\n";
    }
    if (carries_on_) out_ << "a row's runs carry on past column 319 into the next screen row\n";
  }

  void note(const std::string& text) { notes_.push_back(text); }

  std::size_t size_;
  PictureMachine machine_;
  PIC_HDR_REC hdr_{};
  std::size_t read_ = 0;
  std::int64_t current_row_ = -1;
  // -1 means it did not happen, since 0 is a valid row.
  std::int64_t cut_at_row_ = -1;
  std::int64_t zero_run_row_ = -1;
  std::int64_t runs_ = 0;
  bool stopped_ = false;
  bool bound_hit_ = false;
  bool carries_on_ = false;
  Writes writes_;
  std::vector<std::string> notes_;
  std::ostringstream out_;
};

}  // namespace

PictureReport examine_picture(std::span<const std::uint8_t> file) {
  return Walk(file).run();
}

std::string describe_picture(std::span<const std::uint8_t> file) {
  return examine_picture(file).text;
}
