#pragma once
// The picture format on a screen of any size, for tests: a decoder that follows the row
// steps one pixel at a time, and a search through every file of the encoder's model.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "tools/quivepic/encoder.h"

using Bytes = std::vector<std::uint8_t>;

// The whole screen, row by row; nullopt when the file is cut short, has a zero count or
// writes past the screen's end.
inline std::optional<Bytes> decode_on_screen(const Bytes& file, const PicGeometry& g) {
  const std::size_t size = static_cast<std::size_t>(g.screen_width * g.screen_rows);
  Bytes screen(size, 0);
  std::size_t pos = 0;
  bool ok = true;
  auto byte = [&]() -> int {
    if (pos >= file.size()) ok = false;
    return ok ? file[pos++] : 0;
  };
  auto word = [&]() { return byte() | (byte() << 8); };
  for (int i = 0; i < 4; ++i) byte();
  const int width = word();
  const int depth = word();
  word();
  const int ystart = word();
  for (int row = ystart; ok && row < depth; ++row) {
    const int xstart = byte();
    const int dup = byte();
    std::size_t p = static_cast<std::size_t>(row * g.screen_width + xstart);
    int count = xstart;
    for (int n = 0; row > ystart && n < dup && ok; ++n, ++p, ++count) {
      ok = p < size;
      if (ok) screen[p] = screen[p - static_cast<std::size_t>(g.screen_width)];
    }
    while (ok && count < width) {
      const int len = byte();
      const int colour = byte();
      ok = ok && len > 0;
      for (int n = 0; ok && n < len; ++n, ++p) {
        ok = p < size;
        if (ok) screen[p] = static_cast<std::uint8_t>(colour);
      }
      count += len;
    }
  }
  if (!ok) return std::nullopt;
  return screen;
}

// The smallest file of the model that decodes to `target` (the whole screen), found by
// trying every PIC_WIDTH, PIC_YSTART, PIC_DEPTH, margin, DUP and run length. States are
// remembered, not pruned: what the rows below see is the row above and what has been
// written into the current row.
class ExhaustiveSearch {
 public:
  ExhaustiveSearch(Bytes target, const PicGeometry& g) : t_(std::move(target)), g_(g) {}

  int smallest() {
    int best = blank_rows_from(0) ? static_cast<int>(kPicHeaderBytes) : kNever;
    for (width_ = 1; width_ <= g_.screen_width; ++width_) {
      memo_.clear();
      for (int top = 0; top < g_.screen_rows && blank_rows_before(top); ++top) {
        const Bytes above(static_cast<std::size_t>(g_.screen_width), 0);
        const int rest = record(top, above, above, true);
        if (rest < kNever) best = std::min(best, static_cast<int>(kPicHeaderBytes) + rest);
      }
    }
    return best;
  }

 private:
  static constexpr int kNever = std::numeric_limits<int>::max() / 4;

  std::uint8_t target(int row, int col) const {
    return t_[static_cast<std::size_t>(row * g_.screen_width + col)];
  }
  bool row_is(int row, const Bytes& content) const {
    return std::equal(content.begin(), content.end(), t_.begin() + row * g_.screen_width);
  }
  bool blank_rows_from(int row) const {
    return std::all_of(t_.begin() + row * g_.screen_width, t_.end(), [](auto v) { return v == 0; });
  }
  bool blank_rows_before(int row) const {
    return std::all_of(t_.begin(), t_.begin() + row * g_.screen_width,
                       [](auto v) { return v == 0; });
  }

  // Bytes of the records from `row` on; `above` is the finished row above, `current` what
  // row `row` holds before its record.
  int rows_from(int row, const Bytes& above, const Bytes& current) {
    if (!row_is(row - 1, above)) return kNever;
    // Ending the picture here costs nothing; any further record costs bytes.
    if (row == g_.screen_rows || (row_is(row, current) && blank_rows_from(row + 1))) return 0;
    std::vector<std::uint8_t> key = above;
    key.insert(key.end(), current.begin(), current.end());
    key.push_back(static_cast<std::uint8_t>(row));
    if (auto it = memo_.find(key); it != memo_.end()) return it->second;
    const int best = record(row, above, current, false);
    memo_[key] = best;
    return best;
  }

  // What the runs of one record can do: from a column it depends on nothing else, since
  // every column before it already holds the target and those after it still `current`;
  // once the row is complete, only on where the writes end and in which colour.
  struct RecordMemo {
    std::vector<int> from_column;
    std::map<std::pair<int, int>, int> finished;
  };

  // Every record for `row`: margins, DUPs and run sequences.
  int record(int row, const Bytes& above, const Bytes& current, bool first) {
    RecordMemo memo{std::vector<int>(static_cast<std::size_t>(width_), -1), {}};
    int best = kNever;
    for (int xstart = 0; xstart <= g_.max_count; ++xstart) {
      // The margin keeps what the row holds, for good: it must be the target already.
      if (xstart > 0 && current[xstart - 1] != target(row, xstart - 1)) break;
      const int most_dup = first || xstart >= width_ ? 0 : std::min(g_.max_count, width_ - xstart);
      for (int dup = 0; dup <= most_dup; ++dup) {
        if (dup > 0 && above[xstart + dup - 1] != target(row, xstart + dup - 1)) break;
        const int start = xstart + dup;
        const int rest = start >= width_ ? finish(row, current, start, 0, memo)
                                         : runs_from(row, start, current, memo);
        best = std::min(best, 2 + rest);
      }
    }
    return std::min(best, kNever);
  }

  int runs_from(int row, int col, const Bytes& current, RecordMemo& memo) {
    if (memo.from_column[col] >= 0) return memo.from_column[col];
    int best = kNever;
    // A run's first pixel lies in this row and is never written again: its colour is set.
    const std::uint8_t colour = target(row, col);
    for (int len = 1; len <= g_.max_count; ++len) {
      const int end = col + len;
      if (end <= g_.screen_width && target(row, end - 1) != colour) break;
      if (row * g_.screen_width + end > g_.screen_width * g_.screen_rows) break;
      const int rest = end >= width_ ? finish(row, current, end, colour, memo)
                                     : runs_from(row, end, current, memo);
      best = std::min(best, 2 + rest);
    }
    memo.from_column[col] = std::min(best, kNever);
    return memo.from_column[col];
  }

  // The row is complete and its writes end at `end`, the last of them in `colour`. Up to
  // there the row holds the target (margin, DUP and runs were checked); after it, `current`.
  int finish(int row, const Bytes& current, int end, std::uint8_t colour, RecordMemo& memo) {
    const int sw = g_.screen_width;
    const std::pair<int, int> key{end, end > sw ? colour : 0};
    if (auto it = memo.finished.find(key); it != memo.finished.end()) return it->second;
    Bytes done = current;
    for (int col = 0; col < std::min(end, sw); ++col) done[col] = target(row, col);
    Bytes below(static_cast<std::size_t>(sw), 0);
    for (int col = sw; col < end; ++col) below[col - sw] = colour;
    const int rest = rows_from(row + 1, done, below);
    memo.finished[key] = rest;
    return rest;
  }

  Bytes t_;
  PicGeometry g_;
  int width_ = 0;
  std::map<Bytes, int> memo_;
};
