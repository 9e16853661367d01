// The smallest file comes from a dynamic programme over the rows, once for every PIC_WIDTH
// that can hold the picture. What a row inherits is how far the last run of the row above
// carried into it. Its margin and DUP are best as long as they can be (a later start never
// needs more runs), and of the overruns only the longest one of each run count can pay.
// A row is planned only for what can be carried into it, which is a few of the carries.

#include "tools/quivepic/encoder.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <stdexcept>
#include <utility>

namespace {

constexpr int kNever = std::numeric_limits<int>::max() / 4;
constexpr int kRowHeadBytes = 2;  // XSTART and DUP
constexpr int kRunBytes = 2;      // LEN and the colour

int ceil_div(int a, int b) {
  return (a + b - 1) / b;
}

// One screen row of the target, analysed once for every width tried; its columns are in
// the target's arrays.
struct TargetRow {
  std::span<std::uint8_t> px;
  std::span<int> seg_start;  // first column of the colour segment holding each column
  std::span<int> seg_end;    // one past its last column
  std::span<int> cover;      // runs covering column k to the row's end, segment by segment
  std::span<int> dup_match;  // columns from k on that equal the row above
  int content_end = 0;       // one past the last non-zero column
};

// Every row's columns in one array for each measure, as the search reads them many times
// over; each array apart, as the sanitizers map a large allocation afresh every time.
struct Target {
  Target(const PicGeometry& geometry, int row_count);
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;

  PicGeometry g;
  std::vector<std::uint8_t> px;
  std::vector<int> seg_start, seg_end, cover, dup_match;
  std::vector<TargetRow> rows;
  int first = -1;  // first and last rows with content
  int last = -1;
  int content_width = 0;
};

Target::Target(const PicGeometry& geometry, int row_count)
    : g(geometry),
      px(static_cast<std::size_t>(row_count * g.screen_width)),
      seg_start(px.size()),
      seg_end(px.size()),
      cover(px.size() + static_cast<std::size_t>(row_count)),
      dup_match(cover.size()),
      rows(static_cast<std::size_t>(row_count)) {
  const auto width = static_cast<std::size_t>(g.screen_width);
  for (std::size_t y = 0; y < rows.size(); ++y) {
    TargetRow& r = rows[y];
    r.px = std::span(px).subspan(y * width, width);
    r.seg_start = std::span(seg_start).subspan(y * width, width);
    r.seg_end = std::span(seg_end).subspan(y * width, width);
    r.cover = std::span(cover).subspan(y * (width + 1), width + 1);
    r.dup_match = std::span(dup_match).subspan(y * (width + 1), width + 1);
  }
}

// The row's columns from its pixels, already in `r.px`.
void analyse_row(TargetRow& r, const TargetRow* above, int max_count) {
  const std::span<const std::uint8_t> px = r.px;
  const int width = static_cast<int>(px.size());
  for (int k = 0; k < width; ++k) {
    r.seg_start[k] = (k > 0 && px[k] == px[k - 1]) ? r.seg_start[k - 1] : k;
    if (px[k] != 0) r.content_end = k + 1;
  }
  for (int k = width - 1; k >= 0; --k) {
    r.seg_end[k] = (k + 1 < width && px[k] == px[k + 1]) ? r.seg_end[k + 1] : k + 1;
    r.cover[k] = ceil_div(r.seg_end[k] - k, max_count) + r.cover[r.seg_end[k]];
    r.dup_match[k] = (above != nullptr && px[k] == above->px[k]) ? r.dup_match[k + 1] + 1 : 0;
  }
}

// The rows below the picture are blank: of them the search reads only the first, the one
// the picture's last row may carry into.
void analyse(Target& t, const Image& image) {
  for (int y = 0; y < static_cast<int>(t.rows.size()); ++y) {
    TargetRow& r = t.rows[y];
    if (y < image.height) {
      std::copy_n(image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * image.width, image.width,
                  r.px.begin());
    }
    analyse_row(r, y > 0 ? &t.rows[y - 1] : nullptr, t.g.max_count);
    if (r.content_end > 0) {
      if (t.first < 0) t.first = y;
      t.last = y;
      t.content_width = std::max(t.content_width, r.content_end);
    }
  }
}

// How one row is written, given what the row above carried into it.
struct RowPlan {
  int cost = kNever;  // bytes of this row record and of those after it
  int start = 0;      // the column where its runs start; at or past the width: no runs
  int end = 0;        // one past the last run's last pixel, from the row's start
};

// A row's plans so far, by what the row above carried into it: made when first asked for,
// as only a few of the carries can happen. The first few are kept without an allocation.
class RowPlans {
 public:
  const RowPlan* find(int carried) const {
    for (int i = 0; i < std::min(count_, kInline); ++i) {
      if (inline_[i].first == carried) return &inline_[i].second;
    }
    for (const auto& [from, plan] : more_) {
      if (from == carried) return &plan;
    }
    return nullptr;
  }
  void add(int carried, const RowPlan& plan) {
    if (count_ < kInline) {
      inline_[count_] = {carried, plan};
    } else {
      more_.emplace_back(carried, plan);
    }
    ++count_;
  }

 private:
  static constexpr int kInline = 4;
  std::array<std::pair<int, RowPlan>, kInline> inline_{};
  int count_ = 0;
  std::vector<std::pair<int, RowPlan>> more_;
};

// The best file for one PIC_WIDTH.
class WidthSearch {
 public:
  // `depth` is the picture's last row + 1, or the last row itself when the row above can
  // write all of it by its overrun.
  WidthSearch(const Target& t, int width, int depth);
  int bytes() const { return top_plan_.cost >= kNever ? kNever : kPicHeaderBytes + top_plan_.cost; }
  std::vector<std::uint8_t> emit(std::string_view ident) const;

 private:
  int prior_match(int row, int carried) const;
  int margin(int row, int carried) const;
  int reach(int row, int margin, bool first) const;
  int row_end(const TargetRow& r) const;
  int after(int row, int carried) const;
  RowPlan plan(int row, int carried) const;
  RowPlan plan_row(int row, int carried, bool first) const;
  void emit_row(std::vector<std::uint8_t>& out, int row, int carried, const RowPlan& plan) const;

  const Target& t_;
  const PicGeometry& g_;
  int width_;
  int max_carry_;  // the furthest a last run can reach into the next row
  int depth_;
  mutable std::vector<RowPlans> plans_;  // by row
  int top_ = 0;
  RowPlan top_plan_;
};

WidthSearch::WidthSearch(const Target& t, int width, int depth)
    : t_(t),
      g_(t.g),
      width_(width),
      max_carry_(std::max(0, width - 1 + t.g.max_count - t.g.screen_width)),
      depth_(depth),
      plans_(static_cast<std::size_t>(depth_)) {
  // Blank rows above the picture need no record, but one may still pay for the first.
  for (int row = 0; row <= std::min(t.first, depth_ - 1); ++row) {
    RowPlan plan = plan_row(row, 0, true);
    if (plan.cost < top_plan_.cost) {
      top_plan_ = plan;
      top_ = row;
    }
  }
}

// How many columns from the left the row already holds as the target has them.
int WidthSearch::prior_match(int row, int carried) const {
  const TargetRow& r = t_.rows[row];
  const int zeros = r.px[0] == 0 ? r.seg_end[0] : 0;
  if (carried == 0) return zeros;
  const std::uint8_t v = t_.rows[row - 1].px[g_.screen_width - 1];
  if (v == 0) return zeros;
  const int lead = r.px[0] == v ? r.seg_end[0] : 0;
  if (carried != lead) return std::min(carried, lead);
  const bool then_zeros = lead < g_.screen_width && r.px[lead] == 0;
  return then_zeros ? r.seg_end[lead] : lead;
}

int WidthSearch::margin(int row, int carried) const {
  return std::min(g_.max_count, prior_match(row, carried));
}

// The furthest column the margin and the DUP reach.
int WidthSearch::reach(int row, int margin, bool first) const {
  if (first || margin >= width_) return margin;
  return margin + std::min({g_.max_count, t_.rows[row].dup_match[margin], width_ - margin});
}

// Where the last run must end when it stays in its row; kNever if no run can.
int WidthSearch::row_end(const TargetRow& r) const {
  if (r.content_end <= width_) return width_;
  const int end = r.seg_end[width_ - 1];  // the pixels past the width continue the last run
  const bool whole = r.content_end <= end && end - g_.max_count < width_;
  return whole ? end : kNever;
}

RowPlan WidthSearch::plan(int row, int carried) const {
  if (const RowPlan* made = plans_[row].find(carried)) return *made;
  const RowPlan made = plan_row(row, carried, false);
  plans_[row].add(carried, made);
  return made;
}

int WidthSearch::after(int row, int carried) const {
  if (row + 1 < depth_) return plan(row + 1, carried).cost;
  if (depth_ > t_.last) return carried == 0 ? 0 : kNever;
  return carried == t_.rows[depth_].content_end ? 0 : kNever;  // the overrun is that row
}

RowPlan WidthSearch::plan_row(int row, int carried, bool first) const {
  const TargetRow& r = t_.rows[row];
  const int sw = g_.screen_width;
  const int most = g_.max_count;
  const int reached = reach(row, margin(row, carried), first);
  RowPlan best;
  auto consider = [&](int start, int end, int runs, int carry) {
    const int rest = after(row, carry);
    if (rest >= kNever) return;
    const int cost = kRowHeadBytes + kRunBytes * runs + rest;
    if (cost < best.cost) best = {cost, start, end};
  };
  if (reached >= width_ && r.content_end <= width_) consider(reached, 0, 0, 0);

  const int start = std::min(reached, width_ - 1);
  const int last_from = std::max(r.seg_start[width_ - 1], start);  // the last run's segment
  const int before = r.cover[start] - r.cover[last_from];
  const int end = row_end(r);
  if (end < kNever) consider(start, end, before + ceil_div(end - last_from, most), 0);

  const std::uint8_t v = r.px[sw - 1];
  if (row + 1 >= g_.screen_rows || v == 0 || r.seg_end[width_ - 1] != sw) return best;
  const TargetRow& next = t_.rows[row + 1];
  const int useful = std::min(next.px[0] == v ? next.seg_end[0] : 0, max_carry_);
  for (int runs = 1; useful >= 1; ++runs) {
    const int carry = std::min(useful, most * runs + last_from - sw);
    if (carry >= 1)
      consider(start, sw + carry, before + ceil_div(sw + carry - last_from, most), carry);
    if (carry == useful) break;
  }
  return best;
}

void put_runs(std::vector<std::uint8_t>& out, int from, int to, std::uint8_t colour, int most) {
  while (from < to) {
    const int n = std::min(most, to - from);
    out.push_back(static_cast<std::uint8_t>(n));
    out.push_back(colour);
    from += n;
  }
}

void put_le16(std::vector<std::uint8_t>& out, int v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void put_header(std::vector<std::uint8_t>& out, std::string_view ident, int width, int depth,
                int ystart) {
  out.push_back(static_cast<std::uint8_t>(ident.size()));
  for (std::size_t i = 0; i < 3; ++i) {
    out.push_back(i < ident.size() ? static_cast<std::uint8_t>(ident[i]) : 0);
  }
  put_le16(out, width);
  put_le16(out, depth);
  put_le16(out, 0);  // PIC_XSTART: each row carries its own margin
  put_le16(out, ystart);
}

void WidthSearch::emit_row(std::vector<std::uint8_t>& out, int row, int carried,
                           const RowPlan& plan) const {
  const TargetRow& r = t_.rows[row];
  const int most = g_.max_count;
  const int kept = margin(row, carried);
  if (plan.start >= width_) {
    const int xstart = std::min(kept, width_);
    out.push_back(static_cast<std::uint8_t>(xstart));
    out.push_back(static_cast<std::uint8_t>(width_ - xstart));
    return;
  }
  const int xstart = std::min(kept, plan.start);
  out.push_back(static_cast<std::uint8_t>(xstart));
  out.push_back(static_cast<std::uint8_t>(plan.start - xstart));
  const int last_from = std::max(r.seg_start[width_ - 1], plan.start);
  for (int p = plan.start; p < last_from; p = r.seg_end[p]) {
    put_runs(out, p, r.seg_end[p], r.px[p], most);
  }
  // The last run starts late enough to reach the end; what it leaves goes first.
  const int last_run = std::max(last_from, plan.end - most);
  put_runs(out, last_from, last_run, r.px[last_from], most);
  put_runs(out, last_run, plan.end, r.px[last_from], most);
}

std::vector<std::uint8_t> WidthSearch::emit(std::string_view ident) const {
  std::vector<std::uint8_t> out;
  put_header(out, ident, width_, depth_, top_);
  int carried = 0;
  RowPlan chosen = top_plan_;
  for (int row = top_; row < depth_; ++row) {
    if (row > top_) chosen = plan(row, carried);
    emit_row(out, row, carried, chosen);
    carried = std::max(0, chosen.end - g_.screen_width);
  }
  return out;
}

// A width below the picture's own needs every row's pixels past it to continue one run.
bool width_can_hold(const Target& t, int width) {
  for (int row = t.first; row <= t.last; ++row) {
    const TargetRow& r = t.rows[row];
    if (r.content_end <= width) continue;
    const int end = r.seg_end[width - 1];
    if (r.content_end > end || end - t.g.max_count >= width) return false;
  }
  return true;
}

}  // namespace

std::vector<std::uint8_t> encode_picture(const Image& pixels, std::string_view ident,
                                         const PicGeometry& geometry) {
  if (pixels.width < 0 || pixels.height < 0 || pixels.width > geometry.screen_width ||
      pixels.height > geometry.screen_rows) {
    throw std::invalid_argument("picture larger than the screen");
  }
  if (ident.size() > 3) throw std::invalid_argument("ident longer than three characters");
  Target t(geometry, std::min(geometry.screen_rows, pixels.height + 1));
  analyse(t, pixels);
  if (t.first < 0) {  // a blank picture: no rows at all
    std::vector<std::uint8_t> out;
    put_header(out, ident, 0, 0, 0);
    return out;
  }
  // The last row needs no record when it is one run from its left edge that the row
  // above can carry into it.
  const TargetRow& last = t.rows[t.last];
  const bool last_by_overrun = t.last > 0 && last.px[0] != 0 && last.content_end == last.seg_end[0];
  int best_width = 0;
  int best_depth = 0;
  int best_bytes = kNever;
  for (int width = 1; width <= t.content_width; ++width) {
    if (!width_can_hold(t, width)) continue;
    for (int depth = t.last + 1; depth >= (last_by_overrun ? t.last : t.last + 1); --depth) {
      const int bytes = WidthSearch(t, width, depth).bytes();
      if (bytes < best_bytes) {
        best_bytes = bytes;
        best_width = width;
        best_depth = depth;
      }
    }
  }
  return WidthSearch(t, best_width, best_depth).emit(ident);
}
